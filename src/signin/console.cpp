/*
 * Loops over write(2) until no text is left, since one call may take only part of it.
 */
#include "signin/console.hpp"

#include <cerrno>

#include <unistd.h>

namespace quillnest::signin {

void write_whole(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      // A signal came before any byte was taken, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace quillnest::signin
