#include "profile_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "os_error.hpp"

namespace velmo {

constexpr const char* kLockFileName = "instance.lock";

ProfileLock::ProfileLock(ProfileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ProfileLock& ProfileLock::operator=(ProfileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ProfileLock::~ProfileLock() { release(); }

void ProfileLock::release() {
  // Closing the only descriptor of the open file ends the lock.
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::string ProfileLock::take(const std::string& folder) {
  release();
  const std::string path = folder + "/" + kLockFileName;
  // Read-only is all flock needs. A symbolic link in its place is not followed: it could make this
  // start create or lock a file anywhere. Non-blocking and no controlling terminal: a FIFO or a
  // device planted there must not hold the start; only a regular file is then taken. Close-on-exec:
  // a launched child that outlives the program must not keep the lock.
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  const int error = errno;
  const std::string not_regular = "cannot open " + path + ": it is not a regular file";
  if (fd < 0 && error == ELOOP)
    return "cannot open " + path + ": it is a symbolic link, which is not followed";
  if (fd < 0 && (error == EISDIR || error == ENXIO)) return not_regular;
  if (fd < 0) return "cannot open " + path + ": " + os_error(error);
  struct stat file {};
  if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
    ::close(fd);
    return not_regular;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return "another instance is already running on " + folder;
    return "cannot lock " + path + ": " + os_error(error);
  }
  fd_ = fd;
  return {};
}

}  // namespace velmo
