// Semantic versions as the product information carries them.
#include <gtest/gtest.h>

#include "window_shell/context.hpp"

namespace {

// The numbers and the two texts matter only where valid is true. pre and build are given without
// their leading "-" and "+".
struct VersionCase {
  const char* text;
  bool valid;
  std::uint64_t major, minor, patch;
  const char* pre;
  const char* build;
};

// 18446744073709551615 is the largest 64-bit value, and one more must be refused, not wrapped to
// 0. A leading zero is refused in the three numbers and in an all-digit pre-release part such as
// "01", but allowed in "0a", which is not a number, and in build data such as "001". Only the
// first hyphen starts the pre-release, so "rc-1" stays whole.
const VersionCase kVersions[] = {
    {"2.0.0", true, 2, 0, 0, "", ""},
    {"0.0.0", true, 0, 0, 0, "", ""},
    {"1.2.3-alpha.1", true, 1, 2, 3, "alpha.1", ""},
    {"1.2.3+build.5", true, 1, 2, 3, "", "build.5"},
    {"1.2.3-rc-1+exp.sha.5114f85", true, 1, 2, 3, "rc-1", "exp.sha.5114f85"},
    {"1.0.0-0a.x-y", true, 1, 0, 0, "0a.x-y", ""},
    {"1.0.0+001", true, 1, 0, 0, "", "001"},
    {"18446744073709551615.0.0", true, UINT64_MAX, 0, 0, "", ""},
    {"18446744073709551616.0.0", false, 0, 0, 0, "", ""},
    {"01.0.0", false, 0, 0, 0, "", ""},
    {"1.00.0", false, 0, 0, 0, "", ""},
    {"1.0", false, 0, 0, 0, "", ""},
    {"1.0.0.0", false, 0, 0, 0, "", ""},
    {"1.0.0-", false, 0, 0, 0, "", ""},
    {"1.0.0+", false, 0, 0, 0, "", ""},
    {"1.0.0-01", false, 0, 0, 0, "", ""},
    {"1.0.0-a..b", false, 0, 0, 0, "", ""},
    {"1.0.0-a_b", false, 0, 0, 0, "", ""},
    {"v1.0.0", false, 0, 0, 0, "", ""},
    {"1.0.0 ", false, 0, 0, 0, "", ""},
    {"1.-1.0", false, 0, 0, 0, "", ""},
    {"1..0", false, 0, 0, 0, "", ""},
    {"", false, 0, 0, 0, "", ""},
};

TEST(SemVer, ParsesTable) {
  for (const auto& c : kVersions) {
    SCOPED_TRACE(c.text);
    auto version = ws::SemVer::parse(c.text);
    // Must stop the test on a mismatch, since the lines below dereference the result.
    ASSERT_EQ(version.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(version->major, c.major);
    EXPECT_EQ(version->minor, c.minor);
    EXPECT_EQ(version->patch, c.patch);
    EXPECT_EQ(version->pre, c.pre);
    EXPECT_EQ(version->build, c.build);
    // Writing the version out again must give the input back exactly, so no part may be lost or
    // reordered.
    EXPECT_EQ(version->to_string(), c.text);
  }
}

}  // namespace
