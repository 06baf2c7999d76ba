#pragma once

// A small threaded HTTP/1.1 server on 127.0.0.1 for the update tests: fixed
// replies per request target, and the ways a server can misbehave.

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tidelark::test {

struct HttpRequest {
  std::string method;
  std::string target;                          // path and query, as sent
  std::map<std::string, std::string> headers;  // names in lower case
};

struct HttpReply {
  enum class Mode {
    Normal,
    Silent,             // reads the request, never answers
    StallAfterHeaders,  // sends status and headers, then nothing
    CutBody,            // promises more body than it sends, then closes
    Endless,            // sends `body` over and over until the peer leaves; no
                        // Content-Length unless `headers` has one
    Trickle,            // sends `body` one byte per second, with its Content-Length
  };
  int status = 200;
  std::string body{};
  std::vector<std::pair<std::string, std::string>> headers{};
  Mode mode = Mode::Normal;
};

HttpReply redirect_to(std::string location, int status = 302);

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Serves `reply` for requests whose target is exactly `target`; any other
  // target gets 404.
  void route(std::string target, HttpReply reply);

  std::string url(std::string_view target) const;
  std::vector<HttpRequest> requests() const;
  int port() const { return port_; }

 private:
  void accept_loop();
  void serve(int connection);
  // Waits until the peer closes `connection` or the server stops.
  void hold(int connection) const;

  int listener_ = -1;
  int stop_event_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, HttpReply, std::less<>> routes_;
  std::vector<HttpRequest> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// A port on 127.0.0.1 with no listener (connecting is refused).
int closed_port();

}  // namespace tidelark::test
