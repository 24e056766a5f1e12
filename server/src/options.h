#pragma once
#include <string>

namespace olva {

struct Options {
  std::string host = "127.0.0.1";
  int port = 3001;                 // 0 picks a free port
  std::string data_dir;            // empty: the XDG data home's "olva-server"
  std::string secret_file;         // empty: a secret generated once into the data folder
  bool test_hooks = false;
  bool log_requests = true;
};

// The data folder the options name, or the default one.
std::string data_dir_of(const Options& options);

}  // namespace olva
