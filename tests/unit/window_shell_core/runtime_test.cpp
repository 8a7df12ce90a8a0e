// The run-time: blocking jobs and their failures, detached tasks, a blocking pool that grows.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "window_shell/runtime.hpp"

namespace {

using namespace std::chrono_literals;

TEST(Runtime, BlockingJobGivesItsResult) {
  auto result = ws::Runtime::shared().run_blocking([] { return std::string("done"); });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "done");
  // A job without a return value still yields a result, whose has_value() only says that the job
  // finished.
  auto none = ws::Runtime::shared().run_blocking([] {});
  EXPECT_TRUE(none.has_value());
}

TEST(Runtime, BlockingJobRunsOffTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  // The caller waits for the job, yet the job must report another thread's id.
  auto result = ws::Runtime::shared().run_blocking([] { return std::this_thread::get_id(); });
  ASSERT_TRUE(result.has_value());
  EXPECT_NE(*result, caller);
}

TEST(Runtime, ThrowingJobIsPanickedNotCancelled) {
  // The explicit return type is needed because the body only throws, and would otherwise make this
  // a job returning void.
  auto thrown = ws::Runtime::shared().run_blocking([]() -> int { throw std::runtime_error("boom"); });
  ASSERT_FALSE(thrown.has_value());
  EXPECT_EQ(thrown.error(), ws::JobLost::Panicked);
  // A future_error of the job's own is still a job that ran.
  auto own_future_error = ws::Runtime::shared().run_blocking([]() -> int {
    std::promise<int> abandoned;
    auto never = abandoned.get_future();
    { auto gone = std::move(abandoned); }
    return never.get();
  });
  ASSERT_FALSE(own_future_error.has_value());
  EXPECT_EQ(own_future_error.error(), ws::JobLost::Panicked);
}

TEST(Runtime, SpawnedTaskRunsDetachedAndSurvivesAThrowingOne) {
  // Nobody receives this exception. The task after it shows that the runtime still takes and runs
  // work.
  ws::Runtime::shared().spawn_task([] { throw std::runtime_error("task failure"); });
  std::promise<std::thread::id> ran;
  auto done = ran.get_future();
  ws::Runtime::shared().spawn_task([&ran] { ran.set_value(std::this_thread::get_id()); });
  // Waiting with a limit first turns a lost task into a failure after 10 seconds, where get()
  // alone would block for good.
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_NE(done.get(), std::this_thread::get_id());
}

TEST(Runtime, SpawnedTaskMayOwnMoveOnlyState) {
  // The captured unique_ptr makes the lambda move-only. A std::function needs a copyable target
  // and could not hold it, so the runtime has to move the task along.
  auto owned = std::make_unique<int>(42);
  std::promise<int> seen;
  auto done = seen.get_future();
  ws::Runtime::shared().spawn_task([owned = std::move(owned), &seen] { seen.set_value(*owned); });
  ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(done.get(), 42);
}

// Jobs that only finish when all of them run at once need a pool that grows past any fixed size.
TEST(Runtime, BlockingPoolGrowsForJobsThatWaitOnEachOther) {
  constexpr int kJobs = 24;
  std::mutex mutex;
  std::condition_variable all_in;
  int arrived = 0;
  std::vector<std::thread> callers;
  // Ints and not bools: each caller writes its own element without a lock, and std::vector<bool>
  // packs neighbours into shared bytes, which would make those writes a data race.
  std::vector<int> met(kJobs, 0);
  for (int i = 0; i < kJobs; ++i) {
    // run_blocking holds its caller, so each job needs a calling thread of its own. The index is
    // captured by value because the loop goes on changing it.
    callers.emplace_back([&, i] {
      auto result = ws::Runtime::shared().run_blocking([&] {
        std::unique_lock lock(mutex);
        ++arrived;
        all_in.notify_all();
        // Waiting releases the mutex, which lets the next job count itself in. With a pool capped
        // at 8, the first eight would time out with arrived at 8 and return false before any other
        // job could start.
        return all_in.wait_for(lock, 10s, [&] { return arrived == kJobs; });
      });
      met[i] = result.has_value() && *result;
    });
  }
  // The joins also make the writes to met visible to this thread before it reads them.
  for (auto& caller : callers) caller.join();
  for (int i = 0; i < kJobs; ++i) EXPECT_TRUE(met[i]) << "job " << i;
}

}  // namespace
