// How a JSON value is named in an argument error ("integer `5`", "string \"x\"", "map").
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace ws {

// The value as a reader's type error names it: "null", "boolean `true`", "integer `-1`",
// "floating point `1.5`", "string \"x\"", "sequence" or "map".
std::string describe_json_value(const nlohmann::json& value);
// The shortest round-trip text of a double, with ".0" on whole numbers and an exponent
// outside 1e-5..1e16 ("1e16", "1.5e-7").
std::string float_text(double value);

}  // namespace ws
