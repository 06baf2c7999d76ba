#pragma once

// The window's webview as the rest of the Windows shell sees it. WebView2's
// own types stay in webview2.cpp: everything here is plain Win32 and C++.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"

namespace tidelark::shell::windows {

// Messages the webview posts to its window to finish work on the UI thread.
inline constexpr UINT kWebViewFirstMessage = WM_APP + 16;
inline constexpr UINT kWebViewLastMessage = WM_APP + 31;

struct Runtime {
  enum class State { Ready, NoLoader, NoRuntime };
  State state = State::NoRuntime;
  std::wstring version;  // of the runtime, when Ready
  HRESULT code = S_OK;   // what the loader answered otherwise
};

// Whether WebView2Loader.dll (beside the program) and a WebView2 runtime
// can be found.
Runtime find_runtime();

struct WebViewEvents {
  std::function<void(std::vector<std::string>)> dropped;  // paths dropped onto the page
  std::function<void(std::string)> failed;                // the view could not be made
  std::function<void()> close_requested;                  // window.close() from the page
};

class WebView {
 public:
  virtual ~WebView() = default;
  virtual void fit_to(const RECT& client) = 0;
  virtual void parent_moved() = 0;
  virtual void run_script(const std::string& script) = 0;
  virtual void focus() = 0;
  // Called for kWebViewFirstMessage..kWebViewLastMessage.
  virtual void on_message(UINT message, WPARAM wparam, LPARAM lparam) = 0;
  // From now on answers are dropped: the window is going.
  virtual void close() = 0;
};

// Starts making the view inside `window` (asynchronously; `events.failed`
// tells when it cannot be made). `dispatcher` must outlive the view.
std::unique_ptr<WebView> start_webview(HWND window, Dispatcher& dispatcher, WebViewEvents events);

}  // namespace tidelark::shell::windows
