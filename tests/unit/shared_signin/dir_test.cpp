/*
 * Checks the name and the place of the shared sign-in directory. One test fixes the name that
 * signin_dir_name derives from a HOME text; the parameterised suite then sets or clears four
 * environment variables through EnvGuard and compares the whole path that signin_dir returns. Both
 * use the same hash values, so a change to the hash shows up in each.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "env_guard.hpp"
#include "shared_signin/dir.hpp"

namespace {

using shared_signin::signin_dir;
using shared_signin::signin_dir_name;

// The 64-bit FNV-1a of an empty text is its offset basis, cbf29ce484222325; the low 32 bits give
// the 84222325 of the first case.
TEST(SigninDirName, HashesHomeWithLow32BitsOf64BitFnv1a) {
  struct Case {
    std::string home;
    std::string name;
  };
  const Case cases[] = {
      {"", "lumvo-signin-84222325"},
      {"/home/user", "lumvo-signin-09ba673d"},  // keeps its leading zero
      {"/root", "lumvo-signin-d5b83f0a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signin_dir_name(c.home), c.name) << "HOME=" << c.home;
    // 13 characters of prefix plus 8 hex digits; without zero padding the second case would end in
    // 9ba673d and have only 20.
    EXPECT_EQ(signin_dir_name(c.home).size(), 21u);
  }
  // The published 32-bit FNV-1a of "" would be 811c9dc5: the names must not come from that variant.
  EXPECT_NE(signin_dir_name(""), "lumvo-signin-811c9dc5");
}

// nullopt leaves a variable unset, "" sets it to an empty text. The cases need both, because a
// lookup that tests only for null would take the empty text as a path.
struct EnvCase {
  const char* what;
  std::optional<std::string> signin_dir;
  std::optional<std::string> runtime_dir;
  std::optional<std::string> tmpdir;
  std::optional<std::string> home;
  std::string expected;
};

class SigninDirEnv : public ::testing::TestWithParam<EnvCase> {};

TEST_P(SigninDirEnv, FollowsTheEnvironmentRules) {
  const EnvCase& c = GetParam();
  EnvGuard env;
  env.set("LUMVO_SIGNIN_DIR", c.signin_dir);
  env.set("XDG_RUNTIME_DIR", c.runtime_dir);
  env.set("TMPDIR", c.tmpdir);
  env.set("HOME", c.home);
  // Compared as text, since comparing two paths would overlook a doubled slash.
  EXPECT_EQ(signin_dir().string(), c.expected) << c.what;
}

// A HOME that is unset, empty or not UTF-8 ends in the same name, the hash of the empty text. Test
// names are built from the index because gtest allows no spaces in them; the readable text is
// printed on failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, SigninDirEnv,
    ::testing::Values(
        EnvCase{"runtime dir and home", std::nullopt, "/run/user/1000", "/t", "/home/user",
                "/run/user/1000/lumvo-signin-09ba673d"},
        EnvCase{"explicit dir used unchanged", "/tmp/x", "/run/user/1000", std::nullopt, "/home/user", "/tmp/x"},
        EnvCase{"explicit dir with odd bytes kept raw", "/tmp/\xff\xfe", std::nullopt, std::nullopt, "/root",
                "/tmp/\xff\xfe"},
        EnvCase{"empty explicit dir ignored", "", "/run/user/1000", std::nullopt, "/root",
                "/run/user/1000/lumvo-signin-d5b83f0a"},
        EnvCase{"trailing slash on the base", std::nullopt, "/run/user/1000/", std::nullopt, "/root",
                "/run/user/1000/lumvo-signin-d5b83f0a"},
        EnvCase{"empty runtime dir falls back to TMPDIR", std::nullopt, "", "/var/tmp", "/home/user",
                "/var/tmp/lumvo-signin-09ba673d"},
        EnvCase{"no runtime dir and no TMPDIR", std::nullopt, std::nullopt, std::nullopt, "/home/user",
                "/tmp/lumvo-signin-09ba673d"},
        // An empty TMPDIR would give a relative directory that differs per working directory.
        EnvCase{"empty TMPDIR counts as unset", std::nullopt, std::nullopt, "", "/root", "/tmp/lumvo-signin-d5b83f0a"},
        EnvCase{"HOME unset", std::nullopt, "/r", std::nullopt, std::nullopt, "/r/lumvo-signin-84222325"},
        EnvCase{"HOME empty", std::nullopt, "/r", std::nullopt, "", "/r/lumvo-signin-84222325"},
        EnvCase{"HOME not UTF-8", std::nullopt, "/r", std::nullopt, "/home/\xc3\x28", "/r/lumvo-signin-84222325"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
