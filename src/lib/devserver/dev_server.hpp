#pragma once

// A loopback HTTP front door to the command table, for development and
// browser tests: the page it serves behaves as in the window, with fetch()
// in place of the window's bridge. Never part of an installation.

#include <libsoup/soup.h>

#include <deque>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"

namespace tidelark::devserver {

class DevServer {
 public:
  // `extra_origins`: page origins besides the server's own that may call
  // (a Vite dev server proxying /ipc, for instance).
  DevServer(Dispatcher& dispatcher, std::vector<std::string> extra_origins);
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
};

}  // namespace tidelark::devserver
