#include "commands/update_http.hpp"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <string_view>

#include "commands/app_info.hpp"
#include "platform/shared_library.hpp"

namespace tidelark::update_http {
namespace {

// What the header callback learns about the responses of one transfer.
struct Progress {
  std::string body;
  std::uint64_t received = 0;
  std::uint64_t max_body = 0;
  const BodySink* sink = nullptr;
  // Why the body was refused by us rather than by the network.
  std::optional<std::string> refused;
  long status = 0;
  bool has_location = false;
  std::optional<std::uint64_t> content_length;
  // The last response whose headers were complete, and whether curl went on
  // to follow it (a redirect) or delivers its body (the final response).
  bool final_headers = false;
  long final_status = 0;
};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& progress = *static_cast<Progress*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 302 Found": a new response begins.
    progress.status = 0;
    progress.has_location = false;
    progress.content_length.reset();
    progress.final_headers = false;
    auto space = line.find(' ');
    if (space != std::string_view::npos) {
      for (size_t i = space + 1; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) {
        progress.status = progress.status * 10 + (line[i] - '0');
      }
    }
  } else if (starts_with_nocase(line, "location:")) {
    progress.has_location = true;
  } else if (starts_with_nocase(line, "content-length:")) {
    std::uint64_t length = 0;
    bool digits = false;
    for (char c : line.substr(15)) {
      if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
        if (digits) break;
        continue;
      }
      digits = true;
      length = length > UINT64_MAX / 10 ? UINT64_MAX : length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (digits) progress.content_length = length;
  } else if (line == "\r\n" || line == "\n") {
    bool informational = progress.status / 100 == 1;
    bool followed = progress.status / 100 == 3 && progress.has_location;
    if (!informational && !followed) {
      progress.final_headers = true;
      progress.final_status = progress.status;
      // Announced too large: refused before a byte of it is read.
      if (progress.content_length && *progress.content_length > progress.max_body) {
        progress.refused = too_large_text(progress.max_body);
        return 0;
      }
    }
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& progress = *static_cast<Progress*>(user);
  const size_t length = size * count;
  progress.received += length;
  if (progress.received > progress.max_body) {
    progress.refused = too_large_text(progress.max_body);
    return 0;  // a short count ends the transfer
  }
  if (progress.sink != nullptr && *progress.sink) {
    progress.refused = (*progress.sink)(progress.final_status, std::string_view(data, length));
    return progress.refused ? 0 : length;
  }
  progress.body.append(data, length);
  return length;
}

// libcurl is opened on the first request, not linked: its TLS and Kerberos
// libraries take over 10 ms to initialise at every process start, and most
// runs of the program never check for updates.
struct CurlApi {
  decltype(curl_global_init)* global_init = nullptr;
  decltype(curl_easy_init)* easy_init = nullptr;
  decltype(curl_easy_cleanup)* easy_cleanup = nullptr;
  decltype(curl_easy_setopt)* easy_setopt = nullptr;
  decltype(curl_easy_getinfo)* easy_getinfo = nullptr;
  decltype(curl_easy_strerror)* easy_strerror = nullptr;
  decltype(curl_multi_init)* multi_init = nullptr;
  decltype(curl_multi_cleanup)* multi_cleanup = nullptr;
  decltype(curl_multi_add_handle)* multi_add_handle = nullptr;
  decltype(curl_multi_remove_handle)* multi_remove_handle = nullptr;
  decltype(curl_multi_perform)* multi_perform = nullptr;
  decltype(curl_multi_poll)* multi_poll = nullptr;
  decltype(curl_multi_wakeup)* multi_wakeup = nullptr;
  decltype(curl_multi_info_read)* multi_info_read = nullptr;
  bool ready = false;
};

const CurlApi& curl_api() {
  static const CurlApi api = [] {
    CurlApi a;
    static const auto library = platform::SharedLibrary::open(TIDELARK_CURL_SONAME);
    if (!library) return a;
    a.ready =
        library->bind(a.global_init, "curl_global_init") && library->bind(a.easy_init, "curl_easy_init") &&
        library->bind(a.easy_cleanup, "curl_easy_cleanup") && library->bind(a.easy_setopt, "curl_easy_setopt") &&
        library->bind(a.easy_getinfo, "curl_easy_getinfo") && library->bind(a.easy_strerror, "curl_easy_strerror") &&
        library->bind(a.multi_init, "curl_multi_init") && library->bind(a.multi_cleanup, "curl_multi_cleanup") &&
        library->bind(a.multi_add_handle, "curl_multi_add_handle") &&
        library->bind(a.multi_remove_handle, "curl_multi_remove_handle") &&
        library->bind(a.multi_perform, "curl_multi_perform") && library->bind(a.multi_poll, "curl_multi_poll") &&
        library->bind(a.multi_wakeup, "curl_multi_wakeup") && library->bind(a.multi_info_read, "curl_multi_info_read");
    if (a.ready) a.global_init(CURL_GLOBAL_DEFAULT);
    return a;
  }();
  return api;
}

// Runs the transfer of `easy` to its end, or until `stop` is requested:
// the multi interface can be woken from another thread, where a blocking
// easy transfer would hold a quitting program until the server answered.
std::optional<CURLcode> perform(const CurlApi& api, CURL* easy, const std::stop_token& stop) {
  std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(api.multi_init(), api.multi_cleanup);
  if (!multi || api.multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_FAILED_INIT;
  std::optional<CURLcode> code;
  {
    std::stop_callback wake(stop, [&] { api.multi_wakeup(multi.get()); });
    for (;;) {
      int running = 0;
      if (api.multi_perform(multi.get(), &running) != CURLM_OK) {
        code = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int left = 0;
        const CURLMsg* message = api.multi_info_read(multi.get(), &left);
        code = message != nullptr && message->msg == CURLMSG_DONE ? message->data.result : CURLE_FAILED_INIT;
        break;
      }
      if (stop.stop_requested()) break;  // code stays empty: abandoned
      // curl shortens the wait to its own next timeout.
      if (api.multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) {
        code = CURLE_FAILED_INIT;
        break;
      }
    }
  }
  api.multi_remove_handle(multi.get(), easy);
  return code;
}

}  // namespace

Outcome get(const std::string& url, const Limits& limits, const BodySink& sink, const std::stop_token& stop) {
  Outcome outcome;
  const CurlApi& api = curl_api();
  if (!api.ready) {
    outcome.error = "the HTTP client library (" TIDELARK_CURL_SONAME ") could not be loaded";
    return outcome;
  }
  const auto curl_easy_setopt = api.easy_setopt;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(api.easy_init(), api.easy_cleanup);
  if (!curl) {
    outcome.error = "the HTTP client could not be created";
    return outcome;
  }
  Progress progress;
  progress.max_body = limits.max_body;
  progress.sink = &sink;
  char error_text[CURL_ERROR_SIZE] = {};
  const std::string agent(app_info::kProductName);
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, limits.max_redirects);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  // Runs on worker threads: no SIGALRM-based resolver timeouts.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
  // A proxy's "200 Connection established" is not the server's answer.
  curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &progress);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &progress);

  auto performed = perform(api, c, stop);
  if (!performed) {
    outcome.stage = Outcome::Stage::Abandoned;
    outcome.error = std::string(kAbandonedText);
    return outcome;
  }
  CURLcode code = *performed;
  if (code == CURLE_OK) {
    outcome.stage = Outcome::Stage::Complete;
    api.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &outcome.status);
    outcome.body = std::move(progress.body);
    return outcome;
  }
  if (progress.refused) {
    outcome.error = *progress.refused;
  } else {
    outcome.error = error_text[0] != '\0' ? std::string(error_text) : std::string(api.easy_strerror(code));
  }
  if (progress.final_headers && code != CURLE_TOO_MANY_REDIRECTS) {
    outcome.stage = Outcome::Stage::BodyFailed;
    outcome.status = progress.final_status;
  } else {
    outcome.stage = Outcome::Stage::NotSent;
  }
  return outcome;
}

}  // namespace tidelark::update_http
