// The sign-in directory when someone else got there first: without XDG_RUNTIME_DIR its name is
// predictable in the shared temporary folder. Nothing may be written through a link or into a
// directory that others can write, and a directory we made must stay usable whatever the umask.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shared_signin/dir.hpp"
#include "shared_signin/marker.hpp"
#include "temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using shared_signin::acquire_device_lock;
using shared_signin::LockIo;
using shared_signin::read_signed_out_at;
using shared_signin::write_signed_out_marker;

const std::string VICTIM_TEXT = "12345\n";

std::string content_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

mode_t mode_of(const std::filesystem::path& path) {
  struct stat info{};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

// Restores the umask when the test ends.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : m_old(::umask(mask)) {}
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;
  ~UmaskGuard() { ::umask(m_old); }

 private:
  mode_t m_old;
};

class SigninDirUse : public ::testing::Test {
 protected:
  TempDir m_temp;
  std::filesystem::path m_dir = m_temp.path() / "lumvo-signin-84222325";
  std::filesystem::path m_victim = m_temp.path() / "victim";  // a file of ours that a link points at

  mode_t m_victim_mode = 0;

  void SetUp() override {
    std::ofstream(m_victim, std::ios::binary) << VICTIM_TEXT;
    m_victim_mode = mode_of(m_victim);
  }
  std::filesystem::path marker() const { return m_dir / "signed-out-at"; }

  // What another local user leaves: their directory, open to all, with the marker a link to our file.
  void make_foreign_trap() {
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    std::filesystem::create_directory(m_dir);
    std::filesystem::create_symlink(m_victim, marker());
    ASSERT_EQ(::lchown(marker().c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chown(m_dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(m_dir.c_str(), 0777), 0);
  }
  void expect_victim_untouched() const {
    EXPECT_EQ(content_of(m_victim), VICTIM_TEXT);
    EXPECT_EQ(mode_of(m_victim), m_victim_mode);
  }
};

TEST_F(SigninDirUse, AnotherUsersDirectoryIsRefusedAndNothingIsWrittenThroughItsLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing a directory to another user needs root";
  make_foreign_trap();

  write_signed_out_marker(m_dir);
  expect_victim_untouched();
  EXPECT_TRUE(std::filesystem::is_symlink(marker()));
  EXPECT_EQ(read_signed_out_at(m_dir), 0) << "a marker that another user may have written is none of ours";

  const auto start = std::chrono::steady_clock::now();
  auto lock = acquire_device_lock(m_dir, 5s);
  ASSERT_FALSE(lock);
  ASSERT_TRUE(std::holds_alternative<LockIo>(lock.error()));
  EXPECT_FALSE(std::get<LockIo>(lock.error()).text.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "refused at once, not waited for";
  EXPECT_FALSE(std::filesystem::exists(m_dir / "device.lock"));
  EXPECT_EQ(mode_of(m_dir) & 0777, 0777u) << "another user's directory is left as it is";
}

TEST_F(SigninDirUse, ALinkInPlaceOfTheDirectoryIsRefused) {
  const std::filesystem::path ours = m_temp.path() / "our-folder";
  std::filesystem::create_directory(ours);
  ::chmod(ours.c_str(), 0755);
  std::filesystem::create_directory_symlink(ours, m_dir);

  auto lock = acquire_device_lock(m_dir, 0ns);
  ASSERT_FALSE(lock);
  EXPECT_TRUE(std::holds_alternative<LockIo>(lock.error()));
  write_signed_out_marker(m_dir);
  std::ofstream(ours / "signed-out-at") << "777\n";
  EXPECT_EQ(read_signed_out_at(m_dir), 0);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ours), {}), 1) << "nothing made in the link's target";
  EXPECT_EQ(mode_of(ours) & 0777, 0755u);
}

// Left in a directory of ours while it was open to others (made under umask 0 before).
TEST_F(SigninDirUse, WhatOthersLeftInOurOpenDirectoryIsReplacedNotFollowed) {
  struct Case {
    const char* what;
    void (*plant)(const std::filesystem::path& marker, const std::filesystem::path& victim);
  };
  std::vector<Case> cases = {
      {"link to our file",
       [](const auto& marker, const auto& victim) { std::filesystem::create_symlink(victim, marker); }},
      {"link to nowhere",
       [](const auto& marker, const auto& victim) { std::filesystem::create_symlink(victim.string() + "-x", marker); }},
      {"pipe", [](const auto& marker, const auto&) { ASSERT_EQ(::mkfifo(marker.c_str(), 0666), 0); }},
  };
  if (::geteuid() == 0) {  // handing a file to another user needs root
    cases.push_back({"another user's file", [](const auto& marker, const auto&) {
                       std::ofstream(marker) << "9999999999999\n";
                       ASSERT_EQ(::chown(marker.c_str(), ::getpwnam("nobody")->pw_uid, 0), 0);
                     }});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directory(m_dir);
    ::chmod(m_dir.c_str(), 0777);
    c.plant(marker(), m_victim);
    EXPECT_EQ(read_signed_out_at(m_dir), 0) << "neither followed nor waited on";

    const std::int64_t before = shared_signin::now_millis();
    write_signed_out_marker(m_dir);
    expect_victim_untouched();
    EXPECT_FALSE(std::filesystem::exists(m_victim.string() + "-x"));
    EXPECT_TRUE(S_ISREG(mode_of(marker())));
    struct stat made{};
    ASSERT_EQ(::stat(marker().c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, ::geteuid()) << "the marker is a file of ours";
    EXPECT_GE(read_signed_out_at(m_dir), before);
    EXPECT_EQ(mode_of(m_dir) & 0777, 0700u);
  }
}

TEST_F(SigninDirUse, AMarkerThatCannotBeOpenedForAnotherReasonIsKept) {
  std::filesystem::create_directory(m_dir);
  ::chmod(m_dir.c_str(), 0700);
  std::ofstream(marker()) << "9000000000000\n";
  // Room for one more descriptor: the directory gets it, the marker's open then fails.
  const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit tight = old;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free) + 1;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  write_signed_out_marker(m_dir);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
  EXPECT_EQ(content_of(marker()), "9000000000000\n");
}

TEST_F(SigninDirUse, UnderUmaskZeroOurDirectoryIsPrivateAndStaysUsable) {
  {
    const UmaskGuard open_to_all(0);
    write_signed_out_marker(m_dir);  // the marker writer may be the first to make the directory
    EXPECT_EQ(mode_of(m_dir) & 0777, 0700u);
    EXPECT_EQ(mode_of(marker()) & 0777, 0666u) << "the marker's mode is the one the other apps share";
    auto lock = acquire_device_lock(m_dir, 0ns);
    ASSERT_TRUE(lock);
    EXPECT_EQ(mode_of(lock->path()) & 0777, 0666u);
  }
  // A directory of ours that the old rule left open to all is closed before use.
  ASSERT_EQ(::chmod(m_dir.c_str(), 0777), 0);
  const UmaskGuard usual(022);
  const std::int64_t first = read_signed_out_at(m_dir);
  EXPECT_GT(first, 0);
  auto lock = acquire_device_lock(m_dir, 0ns);
  ASSERT_TRUE(lock);
  EXPECT_EQ(mode_of(m_dir) & 0777, 0700u);
  write_signed_out_marker(m_dir);
  EXPECT_GT(read_signed_out_at(m_dir), first);
}

}  // namespace
