/*
 * Joins prefix, message and line feed first, so that write_whole gets the line in one piece.
 */
#include <string>

#include "signin/console.hpp"
#include "signin/signin.hpp"

namespace quillnest::signin {

void signin_log(std::string_view message) {
  std::string line = "[lumvo-signin] ";
  line.append(message);
  line.push_back('\n');
  write_whole(STDERR_FD, line);
}

}  // namespace quillnest::signin
