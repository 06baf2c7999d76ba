#pragma once

// A loopback HTTP front door to the command table, for development and
// browser tests: the page it serves behaves as in the window, with fetch()
// in place of the window's bridge. Never part of an installation.

#include <libsoup/soup.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"

namespace tidelark::devserver {

// Whether answers computed on other threads may still be delivered; closed
// when the server goes (both on the server's thread), so that a late answer
// never touches it.
struct ReplyGate {
  bool open = true;
};

class DevServer {
 public:
  // How long a request may take to arrive (a connection that sends nothing
  // counts as one arriving); the largest body is the protocol's.
  static constexpr unsigned kDefaultIdleSeconds = 30;

  // `extra_origins`: page origins besides the server's own that may call
  // (a Vite dev server proxying /ipc, for instance).
  DevServer(Dispatcher& dispatcher, std::vector<std::string> extra_origins,
            unsigned idle_seconds = kDefaultIdleSeconds);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Listens on 127.0.0.1:`port` (0: a free port). Returns the error text on failure.
  std::optional<std::string> listen(unsigned port);

  unsigned port() const { return port_; }
  const std::string& token() const { return token_; }

 private:
  static void on_request(SoupServer* server, SoupServerMessage* msg, const char* path, GHashTable* query,
                         gpointer self);
  static void on_headers(SoupServer* server, SoupServerMessage* msg, const char* path, GHashTable* query,
                         gpointer self);
  static void on_request_started(SoupServer* server, SoupServerMessage* msg, gpointer self);
  static void on_request_read(SoupServer* server, SoupServerMessage* msg, gpointer self);
  static void arm_idle_timer(SoupServerMessage* msg, gpointer self);
  // Runs on the headers, before any body is read: refuses what may not call.
  // Before the body, a refusal also ends the connection.
  void screen(SoupServerMessage* msg, std::string_view path, bool before_body);
  void handle(SoupServerMessage* msg, std::string_view path, GHashTable* query);
  bool allowed_host(SoupServerMessage* msg) const;
  bool allowed_origin(SoupServerMessage* msg) const;
  void serve_ipc(SoupServerMessage* msg, std::string_view encoded_name);
  void serve_picker_push(SoupServerMessage* msg);
  void serve_asset(SoupServerMessage* msg, GHashTable* query);
  void serve_ui(SoupServerMessage* msg, std::string_view path);

  Dispatcher& dispatcher_;
  std::vector<std::string> extra_origins_;
  SoupServer* server_ = nullptr;
  unsigned port_ = 0;
  std::string token_;
  std::deque<Json> picker_answers_;
  unsigned idle_seconds_;
  std::shared_ptr<ReplyGate> gate_ = std::make_shared<ReplyGate>();
};

}  // namespace tidelark::devserver
