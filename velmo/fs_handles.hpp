// Files opened by plugin:fs|open, each owned by the view that opened it and closed when that view
// navigates or goes away.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace velmo {

class FsHandles {
 public:
  FsHandles() = default;
  FsHandles(const FsHandles&) = delete;
  FsHandles& operator=(const FsHandles&) = delete;
  ~FsHandles();

  // The new resource id.
  std::uint64_t add(std::string owner, int fd);
  // The descriptor of `rid` when `owner` opened it, else -1.
  int fd(std::uint64_t rid, std::string_view owner) const;
  void drop(std::string_view owner);

 private:
  struct Handle {
    std::string owner;
    int fd;
  };
  std::map<std::uint64_t, Handle> handles_;
  std::uint64_t next_ = 1;
};

}  // namespace velmo
