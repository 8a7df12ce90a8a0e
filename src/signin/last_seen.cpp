/*
 * Holds the process-wide stamp; while it is 0, any positive marker counts as new.
 */
#include "signin/signin.hpp"

namespace quillnest::signin {

std::atomic<std::int64_t> LAST_SEEN{0};

}  // namespace quillnest::signin
