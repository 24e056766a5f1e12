#include "fs_service.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os_error.hpp"
#include "velmo/files.hpp"
#include "velmo/paths.hpp"

namespace velmo {
namespace {

// The scope-checked path of a call, or nullopt with `error` set.
std::optional<std::string> checked_path(const CommandCall& call, const std::string& identifier,
                                        std::string& error) {
  const std::string* path = call.text_arg("path", error);
  if (!path) return std::nullopt;
  ScopeResult checked = check_scoped_path(*path, call.scopes, identifier, Environment::current());
  if (!checked.path) error = checked.error;
  return checked.path;
}

// The bytes to write: the binary IPC body, else `data` as a JSON array of bytes.
std::optional<std::string> data_bytes(const CommandCall& call, std::string& error) {
  if (call.body) return std::string(call.body->begin(), call.body->end());
  const Json* data = call.arg("data");
  std::string bytes;
  const bool valid = data && data->is_array() && std::ranges::all_of(*data, [&](const Json& b) {
                       if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > 255)
                         return false;
                       bytes.push_back(static_cast<char>(b.get<std::uint8_t>()));
                       return true;
                     });
  if (!valid) {
    error = call.bad_arg("data", "an array of bytes");
    return std::nullopt;
  }
  return bytes;
}

bool option(const CommandCall& call, std::string_view name) {
  const Json* options = call.arg("options");
  if (!options || !options->is_object()) return false;
  const auto it = options->find(name);
  return it != options->end() && it->is_boolean() && it->get<bool>();
}

Outcome done(const std::string& error) {
  return error.empty() ? Outcome::success() : Outcome::failure(error);
}

}  // namespace

Commands fs_commands(std::string identifier, FsHandles& handles) {
  Commands c;
  c["exists"] = [identifier](const CommandCall& call) {
    std::string error;
    const auto path = checked_path(call, identifier, error);
    return path ? Outcome::success(files::exists(*path)) : Outcome::failure(error);
  };
  c["read_text_file"] = [identifier](const CommandCall& call) {
    std::string error;
    const auto path = checked_path(call, identifier, error);
    if (!path) return Outcome::failure(error);
    files::TextResult text = files::read_text(*path);
    return text.error.empty() ? Outcome::success(std::move(text.value)) : Outcome::failure(text.error);
  };
  c["read_file"] = [identifier](const CommandCall& call) {
    std::string error;
    const auto path = checked_path(call, identifier, error);
    if (!path) return Outcome::failure(error);
    const files::BytesResult bytes = files::read_bytes(*path);
    return bytes.error.empty() ? Outcome::success(bytes_as_json(bytes.value)) : Outcome::failure(bytes.error);
  };
  c["write_text_file"] = [identifier](const CommandCall& call) {
    std::string error;
    const auto path = checked_path(call, identifier, error);
    if (!path) return Outcome::failure(error);
    const std::string* contents = call.text_arg("contents", error);
    if (!contents) return Outcome::failure(error);
    return done(files::write_atomic(*path, *contents));
  };
  c["write_file"] = [identifier](const CommandCall& call) {
    std::string error;
    const auto path = checked_path(call, identifier, error);
    if (!path) return Outcome::failure(error);
    const auto bytes = data_bytes(call, error);
    if (!bytes) return Outcome::failure(error);
    return done(files::write_atomic(*path, *bytes));
  };
  c["mkdir"] = [identifier](const CommandCall& call) {
    std::string error;
    const auto path = checked_path(call, identifier, error);
    if (!path) return Outcome::failure(error);
    return done(files::make_directory(*path, option(call, "recursive")));
  };
  c["open"] = [identifier, &handles](const CommandCall& call) {
    std::string error;
    const auto path = checked_path(call, identifier, error);
    if (!path) return Outcome::failure(error);
    const bool write = option(call, "write") || option(call, "append");
    int flags = (write ? O_WRONLY : O_RDONLY) | O_CLOEXEC;
    if (option(call, "create")) flags |= O_CREAT;
    if (option(call, "truncate")) flags |= O_TRUNC;
    if (option(call, "append")) flags |= O_APPEND;
    const std::string& asked = call.arg("path")->get_ref<const std::string&>();
    const int fd = ::open(path->c_str(), flags, 0600);
    if (fd < 0) return Outcome::failure(os_error(errno) + ": " + asked);
    const auto rid = handles.add(call.caller.webview_label, call.caller.page, fd);
    if (!rid) return Outcome::failure("the page that opened the file is gone: " + asked);
    return Outcome::success(*rid);
  };
  c["write"] = [&handles](const CommandCall& call) {
    const Json* rid = call.arg("rid");
    if (!rid || !rid->is_number_integer() || rid->get<std::int64_t>() < 0)
      return Outcome::failure(call.bad_arg("rid", "a resource id"));
    const auto file = handles.find(rid->get<std::uint64_t>(), call.caller.webview_label);
    if (!file) return Outcome::failure("unknown resource id: " + rid->dump());
    std::string error;
    const auto bytes = data_bytes(call, error);
    if (!bytes) return Outcome::failure(error);
    std::size_t written = 0;
    while (written < bytes->size()) {
      const ssize_t n = ::write(file->fd(), bytes->data() + written, bytes->size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Outcome::failure(os_error(errno));
      written += static_cast<std::size_t>(n);
    }
    return Outcome::success(written);
  };
  return c;
}

}  // namespace velmo
