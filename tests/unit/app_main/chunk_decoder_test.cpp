/*
 * Checks decode_chunk, a lenient Base64 decoder, in two ways: a table of short inputs with their
 * exact result, and round trips of generated bytes through OpenSSL's encoder. Both go through one
 * helper that turns the result into an optional string, so refused input (no value) stays distinct
 * from input that decodes to nothing (an empty string).
 */
#include <gtest/gtest.h>

#include <random>

#include <openssl/evp.h>

#include "main/chunk_decoder.hpp"

namespace quillnest {
namespace {

std::optional<std::string> decoded(std::string_view data) {
  auto bytes = decode_chunk(data);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

TEST(ChunkDecoder, Table) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string data;
    std::optional<std::string> bytes;
  };
  // Each value holds 6 bits. Two values give 12 bits and so one byte, but a single one left over
  // is too short for a byte and is dropped without an error. Bytes after the first = are not
  // examined, which is why "QUJD=!!" passes and "QUJDQUJD!" does not.
  const Case cases[] = {
      {"four values", "QUJD", "ABC"},
      {"padding", "QUI=", "AB"},
      {"two values", "QQ", "A"},
      {"three values", "QUI", "AB"},
      {"white space anywhere", "QU JD\n", "ABC"},
      {"tabs and CRs", "\tQ\rU\nJ D ", "ABC"},
      {"first = ends the data", "QUJD=!!", "ABC"},
      {"data after = ignored, even valid", "QQ==QUJD", "A"},
      {"= first", "=", ""},
      {"= then garbage", "=\xff-", ""},
      {"empty", "", ""},
      {"only white space", " \n\t\r", ""},
      {"single trailing value dropped", "QUJDQ", "ABC"},
      {"minus", "QUJ-", std::nullopt},
      {"underscore", "QU_D", std::nullopt},
      {"high byte", "QUJ\xc3\xa9", std::nullopt},
      {"NUL", "QU\0D"s, std::nullopt},
      {"vertical tab is no white space", "QU\vJD", std::nullopt},
      {"bad byte after a whole group", "QUJDQUJD!", std::nullopt},
      {"all values", "+/+/", "\xfb\xff\xbf"},
      {"long with line breaks", "QUJD\nQUJD\r\nQUJD", "ABCABCABC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decoded(c.data), c.bytes);
  }
}

std::string encode(const std::string& bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock appends: 4 bytes need 4 * 2 + 1 = 9.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // The returned length leaves out that NUL, so this cuts it off.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Round trips through OpenSSL's encoder at every length remainder, wrapped and unwrapped.
TEST(ChunkDecoder, RoundTripsOpenSslEncoding) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 57u, 1000u, 65537u}) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    std::string text = encode(bytes);
    std::string wrapped;
    // 57 bytes encode to exactly 76 characters, one full line. Each line gets a line feed, the
    // last one too.
    for (std::size_t i = 0; i < text.size(); i += 76) wrapped += text.substr(i, 76) + "\n";
    SCOPED_TRACE(size);
    EXPECT_EQ(decoded(text), bytes);
    EXPECT_EQ(decoded(wrapped), bytes);
  }
}

}  // namespace
}  // namespace quillnest
