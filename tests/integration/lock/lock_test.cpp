/*
 * Tests the device lock between real processes and between threads, on a temporary directory made
 * anew for each test. The contention tests start several lock_worker processes on one counter file
 * and judge them by their exit codes and the final count, since an overlap can lose an increment.
 * The other tests make a lock file or directory of a chosen age, or hold the lock in a thread, and
 * measure how long acquire_device_lock takes to succeed or give up.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shared_signin/dir.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using shared_signin::acquire_device_lock;
using shared_signin::LockTimeout;

class LockProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "lock-it.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern must be writable and is copied to
    // m_root only afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    m_dir = m_root / "lumvo-signin-test";
  }
  void TearDown() override { std::filesystem::remove_all(m_root); }

  std::filesystem::path lock_path() const { return m_dir / "device.lock"; }

  void make_lock_file(std::chrono::seconds age) const {
    std::filesystem::create_directories(m_dir);
    std::ofstream(lock_path()) << "1\n";
    set_age(lock_path(), age);
  }
  // Sets the modification time to now minus age; the access time stays now. A negative age lies in
  // the future: -60s gives now + 60 s.
  static void set_age(const std::filesystem::path& path, std::chrono::seconds age) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec times[2] = {now, timespec{now.tv_sec - age.count(), now.tv_nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // Runs `count` workers at once and returns their exit codes.
  std::vector<int> run_workers(int count, int iterations, bool decoys) const {
    const std::string counter = (m_root / "counter").string();
    std::ofstream(counter) << 0;
    std::vector<pid_t> pids;
    for (int i = 0; i < count; ++i) {
      // The first entry is the program's own name, so the worker finds the directory at argv[1].
      std::vector<std::string> args{LOCK_WORKER, m_dir.string(), counter, std::to_string(iterations)};
      if (decoys) args.emplace_back("decoys");
      std::vector<char*> argv;
      // These pointers lead into the strings of args, which must stay unchanged until the spawn
      // call has returned.
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      EXPECT_EQ(::posix_spawn(&pid, LOCK_WORKER, nullptr, nullptr, argv.data(), environ), 0);
      pids.push_back(pid);
    }
    std::vector<int> codes;
    // Waiting starts only after all workers are spawned; waiting inside the first loop would run
    // them one after another and nothing would contend.
    for (const pid_t pid : pids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      // A worker killed by a signal gets 128 plus its number, such as 137 for SIGKILL, which
      // cannot be mistaken for the worker's own codes 2, 3 and 4.
      codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    return codes;
  }

  long counter_value() const {
    std::ifstream in(m_root / "counter");
    // Stays -1 when the file cannot be opened, which matches no expected total.
    long value = -1;
    in >> value;
    return value;
  }

  std::filesystem::path m_root;
  // SetUp does not create this directory, so tests that make no lock file rely on
  // acquire_device_lock to do it.
  std::filesystem::path m_dir;
};

TEST_F(LockProcesses, ContendingProcessesNeverOverlapAndLoseNoIncrement) {
  constexpr int WORKERS = 8;
  constexpr int ITERATIONS = 100;
  const auto codes = run_workers(WORKERS, ITERATIONS, false);
  for (const int code : codes) EXPECT_EQ(code, 0) << "3 = two holders at once, 4 = lock not taken";
  // 8 * 100 = 800; two workers that read the same value would leave the counter lower.
  EXPECT_EQ(counter_value(), WORKERS * ITERATIONS);
  EXPECT_FALSE(std::filesystem::exists(lock_path()));
}

// Every contender keeps finding stale lock files to remove while others take fresh ones: a removal
// that deleted a fresh lock would let two holders in.
TEST_F(LockProcesses, RacingStaleRemovalsNeverLetTwoHoldersIn) {
  constexpr int WORKERS = 8;
  constexpr int ITERATIONS = 150;
  const auto codes = run_workers(WORKERS, ITERATIONS, true);
  for (const int code : codes) EXPECT_EQ(code, 0) << "3 = two holders at once, 4 = lock not taken";
  EXPECT_EQ(counter_value(), WORKERS * ITERATIONS);
  // Nothing moved aside was left behind.
  for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
    EXPECT_EQ(entry.path().filename().string().find(".stale."), std::string::npos) << entry.path();
  }
}

TEST_F(LockProcesses, YoungLockTimesOutAfterTheTimeout) {
  // 16 s plus the 3 s of waiting makes 19 s, below the 20 s at which a lock turns stale.
  make_lock_file(16s);  // still fresh when the 3 s are over
  const auto start = Clock::now();
  auto lock = acquire_device_lock(m_dir, shared_signin::LOCK_TIMEOUT);
  const auto waited = Clock::now() - start;
  ASSERT_FALSE(lock);
  EXPECT_TRUE(std::holds_alternative<LockTimeout>(lock.error()));
  EXPECT_GE(waited, 3s);
  EXPECT_LT(waited, 3s + 200ms);
  EXPECT_TRUE(std::filesystem::exists(lock_path()));
}

// Age is judged at every attempt: a 19 s old lock turns stale one second into the wait.
TEST_F(LockProcesses, NineteenSecondsOldLockIsTakenOnceItPassesTwentySeconds) {
  make_lock_file(19s);
  const auto start = Clock::now();
  auto lock = acquire_device_lock(m_dir, shared_signin::LOCK_TIMEOUT);
  const auto waited = Clock::now() - start;
  ASSERT_TRUE(lock);
  // The file is stamped shortly before the clock starts, so a little under one second may be
  // measured.
  EXPECT_GE(waited, 950ms);
  EXPECT_LT(waited, 1150ms);
}

TEST_F(LockProcesses, TwentyOneSecondsOldLockIsTakenAtOnce) {
  make_lock_file(21s);
  const auto start = Clock::now();
  auto lock = acquire_device_lock(m_dir, shared_signin::LOCK_TIMEOUT);
  ASSERT_TRUE(lock);
  EXPECT_LT(Clock::now() - start, 500ms) << "taken without waiting for the time-out";
}

TEST_F(LockProcesses, HeldLocksThatNeverGoStaleTimeOut) {
  struct Case {
    const char* what;
    bool directory;
    std::chrono::seconds age;
  };
  const Case cases[] = {
      {"modified a minute in the future", false, -60s},
      {"young directory at the lock path", true, 1s},
      {"old directory at the lock path", true, 60s},
  };
  for (const auto& c : cases) {
    // A case leaves its lock in place, so the next one has to start from an empty path.
    std::filesystem::remove_all(m_dir);
    if (c.directory) {
      std::filesystem::create_directories(lock_path());
      set_age(lock_path(), c.age);
    } else {
      make_lock_file(c.age);
    }
    const auto start = Clock::now();
    auto lock = acquire_device_lock(m_dir, 300ms);
    const auto waited = Clock::now() - start;
    ASSERT_FALSE(lock) << c.what;
    EXPECT_TRUE(std::holds_alternative<LockTimeout>(lock.error())) << c.what;
    EXPECT_GE(waited, 300ms) << c.what;
    EXPECT_LT(waited, 300ms + 150ms) << c.what;
    EXPECT_TRUE(std::filesystem::exists(lock_path())) << c.what;
  }
}

TEST_F(LockProcesses, WaiterGetsTheLockWhenTheHolderReleases) {
  // Even a zero time-out must allow one attempt, which takes the free lock.
  auto held = acquire_device_lock(m_dir, 0ns);
  ASSERT_TRUE(held);
  std::thread releaser([&] {
    std::this_thread::sleep_for(500ms);
    // The lock moves into a local, whose destructor releases it as the lambda ends.
    auto gone = std::move(*held);
  });
  const auto start = Clock::now();
  auto lock = acquire_device_lock(m_dir, shared_signin::LOCK_TIMEOUT);  // threads contend like processes
  const auto waited = Clock::now() - start;
  // Joined before the assertion: a failed ASSERT returns at once, and destroying a thread that is
  // still joinable ends the process.
  releaser.join();
  ASSERT_TRUE(lock);
  EXPECT_GE(waited, 450ms);
  EXPECT_LT(waited, 700ms);
}

}  // namespace
