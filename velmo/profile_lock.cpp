#include "profile_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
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
  // start create or lock a file anywhere. Close-on-exec: a launched child that outlives the program
  // must not keep the lock.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 && errno == ELOOP)
    return "cannot open " + path + ": it is a symbolic link, which is not followed";
  if (fd < 0) return "cannot open " + path + ": " + os_error(errno);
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
