// The stand-in's control API, called over TLS verified against the sandbox's CA (the system bundle).
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace standin {

// Forgets recorded requests and added routes.
void reset();
// Answers `path` with the route's status, headers and body (see tools/standin/standin.py).
void route(const nlohmann::json& route);
// Every recorded non-control request, oldest first.
nlohmann::json requests();

}  // namespace standin
