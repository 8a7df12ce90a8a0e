/*
 * Tests the lock file that lets one process at a time work in the sign-in directory. The staleness
 * rule is checked on plain timestamps; the fixture then runs acquire_device_lock against real
 * files in a temporary directory: a free lock, a fresh one, a stale one and paths that cannot
 * work. The last tests call the takeover steps directly, passing the stat of the file found stale,
 * because the race between finding and replacing it cannot be timed through the public call. Many
 * of them count the directory entries to show that no helper file stays behind.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "shared_signin/dir.hpp"
#include "stale_lock.hpp"
#include "temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using shared_signin::acquire_device_lock;
using shared_signin::DeviceLock;
using shared_signin::LockIo;
using shared_signin::LockTimeout;
using shared_signin::detail::is_stale;
using shared_signin::detail::remove_stale_lock_aside;
using shared_signin::detail::StaleTakeover;
using shared_signin::detail::take_stale_lock;

timespec at(time_t seconds, long nanos) { return timespec{seconds, nanos}; }

// The limit is strict and counts nanoseconds: from 1000.999999999 to 1020.999999999 is exactly 20
// s and still fresh, while 1000.0 to 1020.000000001 is stale although the seconds differ by just
// 20.
TEST(LockStaleness, OnlyMoreThanTwentySecondsCounts) {
  struct Case {
    timespec modified;
    timespec now;
    bool stale;
  };
  const Case cases[] = {
      {at(1000, 0), at(1020, 0), false},            // exactly 20.000000000 s
      {at(1000, 0), at(1020, 1), true},             // one nanosecond more
      {at(1000, 500), at(1020, 500), false},
      {at(1000, 999'999'999), at(1021, 0), true},   // 20 s and 1 ns across a second boundary
      {at(1000, 999'999'999), at(1020, 999'999'999), false},
      {at(1000, 0), at(1021, 0), true},
      {at(1000, 0), at(1019, 999'999'999), false},
      {at(1000, 0), at(1000, 0), false},
      {at(2000, 0), at(1000, 0), false},  // modified in the future: never stale
      {at(1000, 1), at(1000, 0), false},
      {at(0, 0), at(1'700'000'000, 0), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_stale(c.modified, c.now), c.stale)
        << c.modified.tv_sec << "." << c.modified.tv_nsec << " vs " << c.now.tv_sec << "." << c.now.tv_nsec;
  }
}

// m_dir is not created here, so a test can let acquire_device_lock make it; tests that plant a
// lock file must create the directory first. m_temp is declared before m_dir because the path is
// built from it.
class LockDir : public ::testing::Test {
 protected:
  TempDir m_temp;
  std::filesystem::path m_dir = m_temp.path() / "signin";
  std::filesystem::path lock_path() const { return m_dir / "device.lock"; }

  static struct stat stat_of(const std::filesystem::path& path) {
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info;
  }
  static void make_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  // Moves the modification time into the past, so that a test gets a stale lock without waiting
  // for it.
  static void age(const std::filesystem::path& path, std::chrono::seconds by) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // utimensat takes the access time first and the modification time second; only the second is
    // set back.
    const timespec times[2] = {now, timespec{now.tv_sec - by.count(), now.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  // Counts names in m_dir, the lock included: 1 means the lock alone, 0 an empty directory.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(m_dir), {}));
  }
  // The race of the takeover: a stale lock is found, then another contender deletes it and takes
  // the lock ("2\n") before we act. Returns what was found stale.
  struct stat stale_lock_replaced_by_a_fresh_one() {
    std::filesystem::create_directories(m_dir);
    make_file(lock_path(), "1\n");
    age(lock_path(), 30s);
    // The stat has to be taken after ageing and before the unlink, as it stands for what the
    // contender saw. A file system may give the new file the same inode number, but the
    // modification times still differ by about 30 s.
    const struct stat found = stat_of(lock_path());
    EXPECT_EQ(::unlink(lock_path().c_str()), 0);
    make_file(lock_path(), "2\n");
    return found;
  }
};

TEST_F(LockDir, AcquireWritesPidMakesDirPrivateAndReleaseRemovesFile) {
  ::umask(022);
  {
    // The lock lives in this inner block so that its destructor runs before the check that the
    // file is gone.
    auto lock = acquire_device_lock(m_dir, 0ns);
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->held());
    EXPECT_EQ(lock->path(), lock_path());
    std::ifstream in(lock_path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::to_string(::getpid()) + "\n");
    EXPECT_EQ(stat_of(m_dir).st_mode & 0777, 0700u);
    EXPECT_EQ(stat_of(lock_path()).st_mode & 0777, 0644u);  // 0666 under the umask
  }
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

TEST_F(LockDir, TimeoutZeroWithAFreshLockMakesOneAttempt) {
  std::filesystem::create_directories(m_dir);
  make_file(lock_path(), "1\n");
  const auto start = std::chrono::steady_clock::now();
  // A timeout of zero still allows the first attempt; it only rules out waiting for a second.
  auto lock = acquire_device_lock(m_dir, 0ns);
  ASSERT_FALSE(lock);
  EXPECT_TRUE(std::holds_alternative<LockTimeout>(lock.error()));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 39ms) << "no retry delay after the one attempt";
  EXPECT_TRUE(std::filesystem::exists(lock_path()));
}

TEST_F(LockDir, StaleLockIsTakenEvenWithTimeoutZero) {
  std::filesystem::create_directories(m_dir);
  make_file(lock_path(), "1\n");
  // One second past the 20 s limit; time that passes during the test only makes the file older, so
  // the result cannot flip.
  age(lock_path(), 21s);
  auto lock = acquire_device_lock(m_dir, 0ns);
  ASSERT_TRUE(lock);
  std::ifstream in(lock_path());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::to_string(::getpid()) + "\n");
  EXPECT_EQ(entries(), 1u) << "nothing left beside the lock";
}

TEST_F(LockDir, IoErrorsComeAtOnce) {
  const std::filesystem::path file = m_temp.path() / "plain-file";
  make_file(file, "");
  // The timeout is long on purpose: waiting cannot cure a path error, so LockIo has to come back
  // instead of a LockTimeout after 5 s.
  auto under_file = acquire_device_lock(file / "signin", 5s);  // a parent is a file
  ASSERT_FALSE(under_file);
  EXPECT_TRUE(std::holds_alternative<LockIo>(under_file.error()));
  EXPECT_FALSE(std::get<LockIo>(under_file.error()).text.empty());

  auto dir_is_file = acquire_device_lock(file, 5s);
  ASSERT_FALSE(dir_is_file);
  EXPECT_TRUE(std::holds_alternative<LockIo>(dir_is_file.error()));

  if (::geteuid() != 0) {  // root writes anywhere
    // Mode 0500 lets the owner enter and list the directory but create nothing in it, so making
    // the lock file fails.
    std::filesystem::create_directories(m_dir);
    ::chmod(m_dir.c_str(), 0500);
    const auto start = std::chrono::steady_clock::now();
    auto read_only = acquire_device_lock(m_dir, 5s);
    ASSERT_FALSE(read_only);
    EXPECT_TRUE(std::holds_alternative<LockIo>(read_only.error()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  }
}

TEST_F(LockDir, DroppingALockWhoseFileIsGoneIsFine) {
  {
    auto lock = acquire_device_lock(m_dir, 0ns);
    ASSERT_TRUE(lock);
    // The file vanishes while the lock is held; the destructor at the end of the block has to cope
    // with that, and the next acquire must succeed.
    std::filesystem::remove(lock_path());
  }
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
  EXPECT_TRUE(acquire_device_lock(m_dir, 0ns));
}

TEST_F(LockDir, OnlyTheLastOwnerOfAMovedLockReleasesIt) {
  // Declared outside the block to outlive the moved-from lock; reset() then ends the ownership at
  // a chosen point.
  std::optional<DeviceLock> holder;
  {
    auto lock = acquire_device_lock(m_dir, 0ns);
    ASSERT_TRUE(lock);
    // After the move two DeviceLock objects exist for one file. The old one is destroyed first,
    // and if it still counted as held it would delete the lock under the new owner.
    holder.emplace(std::move(*lock));
    EXPECT_FALSE(lock->held());
  }
  EXPECT_TRUE(holder->held());
  EXPECT_TRUE(std::filesystem::exists(lock_path())) << "the moved-from value released nothing";
  holder.reset();
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

std::string content_of(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The race guard: a contender replaced the stale file after our staleness test.
TEST_F(LockDir, TakeoverSparesAFreshLockThatReplacedTheStaleOne) {
  const struct stat found = stale_lock_replaced_by_a_fresh_one();
  const struct stat fresh = stat_of(lock_path());

  // The path now names a file other than the one in found, so the takeover must give way and leave
  // the contender's file in place, the same inode with the same text.
  EXPECT_EQ(take_stale_lock(lock_path(), found), StaleTakeover::Busy);
  const struct stat after = stat_of(lock_path());
  EXPECT_EQ(after.st_ino, fresh.st_ino);
  EXPECT_EQ(content_of(lock_path()), "2\n");
  EXPECT_EQ(entries(), 1u) << "our own file went away again";
}

TEST_F(LockDir, TakeoverReplacesTheStaleFileWithOurs) {
  std::filesystem::create_directories(m_dir);
  make_file(lock_path(), "1\n");
  age(lock_path(), 30s);
  const struct stat found = stat_of(lock_path());
  EXPECT_EQ(take_stale_lock(lock_path(), found), StaleTakeover::Taken);
  EXPECT_EQ(content_of(lock_path()), std::to_string(::getpid()) + "\n");
  // A new inode shows that the stale file was replaced and not rewritten in place.
  EXPECT_NE(stat_of(lock_path()).st_ino, found.st_ino);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(LockDir, TakeoverOfAVanishedFileAsksForAnotherAttempt) {
  std::filesystem::create_directories(m_dir);
  // With no file at the path there is nothing to compare, so a zeroed stat will do. Gone differs
  // from Busy in that nobody holds the name, and no file of ours may be left there either.
  struct stat gone{};
  EXPECT_EQ(take_stale_lock(lock_path(), gone), StaleTakeover::Gone);
  EXPECT_EQ(entries(), 0u);
}

TEST_F(LockDir, TakeoverLeavesADirectoryAlone) {
  // Makes m_dir and, in it, a directory that bears the lock's name.
  std::filesystem::create_directories(lock_path());
  age(lock_path(), 30s);
  // The stat passed in is current and old enough, so neither a mismatch nor a fresh time explains
  // Busy: the entry is spared because it is a directory.
  EXPECT_EQ(take_stale_lock(lock_path(), stat_of(lock_path())), StaleTakeover::Busy);
  EXPECT_TRUE(std::filesystem::is_directory(lock_path()));
  EXPECT_EQ(entries(), 1u);
}

// The fallback for file systems that cannot exchange names.
TEST_F(LockDir, AsideRemovalDeletesOnlyTheFileFoundStale) {
  const struct stat found = stale_lock_replaced_by_a_fresh_one();
  EXPECT_FALSE(remove_stale_lock_aside(lock_path(), found));
  EXPECT_EQ(content_of(lock_path()), "2\n");
  EXPECT_EQ(entries(), 1u);

  // Ageing changes the modification time, so the stat is taken again afterwards; the earlier found
  // would still not match this file.
  age(lock_path(), 30s);
  EXPECT_TRUE(remove_stale_lock_aside(lock_path(), stat_of(lock_path())));
  EXPECT_EQ(entries(), 0u);
  struct stat gone{};
  // A file that is already missing counts as success, as the name is free either way.
  EXPECT_TRUE(remove_stale_lock_aside(lock_path(), gone));
}

}  // namespace
