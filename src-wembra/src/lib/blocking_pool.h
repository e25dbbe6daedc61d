// Threads for work that waits on files or child processes. Threads are made on
// demand up to a cap and end after a while without work, so many engine runs
// can wait side by side without holding threads forever.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace vexa3d {

class BlockingPool {
 public:
  // `done` gets the job's outcome: a failed job (an exception, or a job that is
  // dropped when the pool ends) arrives as the runtime's description of it.
  struct Outcome {
    bool completed = false;
    std::string failure;  // set when !completed
  };
  using Job = std::function<void()>;
  using Done = std::function<void(Outcome)>;

  explicit BlockingPool(std::size_t max_threads = 256,
                        std::chrono::milliseconds idle = std::chrono::seconds(10));
  ~BlockingPool();  // waits for running jobs; queued ones end as cancelled

  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(Job job, Done done);

 private:
  struct Task {
    std::uint64_t id;
    Job job;
    Done done;
  };
  void worker();
  static void finish(Task& task);

  const std::size_t max_threads_;
  const std::chrono::milliseconds idle_;
  std::mutex mu_;
  std::condition_variable work_cv_;
  std::condition_variable exit_cv_;
  std::deque<Task> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_threads_ = 0;
  std::uint64_t next_id_ = 1;
  bool stopping_ = false;
};

}  // namespace vexa3d
