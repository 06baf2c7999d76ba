#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tidelark::thumbnail {

// A counting semaphore that admits waiters strictly in arrival order.
class FifoSemaphore {
 public:
  explicit FifoSemaphore(int permits) : available_(permits) {}
  FifoSemaphore(const FifoSemaphore&) = delete;
  FifoSemaphore& operator=(const FifoSemaphore&) = delete;

  void acquire();
  void release();

  // Callers currently waiting for a permit.
  int waiting() const;

  // Holds one permit for a scope.
  class Permit {
   public:
    explicit Permit(FifoSemaphore& semaphore) : semaphore_(semaphore) { semaphore_.acquire(); }
    ~Permit() { semaphore_.release(); }
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;

   private:
    FifoSemaphore& semaphore_;
  };

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int available_;
  std::uint64_t next_ticket_ = 0;  // handed to the next caller that arrives
  std::uint64_t serving_ = 0;      // the ticket whose turn it is
};

// The process-wide permits of thumbnail generation: four at a time.
FifoSemaphore& thumbnail_permits();

}  // namespace tidelark::thumbnail
