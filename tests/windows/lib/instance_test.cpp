// One window per user: the claim and a second start's hand-off, through
// real windows and messages.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "lib/shell/windows/instance.hpp"

namespace tidelark::shell::windows {
namespace {

constexpr const wchar_t* kTestClass = L"com.wendmoor.tidelark.instance-test";

// Guards g_received, which the window's thread fills and the test's thread reads and clears.
std::mutex g_lock;
std::vector<std::vector<std::string>> g_received;

LRESULT CALLBACK receiver(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // TRUE is the sender's answer for a hand-off; a message received_handoff does not recognise gets
  // the default handling below.
  if (auto paths = received_handoff(message, lparam)) {
    std::lock_guard lock(g_lock);
    g_received.push_back(*paths);
    return TRUE;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// A window of its own class on a thread of its own, as the first start has.
class RunningWindow {
 public:
  RunningWindow() {
    // Windows runs a window's procedure on the thread that created the window, so the same thread
    // creates it and then pumps its messages.
    thread_ = std::thread([this] {
      thread_id_ = GetCurrentThreadId();
      WNDCLASSW type{};
      type.lpfnWndProc = receiver;
      type.hInstance = GetModuleHandleW(nullptr);
      type.lpszClassName = kTestClass;
      RegisterClassW(&type);
      window_ = CreateWindowExW(0, kTestClass, L"test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                type.hInstance, nullptr);
      // Set after window_, and also when creation failed: the constructor's wait still ends then,
      // and window() gives null for the test to check.
      ready_ = true;
      MSG message{};
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    });
    while (!ready_) Sleep(10);
  }
  ~RunningWindow() {
    // WM_QUIT makes GetMessageW return 0, so the loop and the thread end, and the window goes with
    // its thread. Windows refuses to unregister a class that still has a window, hence the join
    // first.
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
    UnregisterClassW(kTestClass, GetModuleHandleW(nullptr));
  }
  HWND window() const { return window_; }

 private:
  std::thread thread_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<DWORD> thread_id_{0};
  std::atomic<bool> ready_{false};
};

TEST(Instance, OnlyOneClaimAtATime) {
  const wchar_t* name = L"Local\\com.wendmoor.tidelark.instance-test";
  {
    auto first = InstanceClaim::take(name);
    ASSERT_TRUE(first.has_value());
    // Refused even within one process, as long as `first` is in scope.
    EXPECT_FALSE(InstanceClaim::take(name).has_value());
  }
  EXPECT_TRUE(InstanceClaim::take(name).has_value());  // free again once the first has gone
}

TEST(Instance, ASecondStartHandsItsFoldersToTheRunningWindow) {
  RunningWindow running;
  ASSERT_NE(running.window(), nullptr);
  // A non-ASCII folder name and a network path must both arrive unchanged.
  const std::vector<std::string> paths = {"C:\\Users\\a\\Pictures\\2024 夏", "\\\\server\\share\\x"};
  EXPECT_TRUE(hand_to_running(kTestClass, paths, 2000));
  EXPECT_TRUE(hand_to_running(kTestClass, {}, 2000));  // no folder: only brought forward
  std::lock_guard lock(g_lock);
  ASSERT_EQ(g_received.size(), 2U);
  EXPECT_EQ(g_received[0], paths);
  EXPECT_TRUE(g_received[1].empty());
}

TEST(Instance, AForeignCopyDataIsNotAHandoff) {
  RunningWindow running;
  const char text[] = "tidelark-open/1\n[\"C:\\\\x\"]";
  // The text looks like a hand-off, so only the tag 1 sets it apart. The length leaves out the
  // terminating zero.
  COPYDATASTRUCT data{1, sizeof text - 1, const_cast<char*>(text)};  // another program's tag
  DWORD_PTR result = 0;
  SendMessageTimeoutW(running.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 2000,
                      &result);
  EXPECT_EQ(result, 0U);
  std::lock_guard lock(g_lock);
  // The record is shared by the tests of this process, so it is left empty.
  g_received.clear();
}

TEST(Instance, NoRunningWindowTakesNothing) {
  EXPECT_FALSE(hand_to_running(L"com.wendmoor.tidelark.nobody", {"C:\\x"}, 0));
}

}  // namespace
}  // namespace tidelark::shell::windows
