/*
 * Keeps the program to one window by pairing a named mutex with a WM_COPYDATA message. The first
 * process keeps the mutex handle open; a later one fails to take the claim and can send its paths
 * to the window it finds by class name. The receiving window procedure unpacks them with the same
 * tag and codec.
 */
#include "lib/shell/windows/instance.hpp"

#include "lib/web/instance_handoff.hpp"

namespace tidelark::shell::windows {
namespace {

// Tells our WM_COPYDATA from another program's.
constexpr ULONG_PTR kHandoffTag = 0x544C4B31;  // "TLK1"

}  // namespace

std::optional<InstanceClaim> InstanceClaim::take(const wchar_t* name) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (mutex == nullptr) return std::nullopt;
  // CreateMutexW succeeds for an existing name too, so only the last error tells the cases apart,
  // and it must be read before another call changes it.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return std::nullopt;
  }
  return InstanceClaim(mutex);
}

InstanceClaim::~InstanceClaim() {
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

const wchar_t* instance_name() { return L"Local\\com.wendmoor.tidelark.instance"; }

bool hand_to_running(const wchar_t* window_class, const std::vector<std::string>& paths, DWORD wait_ms) {
  HWND window = nullptr;
  const ULONGLONG until = GetTickCount64() + wait_ms;
  while ((window = FindWindowW(window_class, nullptr)) == nullptr && GetTickCount64() < until) Sleep(50);
  if (window == nullptr) return false;
  // The user just started us, so we may give the focus away.
  AllowSetForegroundWindow(ASFW_ANY);
  const std::string message = web::encode_handoff(paths);
  COPYDATASTRUCT data{kHandoffTag, static_cast<DWORD>(message.size()), const_cast<char*>(message.data())};
  DWORD_PTR result = 0;
  // The send blocks until the receiver answers, so `message` outlives its use there. The receiver
  // must return TRUE.
  return SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000,
                             &result) != 0 &&
         result == TRUE;
}

std::optional<std::vector<std::string>> received_handoff(UINT message, LPARAM lparam) {
  if (message != WM_COPYDATA) return std::nullopt;
  const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);  // NOLINT(performance-no-int-to-ptr)
  if (data == nullptr || data->dwData != kHandoffTag || data->lpData == nullptr) return std::nullopt;
  return web::decode_handoff({static_cast<const char*>(data->lpData), data->cbData});
}

void bring_forward(HWND window) {
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

}  // namespace tidelark::shell::windows
