// The forcing thread: it sleeps until a force is posted, runs it outside the lock, and keeps
// the first failure for the writing thread to take.
#include "record/disk_forcer.h"

#include <utility>

namespace kestrova {

DiskForcer::DiskForcer() : thread_([this] { Run(); }) {}

DiskForcer::~DiskForcer() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    waiting_.reset();
  }
  wake_.notify_one();
  thread_.join();
}

void DiskForcer::Post(Job job) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(job);
    waitingEpoch_ = epoch_;
  }
  wake_.notify_one();
}

void DiskForcer::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !running_ && !waiting_; });
}

std::error_code DiskForcer::TakeFailure() {
  std::lock_guard lock(mutex_);
  return std::exchange(failure_, std::error_code());
}

void DiskForcer::Forget() {
  std::lock_guard lock(mutex_);
  ++epoch_;
  waiting_.reset();
  failure_.clear();
  idle_.notify_all();
}

void DiskForcer::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || waiting_.has_value(); });
    if (ending_) return;
    Job job = std::move(*waiting_);
    waiting_.reset();
    const std::uint64_t epoch = waitingEpoch_;
    running_ = true;
    lock.unlock();
    const std::error_code error = job();
    job = nullptr;  // lets go of the file before the writer may think it is idle
    lock.lock();
    running_ = false;
    if (error && !failure_ && epoch == epoch_) failure_ = error;
    idle_.notify_all();
  }
}

}  // namespace kestrova
