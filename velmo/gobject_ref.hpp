// Owning reference to a GObject: one ref taken or adopted, one unref when it goes.
#pragma once

#include <glib-object.h>

#include <utility>

namespace velmo {

template <class T>
class GRef {
 public:
  GRef() = default;
  // Takes over a reference the caller owns (a "transfer full" return value).
  static GRef adopt(T* object) { return GRef(object); }
  // Adds a reference of our own (sinks a floating one).
  static GRef share(T* object) {
    if (object) g_object_ref_sink(object);
    return GRef(object);
  }

  GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GRef& operator=(GRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  ~GRef() { reset(); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() {
    if (object_) g_object_unref(std::exchange(object_, nullptr));
  }

 private:
  explicit GRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace velmo
