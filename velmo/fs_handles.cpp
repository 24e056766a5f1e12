#include "fs_handles.hpp"

#include <unistd.h>

namespace velmo {

FsHandles::~FsHandles() {
  for (const auto& [rid, handle] : handles_) ::close(handle.fd);
}

std::uint64_t FsHandles::add(std::string owner, int fd) {
  const std::uint64_t rid = next_++;
  handles_.emplace(rid, Handle{std::move(owner), fd});
  return rid;
}

int FsHandles::fd(std::uint64_t rid, std::string_view owner) const {
  const auto it = handles_.find(rid);
  return it == handles_.end() || it->second.owner != owner ? -1 : it->second.fd;
}

void FsHandles::drop(std::string_view owner) {
  std::erase_if(handles_, [&](const auto& entry) {
    if (entry.second.owner != owner) return false;
    ::close(entry.second.fd);
    return true;
  });
}

}  // namespace velmo
