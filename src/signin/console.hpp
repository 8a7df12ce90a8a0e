// Whole lines to a standard stream: one write(2) per line, so lines of several threads and
// processes never interleave.
#pragma once

#include <string_view>

namespace quillnest::signin {

inline constexpr int STDOUT_FD = 1;
inline constexpr int STDERR_FD = 2;

// Writes all of text to fd, retrying only on interruption or a short write; errors are dropped.
void write_whole(int fd, std::string_view text);

}  // namespace quillnest::signin
