// A file descriptor that closes with its holder.
#pragma once

#include <unistd.h>
#include <utility>

namespace quillnest {

// Move-only, so a descriptor passes from holder to holder instead of being closed twice; a
// negative value means none is held.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    // A self-move would otherwise close the descriptor and be left holding -1.
    if (this != &other) {
      reset();
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  bool valid() const { return m_fd >= 0; }
  int get() const { return m_fd; }

 private:
  void reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }
  int m_fd = -1;
};

}  // namespace quillnest
