// The update client's GET through WinHTTP. Redirects are followed here, not
// by WinHTTP, so the count and the http/https rule are ours, as on Linux.

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <mutex>

#include "commands/app_info.hpp"
#include "commands/update_http.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::update_http {
namespace {

using Clock = std::chrono::steady_clock;

using platform::windows::narrow;
using platform::windows::widen;

// WinHTTP's own codes have their texts in winhttp.dll, not the system's table.
std::string error_text(DWORD code) {
  // FormatMessageW allocates the text and stores its address in `text`, hence the cast of a
  // pointer to the pointer. LocalFree releases it and accepts the null left by a failed lookup.
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring(L"HTTP error");
  LocalFree(text);
  // System messages usually end in a line break, which would split the text from the code appended
  // below.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return narrow(message) + " (os error " + std::to_string(code) + ")";
}

// Closes a WinHTTP handle at most once, from whichever thread gets there
// first: a stop request closes the request under a running call, which makes
// that call fail at once.
class Request {
 public:
  explicit Request(HINTERNET handle) : handle_(handle) {}
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  ~Request() { close(); }
  HINTERNET get() const { return handle_; }
  void close() {
    // The lock and the null left behind make a second close do nothing, so the stop callback and
    // the destructor can both call this.
    std::lock_guard lock(mutex_);
    if (handle_ != nullptr) WinHttpCloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  std::mutex mutex_;
  HINTERNET handle_;
};

// Owner of a session or connection handle. The stop callback closes only the request, so no lock
// is needed here.
struct Handle {
  HINTERNET handle = nullptr;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  explicit Handle(HINTERNET h) : handle(h) {}
  ~Handle() {
    if (handle != nullptr) WinHttpCloseHandle(handle);
  }
};

struct Parts {
  bool https = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query
};

// Splits an address into what WinHttpConnect and WinHttpOpenRequest take, or gives nothing when it
// is malformed, has no host or uses a scheme other than http and https.
std::optional<Parts> split(const std::wstring& url) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks for a pointer into `url` instead of a copy. The pieces
  // are not null-terminated, so they are copied below by length.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts)) return std::nullopt;
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) return std::nullopt;
  Parts out;
  out.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  out.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  out.port = parts.nPort;
  out.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  out.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (out.path.empty()) out.path = L"/";
  if (out.host.empty()) return std::nullopt;
  return out;
}

// The absolute address a Location header names, seen from `base`.
std::wstring resolve(const std::wstring& base, const Parts& from, const std::wstring& location) {
  if (location.find(L"://") != std::wstring::npos) return location;
  const std::wstring origin = (from.https ? L"https://" : L"http://") + from.host + L":" + std::to_wstring(from.port);
  if (location.starts_with(L"//")) return (from.https ? L"https:" : L"http:") + location;
  if (location.starts_with(L"/")) return origin + location;
  // A relative name replaces what follows the last slash of the path. The query is cut off first
  // because it may hold slashes too: from /a/b?c=/d, the name e leads to /a/e.
  std::wstring folder = from.path.substr(0, from.path.find_first_of(L"?#"));
  folder = folder.substr(0, folder.rfind(L'/') + 1);
  static_cast<void>(base);
  return origin + folder + location;
}

// WinHTTP converts the header to a number; when it cannot, `found` is false and the result is 0.
DWORD query_number(HINTERNET request, DWORD what, bool& found) {
  DWORD value = 0;
  DWORD size = sizeof value;
  found = WinHttpQueryHeaders(request, what | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &value, &size,
                              WINHTTP_NO_HEADER_INDEX) != FALSE;
  return value;
}

// The declared body length, or nothing when the header is absent, does not fit the buffer or does
// not start with a digit. Reading stops at the first other character.
std::optional<std::uint64_t> content_length(HINTERNET request) {
  wchar_t text[32];
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  bool digits = false;
  for (const wchar_t* c = text; *c != L'\0'; ++c) {
    if (*c < L'0' || *c > L'9') break;
    digits = true;
    value = value > UINT64_MAX / 10 ? UINT64_MAX : value * 10 + static_cast<std::uint64_t>(*c - L'0');
  }
  return digits ? std::optional(value) : std::nullopt;
}

// Asks twice: the first call has no buffer and is expected to fail, giving the needed size in
// bytes with the terminator. The second reports the size without it, so /ab needs 8 bytes, then
// reports 6 and is cut to 3 characters.
std::optional<std::wstring> location_of(HINTERNET request) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

// Never below 1, even past the deadline, because WinHTTP takes a timeout of 0 as no timeout at
// all.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 1, 0x7FFFFFFF));
}

}  // namespace

