/*
 * Tests the marker file that records when the user last signed out, as decimal milliseconds and a
 * newline. The parser is checked on texts alone, then reading and writing on a directory two
 * levels deep that does not exist at first. Two rules run through the tests: whatever cannot be
 * read counts as 0, and a new stamp never falls below an older valid one, even if the clock does.
 * Failures to write are silent, so the tests look at the file afterwards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "shared_signin/marker.hpp"
#include "temp_dir.hpp"

namespace {

using shared_signin::now_millis;
using shared_signin::parse_signed_out_at;
using shared_signin::read_signed_out_at;
using shared_signin::write_signed_out_marker;

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 0 is both a valid value and the answer to unusable text, so a caller cannot tell them apart.
// Out-of-range numbers are refused and not clamped: 9223372036854775807 is kept, one more gives 0.
TEST(MarkerParse, ReadsOnlyASignedDecimalWithinI64) {
  struct Case {
    std::string text;
    std::int64_t value;
  };
  const Case cases[] = {
      {"1717171717171\n", 1717171717171},
      {"  1717171717171  ", 1717171717171},
      {"1717171717171\r\n", 1717171717171},
      {"\t42\t", 42},
      {"+42", 42},
      {"-7", -7},
      {"0", 0},
      {"007", 7},
      {"\xc2\xa0" "5\xe2\x80\x83", 5},  // no-break space and em space are Unicode white space
      {"\xe3\x80\x80" "9", 9},            // ideographic space
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", 0},
      {"-9223372036854775809", 0},
      {"99999999999999999999999", 0},
      {"", 0},
      {"   \n", 0},
      {"+", 0},
      {"-", 0},
      {"+-1", 0},
      {"--1", 0},
      {"12ab", 0},
      {"1.5", 0},
      {"1 2", 0},
      {"0x10", 0},
      {"\xef\xbc\x91", 0},   // a full-width digit is no ASCII digit
      {"12\xff", 0},         // not UTF-8
      {"\xc0\xa0" "1", 0},  // an over-long space is not white space and not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_signed_out_at(c.text), c.value) << "text: [" << c.text << "]";
  }
}

class MarkerFile : public ::testing::Test {
 protected:
  TempDir m_temp;
  std::filesystem::path m_dir = m_temp.path() / "a" / "b";
  std::filesystem::path marker() const { return m_dir / "signed-out-at"; }
};

TEST_F(MarkerFile, MissingFileOrDirectoryReadsZeroAndCreatesNothing) {
  EXPECT_EQ(read_signed_out_at(m_dir), 0);
  EXPECT_FALSE(std::filesystem::exists(m_dir));
  // Creates the missing parents too, so the marker's name exists but cannot be read as a file.
  std::filesystem::create_directories(marker());  // a directory in the file's place
  EXPECT_EQ(read_signed_out_at(m_dir), 0);
}

TEST_F(MarkerFile, WriteCreatesTheDirectoryAndStampsNow) {
  // The clock is read on both sides of the write, which bounds the stamp without assuming how long
  // the write takes.
  const std::int64_t before = now_millis();
  write_signed_out_marker(m_dir);
  const std::int64_t after = now_millis();
  const std::string content = read_file(marker());
  ASSERT_FALSE(content.empty());
  EXPECT_EQ(content.back(), '\n');
  EXPECT_EQ(content.find_first_not_of("0123456789\n"), std::string::npos) << "no sign, no white space";
  const std::int64_t value = read_signed_out_at(m_dir);
  EXPECT_GE(value, before);
  EXPECT_LE(value, after);
  EXPECT_EQ(content, std::to_string(value) + "\n");
}

TEST_F(MarkerFile, WriteGrowsPastAValueAheadOfTheClock) {
  struct Case {
    std::string old_content;
    std::int64_t expected;
  };
  // One hour ahead in milliseconds, far enough that the clock cannot catch up during the test; the
  // writer must then use the old value plus one.
  const std::int64_t ahead = now_millis() + 3'600'000;
  const Case cases[] = {
      {std::to_string(ahead) + "\n", ahead + 1},
      {" +" + std::to_string(ahead) + " ", ahead + 1},
      {"9223372036854775807\n", INT64_MAX},  // cannot grow; must not wrap to a negative stamp
  };
  std::filesystem::create_directories(m_dir);
  for (const auto& c : cases) {
    write_file(marker(), c.old_content);
    write_signed_out_marker(m_dir);
    EXPECT_EQ(read_file(marker()), std::to_string(c.expected) + "\n") << "old: " << c.old_content;
  }
}

// A present-day stamp takes 14 bytes with its newline, the garbage text 38; without truncation its
// tail would remain and make the marker unreadable. The value -7 parses well but is older than
// now.
TEST_F(MarkerFile, WriteReplacesAnOlderOrUnusableValueWithNowAndTruncates) {
  std::filesystem::create_directories(m_dir);
  for (const std::string old : {"5\n", "-7", "garbage that is longer than any stamp\n"}) {
    write_file(marker(), old);
    const std::int64_t before = now_millis();
    write_signed_out_marker(m_dir);
    const std::string content = read_file(marker());
    EXPECT_EQ(content, std::to_string(read_signed_out_at(m_dir)) + "\n") << "old: " << old;
    EXPECT_GE(read_signed_out_at(m_dir), before);
  }
}

TEST_F(MarkerFile, UnwritableMarkerIsIgnored) {
  std::filesystem::create_directories(marker());  // open for writing fails on a directory
  write_signed_out_marker(m_dir);
  EXPECT_TRUE(std::filesystem::is_directory(marker()));
}

TEST(NowMillis, MatchesTheSystemClock) {
  const auto system = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // Present-day milliseconds are far below 2^53, so the conversion to double is exact; one second
  // of slack covers the time between the two readings.
  EXPECT_NEAR(static_cast<double>(now_millis()), static_cast<double>(system), 1000.0);
  // Catches a wrong unit: a count of seconds would be about a thousand times too small.
  EXPECT_GT(now_millis(), 1'600'000'000'000);
}

}  // namespace
