/*
 * Runs submitted jobs on detached threads that share one queue, and reports each outcome through
 * the job's own callback. submit() queues a task and wakes a waiting worker or tries to start
 * another; workers take tasks from the front and leave after an idle spell. One mutex guards the
 * queue and counters, and is released while jobs and callbacks run.
 */
#include "lib/blocking_pool.h"

#include <exception>
#include <system_error>
#include <thread>

namespace vexa3d {

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds idle)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_(idle) {}

BlockingPool::~BlockingPool() {
  std::deque<Task> dropped;
  {
    std::unique_lock<std::mutex> lock(mu_);
    stopping_ = true;
    // Emptied before the wait, so workers finish only the job they hold and then leave.
    dropped.swap(queue_);
    work_cv_.notify_all();
    exit_cv_.wait(lock, [&] { return threads_ == 0; });
  }
  for (auto& task : dropped) {
    task.done({false, "Job " + std::to_string(task.id) + " wurde abgebrochen"});
  }
}

void BlockingPool::submit(Job job, Done done) {
  std::unique_lock<std::mutex> lock(mu_);
  const std::uint64_t id = next_id_++;
  if (stopping_) {
    lock.unlock();
    done({false, "Job " + std::to_string(id) + " wurde abgebrochen"});
    return;
  }
  queue_.push_back({id, std::move(job), std::move(done)});
  // With one idle worker and one task still waiting, this task makes the queue 2, so 1 >= 2 fails
  // and a further thread is started if the cap allows.
  if (idle_threads_ >= queue_.size() || threads_ >= max_threads_) {
    work_cv_.notify_one();
    return;
  }
  try {
    std::thread(&BlockingPool::worker, this).detach();
    // The new worker blocks on mu_ until submit() lets go, so it cannot lower the count before
    // this raises it.
    ++threads_;
  } catch (const std::system_error& e) {
    // While other threads live, the task stays queued for one of them.
    if (threads_ == 0) {
      // No thread can take the job: it fails like a job that could not run.
      Task task = std::move(queue_.back());
      queue_.pop_back();
      lock.unlock();
      task.done({false, "Job " + std::to_string(task.id) +
                            " konnte nicht gestartet werden: " + e.what()});
    }
  }
}

void BlockingPool::finish(Task& task) {
  Outcome outcome;
  try {
    task.job();
    outcome.completed = true;
  } catch (const std::exception& e) {
    outcome.failure = "Job " + std::to_string(task.id) + " ist abgestürzt: " + e.what();
  } catch (...) {
    outcome.failure = "Job " + std::to_string(task.id) + " ist abgestürzt: unbekannter Fehler";
  }
  task.done(std::move(outcome));
}

void BlockingPool::worker() {
  std::unique_lock<std::mutex> lock(mu_);
  for (;;) {
    if (queue_.empty()) {
      if (stopping_) break;
      ++idle_threads_;
      const bool woke = work_cv_.wait_for(lock, idle_, [&] { return stopping_ || !queue_.empty(); });
      --idle_threads_;
      if (!woke) break;  // idle too long
      continue;
    }
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    finish(task);
    lock.lock();
  }
  --threads_;
  exit_cv_.notify_all();
}

}  // namespace vexa3d
