// The inputs of the differential URL tests and the comparison of ws::Url with an engine's reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace urltest {

// A table case; `refused_because` is set when ws::Url refuses an address the engine may load.
struct TableCase {
  std::string input;
  const char* refused_because = nullptr;
};

const std::vector<TableCase>& table_cases();
// Mutations of panel addresses; the same list for the same seed on every machine.
std::vector<std::string> corpus(std::uint32_t seed, std::size_t count);

// ws::Url's reading in the engine's terms (url_oracle.js): null, or scheme, host, port, path,
// query, fragment and href.
nlohmann::json our_reading(const std::string& input);

enum class Engine { WebKit, Node };
enum class Verdict { Agree, RefusedByUs, AcceptedByUs, Differs };
// Each engine's known departures from the current standard are read as agreement, no others.
Verdict compare(Engine engine, nlohmann::json ours, nlohmann::json theirs);

struct Tally {
  std::size_t cases = 0, agree = 0;
  std::size_t quirks = 0;  // agreements only once an engine's known departure is set aside
  std::vector<std::string> refused_by_us;  // "input" texts
  std::vector<std::string> wrong;          // acceptances or differing readings: always a failure
};

// Compares every input; `engine` holds the engine's readings in the same order.
Tally tally(Engine engine, const std::vector<std::string>& inputs, const nlohmann::json& readings);

// Runs the whole check for one engine: the table (each refusal by us must be one the table
// names) and the corpus (a refusal by us only for a non-ASCII or "xn--" host); prints figures.
void check_against(Engine engine, const std::vector<std::string>& table_inputs,
                   const nlohmann::json& table_readings, const std::vector<std::string>& corpus_inputs,
                   const nlohmann::json& corpus_readings);

std::vector<std::string> table_inputs();
std::string oracle_script();  // the text of url_oracle.js

}  // namespace urltest
