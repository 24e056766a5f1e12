// One program per application-data folder: an advisory lock on a file in that folder, held for the
// life of the process. The kernel drops it when its process ends, however that ends, so a killed
// program never blocks the next start.
#pragma once

#include <string>

namespace velmo {

class ProfileLock {
 public:
  ProfileLock() = default;
  ProfileLock(ProfileLock&& other) noexcept;
  ProfileLock& operator=(ProfileLock&& other) noexcept;
  ProfileLock(const ProfileLock&) = delete;
  ProfileLock& operator=(const ProfileLock&) = delete;
  ~ProfileLock();

  // Locks the lock file in `folder`, which exists, without waiting.
  // Returns an empty text once held; otherwise why not: another program holds it, the lock file is a
  // symbolic link or no regular file (nothing in its place is waited for), or the system's error.
  // The lock file's content is never written, so a refused start changes nothing. Taking again first
  // lets go of what this one held.
  std::string take(const std::string& folder);
  bool held() const { return fd_ >= 0; }

 private:
  void release();
  int fd_ = -1;
};

}  // namespace velmo
