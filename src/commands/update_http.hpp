#pragma once

// The HTTP GET behind the update commands (libcurl on Linux, WinHTTP on
// Windows; blocking, safe to run on several threads at once).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tidelark::update_http {

struct Limits {
  // Zero leaves connecting bounded by `total` alone.
  std::chrono::milliseconds connect{0};
  // The whole request: connecting, redirects, headers and body.
  std::chrono::milliseconds total{0};
  long max_redirects = 10;
  // The final response's body: more is a failure, whatever the server
  // says. Every caller sets it; 0 allows no body at all.
  std::uint64_t max_body = 0;
};

// Takes the final response's body piece by piece instead of collecting it;
// sees the final status first. Returning an error text ends the transfer
// with that text.
using BodySink = std::function<std::optional<std::string>(long status, std::string_view piece)>;

struct Outcome {
  enum class Stage {
    ClientNotCreated,  // nothing sent
    NotSent,           // no final response: no connection, timeout, bad address, too many redirects
    BodyFailed,        // the final response's headers arrived, its body did not
    Complete,
    Abandoned,  // `stop` was requested: the transfer ended where it stood

  };
  Stage stage = Stage::ClientNotCreated;
  long status = 0;    // of the final response; set from BodyFailed on
  std::string body;   // whole when Complete
  std::string error;  // the client's description, unless Complete
};

// GET `url` with "User-Agent: Tidelark", following at most
// `limits.max_redirects` redirects in a row, over http or https only. With a
// `sink` the body goes there and Outcome::body stays empty. A stop request
// ends the transfer within a few milliseconds, whatever the server does.
Outcome get(const std::string& url, const Limits& limits, const BodySink& sink = {}, const std::stop_token& stop = {});

// The fault text of a transfer ended by a stop request.
inline constexpr std::string_view kAbandonedText = "abandoned: the application is quitting";

// The fault text of a body above `limit` bytes.
std::string too_large_text(std::uint64_t limit);

}  // namespace tidelark::update_http
