/*
 * Checks how BlockingPool reports the end of a job: completed, failed by an exception, or
 * cancelled while still queued. Jobs go in through submit with a second callback that receives the
 * Outcome, and the tests wait on promises, a condition variable or the pool's destructor before
 * they judge the results.
 */
#include "lib/blocking_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vexa3d {
namespace {

using Outcome = BlockingPool::Outcome;

Outcome run_one(BlockingPool& pool, BlockingPool::Job job) {
  std::promise<Outcome> p;
  auto f = p.get_future();
  pool.submit(std::move(job), [&p](Outcome o) { p.set_value(std::move(o)); });
  return f.get();
}

TEST(BlockingPool, ExceptionsBecomeFailuresAndThePoolGoesOn) {
  BlockingPool pool;
  const auto failed = run_one(pool, [] { throw std::runtime_error("Speicher voll"); });
  EXPECT_FALSE(failed.completed);
  EXPECT_NE(failed.failure.find("abgestürzt: Speicher voll"), std::string::npos) << failed.failure;
  // An int does not derive from std::exception, so there is no what() to report, yet it must still
  // end as a failure.
  const auto odd = run_one(pool, [] { throw 7; });
  EXPECT_FALSE(odd.completed);
  EXPECT_TRUE(run_one(pool, [] {}).completed);
}

TEST(BlockingPool, BlockedJobsDoNotHoldUpOthers) {
  // Many jobs that wait at once must all be running together, not queued.
  BlockingPool pool;
  constexpr int kJobs = 24;
  std::mutex mu;
  std::condition_variable cv;
  int started = 0;
  std::atomic<int> done{0};
  for (int i = 0; i < kJobs; ++i) {
    pool.submit(
        [&] {
          std::unique_lock<std::mutex> lock(mu);
          ++started;
          cv.notify_all();
          // Waiting gives up mu, so the other jobs can count themselves. With fewer than 24
          // running together, started stays short and the waits time out instead of hanging.
          cv.wait_for(lock, std::chrono::seconds(20), [&] { return started == kJobs; });
        },
        [&](Outcome o) {
          if (o.completed) ++done;
        });
  }
  std::unique_lock<std::mutex> lock(mu);
  EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return started == kJobs; }));
  // The jobs need mu again to return from their wait, so holding it here would keep done from ever
  // reaching 24.
  lock.unlock();
  while (done.load() < kJobs) std::this_thread::yield();
}

TEST(BlockingPool, QueuedJobsAreCancelledWhenThePoolEnds) {
  std::vector<Outcome> outcomes;
  std::mutex mu;
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> started;
  {
    // With room for one job, the second stays queued as long as the first blocks.
    BlockingPool pool(1);
    pool.submit([&started, released] { started.set_value(); released.wait(); }, [&](Outcome o) {
      std::lock_guard<std::mutex> lock(mu);
      outcomes.push_back(o);
    });
    pool.submit([] {}, [&](Outcome o) {
      std::lock_guard<std::mutex> lock(mu);
      outcomes.push_back(o);
    });
    started.get_future().wait();
    // The release comes 100 ms later, so that the pool's destructor has begun by then; released
    // earlier, the queued job could still run.
    std::thread([&release] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      release.set_value();
    }).detach();
  }
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].completed);
  EXPECT_FALSE(outcomes[1].completed);
  EXPECT_NE(outcomes[1].failure.find("abgebrochen"), std::string::npos);
}

}  // namespace
}  // namespace vexa3d
