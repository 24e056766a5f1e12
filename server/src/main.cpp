// olva-server: serves, or prints an invite code.
#include <glib-unix.h>
#include <glib/gstdio.h>
#include <sodium.h>

#include <cstdio>
#include <iostream>

#include "command_line.h"
#include "invites.h"
#include "schema.h"
#include "server.h"

namespace {

int print_invite(const olva::Options& options) {
  std::string dir = olva::data_dir_of(options);
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) throw std::runtime_error("cannot create the data folder " + dir);
  olva::Db db(dir + "/olva.db");
  olva::create_schema(db);
  olva::Transaction tx(db);
  std::string code = olva::create_invite(db, 0, olva::unix_now());
  tx.commit();
  std::cout << code << std::endl;
  return 0;
}

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

int serve(const olva::Options& options) {
  olva::Server server(options);
  std::string base = server.listen();
  std::cout << "listening on " << base << std::endl;
  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGINT, quit_loop, loop);
  g_unix_signal_add(SIGTERM, quit_loop, loop);
  g_main_loop_run(loop);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) {
    std::cerr << "olva-server: libsodium cannot start\n";
    return 1;
  }
  auto parsed = olva::parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.command) {
    std::cerr << "olva-server: " << parsed.error << "\n\n" << olva::kUsage;
    return 2;
  }
  try {
    switch (parsed.command->action) {
      case olva::CommandLine::Action::help:
        std::cout << olva::kUsage;
        return 0;
      case olva::CommandLine::Action::invite:
        return print_invite(parsed.command->options);
      case olva::CommandLine::Action::serve:
        return serve(parsed.command->options);
    }
  } catch (const std::exception& error) {
    std::cerr << "olva-server: " << error.what() << "\n";
  }
  return 1;
}