Outcome get(const std::string& url, const Limits& limits, const BodySink& sink, const std::stop_token& stop) {
  Outcome outcome;
  // One deadline covers all redirects and the body together; a total of zero becomes 24 hours.
  const auto deadline = Clock::now() + (limits.total.count() > 0 ? limits.total : std::chrono::hours(24));
  Handle session(WinHttpOpen(widen(app_info::kProductName).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (session.handle == nullptr) {
    outcome.error = error_text(GetLastError());
    return outcome;
  }
  // The stage a failure keeps until a final response has arrived, unless a stop request changes
  // it.
  outcome.stage = Outcome::Stage::NotSent;
  std::wstring address = widen(url);
  // Each pass sends one request; a redirect replaces `address` and goes round again, closing the
  // handles of this hop. With a limit of 10, ten redirects are followed and the eleventh fails.
  for (long redirects = 0;; ++redirects) {
    if (stop.stop_requested()) {
      outcome.stage = Outcome::Stage::Abandoned;
      outcome.error = std::string(kAbandonedText);
      return outcome;
    }
    auto parts = split(address);
    if (!parts) {
      outcome.error = "unsupported or malformed address: " + narrow(address);
      return outcome;
    }
    // Connecting gets the smaller of its own limit and the time left: with 10 seconds allowed and
    // 4 left, it gets 4.
    const int connect_ms = limits.connect.count() > 0
                               ? std::min(remaining_ms(deadline), static_cast<int>(limits.connect.count()))
                               : remaining_ms(deadline);
    // Set before the connection and request are opened, since those take over the session's
    // timeouts. Name resolution and connecting each get `connect_ms`.
    WinHttpSetTimeouts(session.handle, connect_ms, connect_ms, remaining_ms(deadline), remaining_ms(deadline));
    Handle connection(WinHttpConnect(session.handle, parts->host.c_str(), parts->port, 0));
    if (connection.handle == nullptr) {
      outcome.error = error_text(GetLastError());
      return outcome;
    }
    Request request(WinHttpOpenRequest(connection.handle, L"GET", parts->path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                       WINHTTP_DEFAULT_ACCEPT_TYPES, parts->https ? WINHTTP_FLAG_SECURE : 0));
    if (request.get() == nullptr) {
      outcome.error = error_text(GetLastError());
      return outcome;
    }
    DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    // Declared after `request` so that it is destroyed first: its destructor waits for a callback
    // running on another thread, which therefore never meets a destroyed request. If a stop was
    // requested already, the callback runs right here and the send below fails.
    std::stop_callback cancel(stop, [&request] { request.close(); });
    auto failed = [&](Outcome::Stage stage) {
      // Read first, before another call can overwrite it.
      const DWORD code = GetLastError();
      // After a stop the code only tells of the closed handle, so the stop is reported in its
      // place. In the same way, a failure past the deadline is reported as a timeout, whatever the
      // code.
      if (stop.stop_requested()) {
        outcome.stage = Outcome::Stage::Abandoned;
        outcome.error = std::string(kAbandonedText);
      } else {
        outcome.stage = stage;
        outcome.error = Clock::now() >= deadline ? error_text(ERROR_WINHTTP_TIMEOUT) : error_text(code);
      }
      return outcome;
    };
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
      return failed(Outcome::Stage::NotSent);
    }
    bool found = false;
    const long status = static_cast<long>(query_number(request.get(), WINHTTP_QUERY_STATUS_CODE, found));
    // A 3xx status without a Location names no next address and counts as the final response.
    if (status / 100 == 3) {
      if (auto location = location_of(request.get())) {
        if (redirects >= limits.max_redirects) {
          outcome.error = "too many redirects (more than " + std::to_string(limits.max_redirects) + ")";
          return outcome;
        }
        address = resolve(address, *parts, *location);
        continue;
      }
    }
    // The final response.
    outcome.status = status;
    // Refuses a declared length above the limit before reading any of the body. The count in the
    // loop covers a missing or understated length.
    if (auto length = content_length(request.get()); length && *length > limits.max_body) {
      outcome.stage = Outcome::Stage::BodyFailed;
      outcome.error = too_large_text(limits.max_body);
      return outcome;
    }
    std::uint64_t received = 0;
    char buffer[16384];
    for (;;) {
      DWORD got = 0;
      // Each read may wait only for what is left of the deadline, not for the full time anew.
      const int left = remaining_ms(deadline);
      WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, const_cast<int*>(&left), sizeof left);
      if (!WinHttpReadData(request.get(), buffer, sizeof buffer, &got)) return failed(Outcome::Stage::BodyFailed);
      // A successful read of zero bytes marks the end of the body.
      if (got == 0) break;
      received += got;
      // Checked before the piece is passed on, so neither the sink nor the collected body receives
      // the piece that crosses the limit.
      if (received > limits.max_body) {
        outcome.stage = Outcome::Stage::BodyFailed;
        outcome.error = too_large_text(limits.max_body);
        return outcome;
      }
      if (sink) {
        if (auto refused = sink(status, std::string_view(buffer, got))) {
          outcome.stage = Outcome::Stage::BodyFailed;
          outcome.error = std::move(*refused);
          return outcome;
        }
      } else {
        outcome.body.append(buffer, got);
      }
      // A server that sends slowly can keep each single read within its timeout, so the deadline
      // is tested between reads as well.
      if (Clock::now() >= deadline) {
        outcome.stage = Outcome::Stage::BodyFailed;
        outcome.error = error_text(ERROR_WINHTTP_TIMEOUT);
        outcome.body.clear();
        return outcome;
      }
    }
    outcome.stage = Outcome::Stage::Complete;
    outcome.error.clear();
    return outcome;
  }
}

}  // namespace tidelark::update_http
