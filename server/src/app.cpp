#include "app.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <sodium.h>

#include <stdexcept>

#include "routes.h"
#include "schema.h"
#include "secret.h"

namespace olva {
namespace {

std::string prepared_data_dir(const Options& options) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  std::string dir = data_dir_of(options);
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    throw std::runtime_error("cannot create the data folder " + dir);
  return dir;
}

}  // namespace

std::string data_dir_of(const Options& options) {
  if (!options.data_dir.empty()) return options.data_dir;
  g_autofree char* dir = g_build_filename(g_get_user_data_dir(), "olva-server", nullptr);
  return dir;
}

App::App(const Options& opts)
    : options(opts),
      data_dir(prepared_data_dir(opts)),
      db(data_dir + "/olva.db"),
      signer(load_secret(opts.secret_file, data_dir)),
      hub(opts.test_hooks) {
  create_schema(db);
  add_routes(router, options.test_hooks);
}

// Not time(): it reads the kernel's per-tick clock, which names the previous second for a few ms after
// a second begins, so a message could carry a time before the client on this machine sent it.
int64_t unix_now() { return g_get_real_time() / G_USEC_PER_SEC; }

}  // namespace olva
