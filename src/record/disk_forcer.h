// Runs the recording's forces to disk on a thread of its own, so that a slow disk delays only
// when the lines are durable, never the thread that writes them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace kestrova {

class DiskForcer final {
 public:
  using Job = std::function<std::error_code()>;

  DiskForcer();
  ~DiskForcer();  // waits for the job that runs; one still waiting is dropped
  DiskForcer(const DiskForcer&) = delete;
  DiskForcer& operator=(const DiskForcer&) = delete;

  // Runs `job` on the forcer's thread once the one that runs has finished. A job still waiting
  // is replaced: one force covers every write made before it.
  void Post(Job job);
  // Waits until every posted job has run.
  void WaitIdle();
  // The first failure since the last take or Forget, or none. Later ones are not kept: the
  // first already stops the recording.
  std::error_code TakeFailure();
  // Drops a failure not yet taken and the results of jobs posted before, which belong to a
  // file that is no longer recorded.
  void Forget();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;  // a job was posted, or the forcer ends
  std::condition_variable idle_;  // a job finished
  std::optional<Job> waiting_;
  std::uint64_t waitingEpoch_ = 0;
  bool running_ = false;
  bool ending_ = false;
  std::uint64_t epoch_ = 0;
  std::error_code failure_;
  std::thread thread_;  // last: it starts once everything above exists
};

}  // namespace kestrova
