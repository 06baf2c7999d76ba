#pragma once

// One window per user: a second start hands its folders to the first and
// ends.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace tidelark::shell::windows {

inline constexpr const wchar_t* kWindowClass = L"com.wendmoor.tidelark.main";

// Held for as long as this process is the one that shows the window.
class InstanceClaim {
 public:
  // nullopt when another process of this user holds it already.
  static std::optional<InstanceClaim> take(const wchar_t* name);
  InstanceClaim(InstanceClaim&& other) noexcept : mutex_(other.mutex_) { other.mutex_ = nullptr; }
  InstanceClaim(const InstanceClaim&) = delete;
  InstanceClaim& operator=(const InstanceClaim&) = delete;
  InstanceClaim& operator=(InstanceClaim&&) = delete;
  ~InstanceClaim();

 private:
  explicit InstanceClaim(HANDLE mutex) : mutex_(mutex) {}
  HANDLE mutex_;
};

// The name of the claim for the program's window: one per user session.
const wchar_t* instance_name();

// Brings the running window of `window_class` forward and hands it `paths`;
// waits up to `wait_ms` for a window that is still starting. False when no
// window took the message.
bool hand_to_running(const wchar_t* window_class, const std::vector<std::string>& paths, DWORD wait_ms);

// In the window procedure: the paths of a WM_COPYDATA that hand_to_running
// sent, or nullopt for any other message.
std::optional<std::vector<std::string>> received_handoff(UINT message, LPARAM lparam);

// Brings `window` to the front, restored if it was minimised.
void bring_forward(HWND window);

}  // namespace tidelark::shell::windows
