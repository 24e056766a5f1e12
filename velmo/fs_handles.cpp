#include "fs_handles.hpp"

#include <unistd.h>

namespace velmo {

OpenFile::~OpenFile() { ::close(fd_); }

std::uint64_t FsHandles::page(std::string_view owner) const {
  const std::lock_guard lock(mutex_);
  return page_locked(owner);
}

std::uint64_t FsHandles::page_locked(std::string_view owner) const {
  const auto it = pages_.find(owner);
  return it == pages_.end() ? 0 : it->second;
}

std::optional<std::uint64_t> FsHandles::add(std::string owner, std::uint64_t page, int fd) {
  auto file = std::make_shared<const OpenFile>(fd);
  const std::lock_guard lock(mutex_);
  if (page_locked(owner) != page) return std::nullopt;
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
  ++pages_.try_emplace(std::string(owner), 0).first->second;
  std::erase_if(handles_, [&](const auto& entry) { return entry.second.owner == owner; });
}

}  // namespace velmo
