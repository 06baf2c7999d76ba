#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <stdexcept>

namespace tidelark::test {
namespace {

int bound_socket(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel for a free port, so parallel test runs do not collide; getsockname
  // below reads back its choice.
  address.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    throw std::runtime_error("bind failed");
  }
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

bool send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a departed peer into an EPIPE error; SIGPIPE would by default
    // end the whole test process.
    ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string lower(std::string text) {
  // tolower is undefined for most negative values, which a plain char can hold, hence the unsigned
  // char.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

HttpRequest parse_request(std::string_view head) {
  HttpRequest request;
  auto line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  auto first = line.find(' ');
  auto second = line.find(' ', first + 1);
  request.method = std::string(line.substr(0, first));
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
  // position 4, "/a".
  request.target = std::string(line.substr(first + 1, second - first - 1));
  while (line_end != std::string_view::npos && line_end + 2 < head.size()) {
    auto start = line_end + 2;
    line_end = head.find("\r\n", start);
    line = head.substr(start, line_end - start);
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    request.headers[lower(std::string(line.substr(0, colon)))] = std::string(value);
  }
  return request;
}

}  // namespace

HttpReply redirect_to(std::string location, int status) {
  return HttpReply{.status = status, .headers = {{"Location", std::move(location)}}};
}

LoopbackServer::LoopbackServer() {
  listener_ = bound_socket(port_);
  if (listen(listener_, 64) != 0) throw std::runtime_error("listen failed");
  stop_event_ = eventfd(0, EFD_CLOEXEC);
  // Started last, because the new thread uses listener_ and stop_event_ at once.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  // An eventfd takes 8-byte writes. Nothing reads the value back, so the descriptor stays readable
  // and wakes every thread that polls it, not just the first.
  uint64_t one = 1;
  (void)!write(stop_event_, &one, sizeof one);
  acceptor_.join();
  // No new connection threads can appear once the acceptor has ended.
  for (auto& thread : connections_) thread.join();
  // Closed only after the joins, since the threads poll these descriptors until they end.
  close(listener_);
  close(stop_event_);
}

void LoopbackServer::route(std::string target, HttpReply reply) {
  std::lock_guard lock(mutex_);
  routes_[std::move(target)] = std::move(reply);
}

std::string LoopbackServer::url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::vector<HttpRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackServer::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_event_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, connection] {
      serve(connection);
      close(connection);
    });
  }
}

void LoopbackServer::hold(int connection) const {
  for (;;) {
    pollfd fds[2] = {{connection, POLLIN, 0}, {stop_event_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    // Incoming bytes are read and dropped, or poll would keep reporting them and the loop would
    // spin.
    char buffer[256];
    if (recv(connection, buffer, sizeof buffer, 0) <= 0) return;
  }
}

void LoopbackServer::serve(int connection) {
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd fds[2] = {{connection, POLLIN, 0}, {stop_event_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    char buffer[4096];
    ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<size_t>(n));
  }
  HttpRequest request = parse_request(head);
  HttpReply reply{.status = 404, .body = "not found"};
  {
    // The reply is copied under the lock and sent without it, so a slow reply blocks neither
    // route() nor other connections. The request is recorded before any answer goes out, so a
    // client that has its answer finds the request in requests(), even after a 404.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (auto it = routes_.find(request.target); it != routes_.end()) reply = it->second;
  }
  if (reply.mode == HttpReply::Mode::Silent) return hold(connection);

  // In CutBody mode a 5-byte body is announced as 1005 bytes, so the close after byte 5 leaves the
  // response incomplete.
  size_t promised = reply.body.size() + (reply.mode == HttpReply::Mode::CutBody ? 1000 : 0);
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n";
  if (reply.mode != HttpReply::Mode::Endless) out += "Content-Length: " + std::to_string(promised) + "\r\n";
  out += "Connection: close\r\n";
  for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  if (!send_all(connection, out)) return;
  if (reply.mode == HttpReply::Mode::StallAfterHeaders) return hold(connection);
  if (reply.mode == HttpReply::Mode::Endless) {
    std::string chunk;
    while (chunk.size() < 65536) chunk += reply.body.empty() ? std::string("x") : reply.body;
    for (;;) {
      pollfd fds[2] = {{connection, POLLOUT, 0}, {stop_event_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0 || (fds[0].revents & (POLLERR | POLLHUP)) != 0) return;
      if (!send_all(connection, chunk)) return;
    }
  }
  if (reply.mode == HttpReply::Mode::Trickle) {
    for (char byte : reply.body) {
      if (!send_all(connection, std::string(1, byte))) return;
      // A second between bytes, or until the peer leaves or the server stops.
      pollfd fds[2] = {{connection, POLLIN, 0}, {stop_event_, POLLIN, 0}};
      if (poll(fds, 2, 1000) > 0) {
        if (fds[1].revents != 0) return;
        char buffer[256];
        if (recv(connection, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) return;
      }
    }
    return;
  }
  // A HEAD reply announces the body's length but must not carry the body.
  if (request.method != "HEAD") send_all(connection, reply.body);
}

int closed_port() {
  int port = 0;
  close(bound_socket(port));
  return port;
}

}  // namespace tidelark::test
