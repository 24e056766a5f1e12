#include "fs_handles.hpp"

#include <unistd.h>

namespace velmo {

OpenFile::~OpenFile() { ::close(fd_); }

std::uint64_t FsHandles::add(std::string owner, int fd) {
  auto file = std::make_shared<const OpenFile>(fd);
  const std::lock_guard lock(mutex_);
  const std::uint64_t rid = next_++;
  handles_.emplace(rid, Handle{std::move(owner), std::move(file)});
  return rid;
}

std::shared_ptr<const OpenFile> FsHandles::find(std::uint64_t rid, std::string_view owner) const {
  const std::lock_guard lock(mutex_);
  const auto it = handles_.find(rid);
  return it == handles_.end() || it->second.owner != owner ? nullptr : it->second.file;
}

void FsHandles::drop(std::string_view owner) {
  const std::lock_guard lock(mutex_);
  std::erase_if(handles_, [&](const auto& entry) { return entry.second.owner == owner; });
}

}  // namespace velmo
