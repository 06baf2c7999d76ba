/*
 * Hands out permits by ticket number: a caller sleeps until its number is being served and a
 * permit is free, then passes the turn on.
 */
#include "thumbnail/permits.hpp"

namespace tidelark::thumbnail {

void FifoSemaphore::acquire() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  changed_.wait(lock, [&] { return ticket == serving_ && available_ > 0; });
  ++serving_;
  --available_;
  // The next ticket may be able to go too.
  changed_.notify_all();
}

void FifoSemaphore::release() {
  {
    std::lock_guard lock(mutex_);
    ++available_;
  }
  // Wakes all waiters, because notify_one could pick one whose turn has not come.
  changed_.notify_all();
}

int FifoSemaphore::waiting() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(next_ticket_ - serving_);
}

FifoSemaphore& thumbnail_permits() {
  static FifoSemaphore permits(4);
  return permits;
}

}  // namespace tidelark::thumbnail
