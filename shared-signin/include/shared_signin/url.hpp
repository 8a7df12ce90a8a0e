// URL helpers of the sign-in hand-off.
#pragma once

#include <string>
#include <string_view>

namespace shared_signin {

// "https://" + the panel host; every sign-in call's address is this followed by its path.
const std::string& signin_origin();

// origin + "/api/sso/session?ticket=" + enc(ticket) + "&next=" + enc(next)
std::string session_url(std::string_view ticket, std::string_view next_path);
// Unreserved bytes (A-Z a-z 0-9 - . _ ~) kept, every other byte as %XX (upper case).
std::string percent_encode(std::string_view text);
// Path, query and fragment of an address, with exactly one leading "/".
std::string path_of(std::string_view address);

}  // namespace shared_signin
