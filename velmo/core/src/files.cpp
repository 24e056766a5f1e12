#include "velmo/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "atomic_write.hpp"
#include "url_text.hpp"

namespace velmo::files {

namespace {

// "No such file or directory (os error 2): <path>"
std::string os_error(int error, const std::string& path) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + "): " + path;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the result (a delayed write error can surface here).
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

std::string read_all(const std::string& path, std::string& out) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno, path);
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno, path);
    if (n == 0) return {};
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

std::string write_all(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return os_error(errno, path);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::string parent_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

TextResult read_text(const std::string& path) {
  TextResult result;
  result.error = read_all(path, result.value);
  if (!result.error.empty())
    result.value.clear();
  else if (velmo::detail::repair_utf8(result.value) != result.value)
    result = {{}, "invalid UTF-8 in file: " + path};
  return result;
}

BytesResult read_bytes(const std::string& path) {
  std::string bytes;
  BytesResult result;
  result.error = read_all(path, bytes);
  if (result.error.empty()) result.value.assign(bytes.begin(), bytes.end());
  return result;
}

std::string write_atomic(const std::string& path, std::string_view bytes) {
  return detail::write_atomic(path, bytes, nullptr);
}

namespace {

// The temporary file the bytes are written to, open for writing. Where the file system can, it has
// no name until it is complete (see link_temporary), so a process killed while writing or flushing
// leaves nothing behind; `temp` is then empty. Elsewhere it is made from the pattern in `temp`.
int open_temporary(const std::string& folder, std::string& temp) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) temp.clear();
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // mkstemp creates the file 0600 and exclusively, so it never follows a link planted at its name.
  return ::mkostemp(temp.data(), O_CLOEXEC);
}

// Gives an unnamed temporary file a free name of the form `pattern` (ending in XXXXXX).
std::string link_temporary(int fd, const std::string& pattern, std::string& temp, const std::string& path) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = pattern;
    for (std::size_t i = temp.size() - 6; i < temp.size(); ++i) temp[i] = kLetters[random() % (sizeof kLetters - 1)];
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    if (errno != EEXIST) break;
  }
  const int error = errno;
  temp.clear();
  return os_error(error, path);
}

}  // namespace

std::string detail::write_atomic(const std::string& path, std::string_view bytes,
                                 const BeforeRename& before_rename) {
  const std::string folder = parent_of(path);
  const auto slash = path.rfind('/');
  const std::string pattern = folder + "/." + path.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  std::string temp = pattern;
  Fd fd(open_temporary(folder, temp));
  if (fd.get() < 0) return os_error(errno, path);
  const bool unnamed = temp.empty();
  std::string error = write_all(fd.get(), bytes, path);
  if (error.empty() && ::fsync(fd.get()) != 0) error = os_error(errno, path);
  if (error.empty() && unnamed) error = link_temporary(fd.get(), pattern, temp, path);
  if (error.empty() && fd.close() != 0) error = os_error(errno, path);
  if (error.empty() && before_rename) error = before_rename(temp);
  if (error.empty() && ::rename(temp.c_str(), path.c_str()) != 0) error = os_error(errno, path);
  if (!error.empty()) {
    if (!temp.empty()) ::unlink(temp.c_str());
    return error;
  }
  // The rename is durable once the folder's entry is on disk too.
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

std::string make_directory(const std::string& path, bool recursive) {
  if (!recursive) return ::mkdir(path.c_str(), 0700) == 0 ? std::string() : os_error(errno, path);
  // Create each missing ancestor in turn, top down; existing folders are fine.
  for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    const std::string prefix = at == std::string::npos ? path : path.substr(0, at);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0) {
      const int error = errno;
      struct stat st;
      if (error != EEXIST) return os_error(error, path);
      // Something that is not a folder stands in the way: the path itself, or one of its parents.
      if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return os_error(at == std::string::npos ? EEXIST : ENOTDIR, path);
    }
    if (at == std::string::npos) return {};
  }
}

}  // namespace velmo::files
