#include <cstdlib>

#include <glib.h>

#include "signin/signin.hpp"
#include "main/text.hpp"

namespace quillnest::signin {

bool shared_signin_enabled() {
  const char* value = std::getenv("LUMVO_SHARED_SIGNIN");
  // Unset and non-UTF-8 values both count as absent.
  if (value == nullptr || !g_utf8_validate(value, -1, nullptr)) return true;
  return trim_whitespace(value) != "0";
}

}  // namespace quillnest::signin
