// The record reader on any bytes: never crashes, and what it accepts is a valid record that
// survives its own JSON text unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared_signin/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = shared_signin::parse_shared_record(text);
  if (!record) return 0;
  if (record->v != 1 || !shared_signin::is_valid_user_id(record->user_id)) std::abort();
  if (!shared_signin::new_shared_record(record->user_id, record->refresh_token)) std::abort();
  if (shared_signin::parse_shared_record(shared_signin::shared_record_to_json(*record)) != record) std::abort();
  return 0;
}
