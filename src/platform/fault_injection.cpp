/*
 * Decides, call by call, whether a system call should be made to fail. Each arming function
 * overwrites the plan for one kind of call, and take() counts calls against that plan and returns
 * the errno it holds. Plans are shared between threads under one mutex, while a relaxed flag lets
 * unarmed runs skip the lock.
 */
#include "platform/fault_injection.hpp"

#include <array>
#include <atomic>
#include <mutex>

namespace tidelark::platform::fault {
namespace {

struct Plan {
  int calls = 0;
  int nth = 0;  // 0: unarmed
  int error_number = 0;
  bool and_after = false;
  bool done_first = false;
  int last = 0;  // with and_after: the last call that fails; 0 for no end
};

// Must cover each enumerator of Call, since its value indexes g_plans unchecked.
constexpr std::size_t kCalls = 8;

std::atomic<bool> g_armed{false};
std::mutex g_mutex;
std::array<Plan, kCalls> g_plans;

}  // namespace

void arm(Call call, int nth, int error_number, bool and_after) {
  std::lock_guard lock(g_mutex);
  g_plans[static_cast<std::size_t>(call)] = Plan{0, nth, error_number, and_after};
  g_armed.store(true, std::memory_order_relaxed);
}

void arm_times(Call call, int nth, int times, int error_number) {
  std::lock_guard lock(g_mutex);
  // With nth 3 and times 2, last is 4: calls 3 and 4 fail and call 5 goes ahead.
  g_plans[static_cast<std::size_t>(call)] = Plan{0, nth, error_number, true, false, nth + times - 1};
  g_armed.store(true, std::memory_order_relaxed);
}

void arm_done_but_failed(Call call, int nth, int error_number) {
  std::lock_guard lock(g_mutex);
  g_plans[static_cast<std::size_t>(call)] = Plan{0, nth, error_number, false, true};
  g_armed.store(true, std::memory_order_relaxed);
}

bool armed() { return g_armed.load(std::memory_order_relaxed); }

void clear() {
  std::lock_guard lock(g_mutex);
  g_plans = {};
  g_armed.store(false, std::memory_order_relaxed);
}

int take(Call call, bool* after) {
  if (after != nullptr) *after = false;
  if (!g_armed.load(std::memory_order_relaxed)) return 0;
  std::lock_guard lock(g_mutex);
  Plan& plan = g_plans[static_cast<std::size_t>(call)];
  // The flag may be up for another kind of call; this one stays uncounted.
  if (plan.nth == 0) return 0;
  ++plan.calls;
  if (plan.calls == plan.nth ||
      (plan.and_after && plan.calls > plan.nth && (plan.last == 0 || plan.calls <= plan.last))) {
    if (after != nullptr) *after = plan.done_first;
    return plan.error_number;
  }
  return 0;
}

}  // namespace tidelark::platform::fault
