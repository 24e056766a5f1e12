// Files opened by plugin:fs|open, each owned by the view that opened it and closed when that view
// navigates or goes away. The file commands use them on their worker thread while views drop them
// on the main thread, so every member is safe to call from either.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// An open descriptor, closed with its last holder: a write under way keeps its file open even when
// the view drops it meanwhile, so the descriptor is never reused under it.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();
  int fd() const { return fd_; }

 private:
  int fd_;
};

class FsHandles {
 public:
  FsHandles() = default;
  FsHandles(const FsHandles&) = delete;
  FsHandles& operator=(const FsHandles&) = delete;

  // The document `owner` shows now; each drop starts the next one.
  std::uint64_t page(std::string_view owner) const;
  // The new resource id, or nullopt with `fd` closed when `page` is no longer the owner's document:
  // an open queued on the worker may finish after its page or window went.
  std::optional<std::uint64_t> add(std::string owner, std::uint64_t page, int fd);
  // The file of `rid` when `owner` opened it, else null.
  std::shared_ptr<const OpenFile> find(std::uint64_t rid, std::string_view owner) const;
  void drop(std::string_view owner);

 private:
  std::uint64_t page_locked(std::string_view owner) const;

  struct Handle {
    std::string owner;
    std::shared_ptr<const OpenFile> file;
  };
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Handle> handles_;
  std::map<std::string, std::uint64_t, std::less<>> pages_;
  std::uint64_t next_ = 1;
};

}  // namespace velmo
