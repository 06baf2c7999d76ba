#pragma once

// The HTTP GET behind the update commands (libcurl, blocking; safe to run on
// several threads at once).

#include <chrono>
#include <string>

namespace tidelark::update_http {

struct Limits {
  // Zero leaves connecting bounded by `total` alone.
  std::chrono::milliseconds connect{0};
  // The whole request: connecting, redirects, headers and body.
  std::chrono::milliseconds total{0};
  long max_redirects = 10;
};

struct Outcome {
  enum class Stage {
    ClientNotCreated,  // nothing sent
    NotSent,           // no final response: no connection, timeout, bad address, too many redirects
    BodyFailed,        // the final response's headers arrived, its body did not
    Complete,
  };
  Stage stage = Stage::ClientNotCreated;
  long status = 0;    // of the final response; set from BodyFailed on
  std::string body;   // whole when Complete
  std::string error;  // the client's description, unless Complete
};

// GET `url` with "User-Agent: Tidelark", following at most
// `limits.max_redirects` redirects in a row, over http or https only.
Outcome get(const std::string& url, const Limits& limits);

}  // namespace tidelark::update_http
