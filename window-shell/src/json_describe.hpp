// How a JSON value is named in an argument error ("integer `5`", "string \"x\"", "map").
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace ws {

// The value as a reader's type error names it: "null", "boolean `true`", "integer `-1`",
// "floating point `1.5`", "string \"x\"", "sequence" or "map".
std::string describe_json_value(const nlohmann::json& value);

}  // namespace ws
