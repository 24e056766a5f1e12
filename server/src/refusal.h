#pragma once
// A refusal is how a handler stops: it carries the status and the one short sentence the client shows.
#include <stdexcept>
#include <string>

namespace olva {

class Refusal : public std::runtime_error {
 public:
  Refusal(int status, std::string text) : std::runtime_error(std::move(text)), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace olva
