// The Windows window: one Win32 window holding the WebView2 view, the setup
// step, one instance per user, and the message that no runtime is there.

#include <windows.h>

#include <objbase.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "commands/app_info.hpp"
#include "core/batch.hpp"
#include "lib/shell/windows/app.hpp"
#include "lib/shell/windows/instance.hpp"
#include "lib/shell/windows/webview.hpp"
#include "lib/web/window_requests.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::shell::windows {
namespace {

using platform::windows::widen;

constexpr UINT kExitRequest = WM_APP + 1;
constexpr UINT kViewFailed = WM_APP + 2;  // lparam: the reason, a std::wstring to delete
constexpr int kAppIcon = 1;               // the icon resource (packaging/windows/tidelark.rc)

struct WindowState {
  HWND window = nullptr;
  std::unique_ptr<WebView> view;
  int exit_code = 0;
};

WindowState g_state;

// From any thread (install_update asks from its own). Without a window to
// tell, the process ends here with the code, as the shell promises.
void request_exit(int code) {
  if (g_state.window == nullptr || !PostMessageW(g_state.window, kExitRequest, static_cast<WPARAM>(code), 0)) {
    ExitProcess(static_cast<UINT>(code));
  }
}

void open_in_page(const std::vector<std::string>& paths) {
  if (!paths.empty() && g_state.view) g_state.view->run_script(web::page_open_script(paths));
}

void show_error(HWND owner, const std::wstring& text) {
  MessageBoxW(owner, text.c_str(), widen(app_info::kProductName).c_str(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message >= kWebViewFirstMessage && message <= kWebViewLastMessage) {
    if (g_state.view) g_state.view->on_message(message, wparam, lparam);
    return 0;
  }
  if (auto paths = received_handoff(message, lparam)) {
    bring_forward(window);
    open_in_page(*paths);
    return TRUE;
  }
  switch (message) {
    case WM_SIZE:
      if (g_state.view && wparam != SIZE_MINIMIZED) {
        RECT client{};
        GetClientRect(window, &client);
        g_state.view->fit_to(client);
      }
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (g_state.view) g_state.view->parent_moved();
      break;
    case WM_SETFOCUS:
      if (g_state.view) g_state.view->focus();
      return 0;
    case WM_DPICHANGED: {
      // The message carries a pointer in its integer.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);  // NOLINT(performance-no-int-to-ptr)
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case kViewFailed: {
      // Shown from here, not from inside the webview's callback.
      std::unique_ptr<std::wstring> why(reinterpret_cast<std::wstring*>(lparam));  // NOLINT(performance-no-int-to-ptr)
      show_error(window, *why);
      request_exit(1);
      return 0;
    }
    case kExitRequest:
      g_state.exit_code = static_cast<int>(wparam);
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(g_state.exit_code);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// 800 x 600 logical pixels at the primary monitor's scale, never more than
// its work area holds; the system places the window.
RECT start_rect() {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  const UINT dpi = GetDpiForSystem();
  const web::Size client =
      web::start_size({MulDiv(800, static_cast<int>(dpi), 96), MulDiv(600, static_cast<int>(dpi), 96)},
                      {area.right - area.left, area.bottom - area.top});
  RECT outer{0, 0, client.width, client.height};
  AdjustWindowRectExForDpi(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  return outer;
}

HWND make_window(HINSTANCE instance) {
  HICON icon = LoadIconW(instance, MAKEINTRESOURCEW(kAppIcon));
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = window_proc;
  type.hInstance = instance;
  type.hIcon = icon;
  type.hIconSm = icon;
  type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  type.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  type.lpszClassName = kWindowClass;
  if (RegisterClassExW(&type) == 0) return nullptr;
  const RECT rect = start_rect();
  return CreateWindowExW(0, kWindowClass, widen(app_info::kProductName).c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                         CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance,
                         nullptr);
}

// Runs once before any command can be answered; never fails the start.
std::unique_ptr<ConfigManager> setup(HWND window) {
  core::remember_startup_report(core::recover_batches());
  auto config = ConfigManager::create();
  const std::string title = std::string(app_info::kProductName) + " v" + std::string(app_info::kVersion);
  SetWindowTextW(window, widen(title).c_str());
  return config;
}

std::wstring no_runtime_text(const Runtime& runtime) {
  std::wstring text =
      L"Tidelark needs the Microsoft Edge WebView2 Runtime, which was not found on this computer.\n"
      L"Get the Evergreen Runtime from Microsoft: https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
      L"Tidelark 需要 Microsoft Edge WebView2 Runtime，但这台电脑上没有找到它。\n"
      L"请从上面的 Microsoft 网址下载并安装 Evergreen 版 Runtime，然后重新启动 Tidelark。";
  if (runtime.state == Runtime::State::NoLoader) {
    text =
        L"WebView2Loader.dll 不在 Tidelark 的程序文件夹中；请重新安装 Tidelark。\n"
        L"WebView2Loader.dll is missing from Tidelark's program folder; please install Tidelark again.";
  }
  return text;
}

}  // namespace

std::vector<std::string> folder_arguments(int argc, wchar_t** argv) {
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    std::wstring_view arg = argv[i];
    if (arg.empty() || arg.starts_with(L"-") || arg.starts_with(L"/")) continue;
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(std::wstring(arg)), error);
    paths.push_back(platform::windows::narrow((error ? std::filesystem::path(std::wstring(arg)) : path).native()));
  }
  return paths;
}

int run(HINSTANCE instance, const std::vector<std::string>& folders) {
  auto claim = InstanceClaim::take(instance_name());
  if (!claim) {
    // Another start of ours shows the window (or is about to).
    return hand_to_running(kWindowClass, folders, 10000) ? 0 : 1;
  }
  const Runtime runtime = find_runtime();
  if (runtime.state != Runtime::State::Ready) {
    show_error(nullptr, no_runtime_text(runtime));
    return 1;
  }
  // WebView2 and the shell's dialogs want a single-threaded apartment.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) return 1;

  g_state.window = make_window(instance);
  if (g_state.window == nullptr) return 1;
  std::unique_ptr<ConfigManager> config = setup(g_state.window);
  AppContext app{*config, request_exit};
  CommandTable table = make_command_table();
  int code = 0;
  {
    Dispatcher dispatcher(table, app);
    g_state.view =
        start_webview(g_state.window, dispatcher,
                      {.dropped = [](const std::vector<std::string>& paths) { open_in_page(paths); },
                       .failed =
                           [](const std::string& why) {
                             auto* text = new std::wstring(widen(why));
                             if (!PostMessageW(g_state.window, kViewFailed, 0, reinterpret_cast<LPARAM>(text))) {
                               delete text;
                             }
                           },
                       .close_requested = [] { PostMessageW(g_state.window, WM_CLOSE, 0, 0); }});
    ShowWindow(g_state.window, SW_SHOWNORMAL);
    UpdateWindow(g_state.window);
    open_in_page(folders);

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    code = static_cast<int>(message.wParam);
    // The view goes at once; a command still running (a rename batch)
    // finishes before the dispatcher lets the process end.
    g_state.view->close();
    g_state.window = nullptr;
  }
  g_state.view.reset();
  return code;
}

}  // namespace tidelark::shell::windows
