// A move-only owner of one GObject reference. No implicit conversion to the raw pointer: the
// call site says get() and keeps the ownership visible.
#pragma once

#include <utility>

#include <glib-object.h>

namespace ws {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  GObjectPtr(std::nullptr_t) {}

  // Takes over a reference the caller already owns (a "transfer full" result).
  static GObjectPtr adopt(T* object) {
    GObjectPtr owner;
    owner.m_object = object;
    return owner;
  }
  // Takes a new reference of its own (a "transfer none" result); sinks a floating one.
  static GObjectPtr ref(T* object) {
    if (object) g_object_ref_sink(object);
    return adopt(object);
  }

  GObjectPtr(GObjectPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) reset(std::exchange(other.m_object, nullptr));
    return *this;
  }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  ~GObjectPtr() { reset(); }

  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  // Drops the held reference and takes over `object` (already owned by the caller).
  void reset(T* object = nullptr) {
    T* old = std::exchange(m_object, object);
    if (old) g_object_unref(old);
  }

 private:
  T* m_object = nullptr;
};

template <class T>
GObjectPtr<T> adopt_gobject(T* object) {
  return GObjectPtr<T>::adopt(object);
}

}  // namespace ws
