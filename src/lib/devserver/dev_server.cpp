#include "lib/devserver/dev_server.hpp"

#include "lib/web/cached_file.hpp"
#include "lib/web/ipc_call.hpp"
#include "lib/web/ipc_token.hpp"
#include "lib/web/ui_files.hpp"
#include "platform/paths.hpp"

namespace tidelark::devserver {
namespace {

constexpr const char* kTokenHeader = "X-Tidelark-Token";
constexpr const char* kJson = web::kAnswerContentType;

void respond(SoupServerMessage* msg, unsigned status, const std::string& content_type, std::string_view body) {
  soup_server_message_set_status(msg, status, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  soup_server_message_set_response(msg, content_type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
}

void respond_json(SoupServerMessage* msg, unsigned status, const Json& value) {
  respond(msg, status, kJson, json::dump(value));
}

void respond_answer(SoupServerMessage* msg, const web::CallAnswer& answer) {
  respond(msg, static_cast<unsigned>(answer.status), kJson, answer.body);
}

void refuse(SoupServerMessage* msg, unsigned status, std::string_view why) {
  respond_answer(msg, web::refusal(static_cast<int>(status), why));
}

// Refuses a request whose body has not been read: libsoup would read the
// whole body first (it must, to keep the connection usable), so the
// connection is taken from it, answered and closed instead.
void refuse_and_close(SoupServerMessage* msg, unsigned status, std::string_view why) {
  GIOStream* stream = soup_server_message_steal_connection(msg);
  if (stream == nullptr) return;
  const std::string body = web::refusal(static_cast<int>(status), why).body;
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + soup_status_get_phrase(status) + "\r\n";
  text += "Content-Type: " + std::string(kJson) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  text += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n" + body;
  g_output_stream_write_all(g_io_stream_get_output_stream(stream), text.data(), text.size(), nullptr, nullptr, nullptr);
  g_io_stream_close(stream, nullptr, nullptr);
  g_object_unref(stream);
}

// The body, taken out of the message: copied chunk by chunk (flattening
// would make a second copy inside the message) and then dropped there, so
// that a large call is held once while it is parsed.
std::string request_body(SoupServerMessage* msg) {
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  std::string text;
  if (body->length > 0) text.reserve(static_cast<std::size_t>(body->length));
  goffset offset = 0;
  while (GBytes* chunk = soup_message_body_get_chunk(body, offset)) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    if (size > 0) text.append(data, size);
    g_bytes_unref(chunk);
    if (size == 0) break;
    offset += static_cast<goffset>(size);
  }
  soup_message_body_truncate(body);
  return text;
}

std::string_view header(SoupServerMessage* msg, const char* name) {
  const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
  return value != nullptr ? value : std::string_view();
}

// An answer computed on a worker thread, handed back to the server's thread.
struct PendingAnswer {
  SoupServerMessage* msg;
  web::CallAnswer answer;
  std::shared_ptr<ReplyGate> gate;
};

gboolean deliver(gpointer data) {
  std::unique_ptr<PendingAnswer> answer(static_cast<PendingAnswer*>(data));
  if (answer->gate->open) {
    respond_answer(answer->msg, answer->answer);
    soup_server_message_unpause(answer->msg);
  }
  g_object_unref(answer->msg);
  return G_SOURCE_REMOVE;
}

constexpr const char* kIdleTimer = "tidelark-idle-timer";

void remove_timer(gpointer id) { g_source_remove(GPOINTER_TO_UINT(id)); }

// A request still not read in full, or an answer the client stopped taking:
// end its connection. Shutting the socket down lets libsoup see the end and
// clean up as for a client that left.
gboolean on_idle(gpointer data) {
  auto* msg = static_cast<SoupServerMessage*>(data);
  g_object_steal_data(G_OBJECT(msg), kIdleTimer);
  if (GSocket* socket = soup_server_message_get_socket(msg); socket != nullptr) {
    g_socket_shutdown(socket, TRUE, TRUE, nullptr);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

DevServer::DevServer(Dispatcher& dispatcher, std::vector<std::string> extra_origins, unsigned idle_seconds)
    : dispatcher_(dispatcher),
      extra_origins_(std::move(extra_origins)),
      token_(web::make_token()),
      idle_seconds_(idle_seconds) {
  server_ = soup_server_new("server-header", "tidelark-devserver", nullptr);
  soup_server_add_early_handler(server_, nullptr, &DevServer::on_headers, this, nullptr);
  soup_server_add_handler(server_, nullptr, &DevServer::on_request, this, nullptr);
  g_signal_connect(server_, "request-started", G_CALLBACK(&DevServer::on_request_started), this);
  g_signal_connect(server_, "request-read", G_CALLBACK(&DevServer::on_request_read), this);
}

DevServer::~DevServer() {
  gate_->open = false;
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

std::optional<std::string> DevServer::listen(unsigned port) {
  GError* error = nullptr;
  if (!soup_server_listen_local(server_, port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string text = error->message;
    g_error_free(error);
    return text;
  }
  GSList* uris = soup_server_get_uris(server_);
  if (uris != nullptr) port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  return std::nullopt;
}

void DevServer::arm_idle_timer(SoupServerMessage* msg, gpointer self) {
  guint timer = g_timeout_add_seconds(static_cast<DevServer*>(self)->idle_seconds_, on_idle, msg);
  // Replaces (and so removes) the one before; dropped with the message.
  g_object_set_data_full(G_OBJECT(msg), kIdleTimer, GUINT_TO_POINTER(timer), remove_timer);
}

void DevServer::on_request_started(SoupServer*, SoupServerMessage* msg, gpointer self) { arm_idle_timer(msg, self); }

void DevServer::on_request_read(SoupServer*, SoupServerMessage* msg, gpointer self) {
  // No timer while the command works, however long it takes; once the
  // answer is being written, each piece the client takes re-arms it, so a
  // client that stops reading cannot hold the answer (up to 16 MiB) forever.
  g_object_set_data(G_OBJECT(msg), kIdleTimer, nullptr);
  g_signal_connect(msg, "wrote-headers", G_CALLBACK(+[](SoupServerMessage* m, gpointer s) { arm_idle_timer(m, s); }),
                   self);
  g_signal_connect(msg, "wrote-body-data",
                   G_CALLBACK(+[](SoupServerMessage* m, guint, gpointer s) { arm_idle_timer(m, s); }), self);
  g_signal_connect(msg, "wrote-body", G_CALLBACK(+[](SoupServerMessage* m, gpointer) {
                     g_object_set_data(G_OBJECT(m), kIdleTimer, nullptr);
                   }),
                   nullptr);
}

void DevServer::on_headers(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer self) {
  const char* raw = g_uri_get_path(soup_server_message_get_uri(msg));
  static_cast<DevServer*>(self)->screen(msg, raw != nullptr ? raw : "/", /*before_body=*/true);
}

void DevServer::on_request(SoupServer*, SoupServerMessage* msg, const char*, GHashTable* query, gpointer self) {
  // The path libsoup hands over is decoded; the raw one keeps escapes such as
  // the picker's %3A and %7C apart from real separators.
  const char* raw = g_uri_get_path(soup_server_message_get_uri(msg));
  static_cast<DevServer*>(self)->handle(msg, raw != nullptr ? raw : "/", query);
}

// A web page in the user's browser could point its requests here: the Host
// check stops DNS rebinding, the Origin check pages of other sites, and the
// token everything that has not read our own index.
bool DevServer::allowed_host(SoupServerMessage* msg) const {
  auto host = header(msg, "Host");
  std::string port = ":" + std::to_string(port_);
  if (host == "127.0.0.1" + port || host == "localhost" + port) return true;
  // A proxy in front (Vite's dev server) passes its own host on.
  for (const auto& extra : extra_origins_) {
    auto scheme_end = extra.find("://");
    if (scheme_end != std::string::npos && host == std::string_view(extra).substr(scheme_end + 3)) return true;
  }
  return false;
}

bool DevServer::allowed_origin(SoupServerMessage* msg) const {
  auto origin = header(msg, "Origin");
  if (origin.empty()) return true;  // not sent by a browser page, or a same-origin GET
  std::string port = ":" + std::to_string(port_);
  if (origin == "http://127.0.0.1" + port || origin == "http://localhost" + port) return true;
  for (const auto& extra : extra_origins_) {
    if (origin == extra) return true;
  }
  return false;
}

void DevServer::screen(SoupServerMessage* msg, std::string_view path, bool before_body) {
  auto refused = [&](unsigned status, std::string_view why) {
    g_object_set_data(G_OBJECT(msg), kIdleTimer, nullptr);
    if (before_body) return refuse_and_close(msg, status, why);
    refuse(msg, status, why);
  };
  if (!allowed_host(msg)) return refused(SOUP_STATUS_FORBIDDEN, "foreign host");
  if (!allowed_origin(msg)) return refused(SOUP_STATUS_FORBIDDEN, "foreign origin");
  std::string_view method = soup_server_message_get_method(msg);
  if (path.starts_with(web::kIpcPrefix) || path == "/test/picker") {
    if (method != "POST") return refused(SOUP_STATUS_METHOD_NOT_ALLOWED, "use POST");
    if (!web::same_token(header(msg, kTokenHeader), token_)) return refused(SOUP_STATUS_FORBIDDEN, "bad token");
  } else if (method != "GET" && method != "HEAD") {
    return refused(SOUP_STATUS_METHOD_NOT_ALLOWED, "use GET");
  }
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(msg);
  switch (soup_message_headers_get_encoding(headers)) {
    case SOUP_ENCODING_CHUNKED:
      // Its size is known only once read; browsers send a length anyway.
      return refused(SOUP_STATUS_LENGTH_REQUIRED, "a request body needs a Content-Length");
    case SOUP_ENCODING_CONTENT_LENGTH:
      if (static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers)) > web::kMaxCallBody) {
        return refused(SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, web::kBodyTooLarge);
      }
      break;
    default:
      break;
  }
}

void DevServer::handle(SoupServerMessage* msg, std::string_view path, GHashTable* query) {
  // The headers were screened before the body was read; a refusal there
  // means this handler does not run. Screen again all the same: it is cheap.
  screen(msg, path, /*before_body=*/false);
  if (soup_server_message_get_status(msg) != 0) return;
  if (path == "/test/picker") return serve_picker_push(msg);
  if (path.starts_with(web::kIpcPrefix)) return serve_ipc(msg, path.substr(web::kIpcPrefix.size()));
  if (path == "/asset") return serve_asset(msg, query);
  serve_ui(msg, path);
}

void DevServer::serve_ipc(SoupServerMessage* msg, std::string_view encoded_name) {
  auto name = web::call_name(encoded_name);
  if (!name) return refuse(msg, SOUP_STATUS_BAD_REQUEST, web::kMalformedName);

  if (*name == web::kFolderPickerCall) {
    auto args = web::call_args(request_body(msg));
    if (!args) return refuse(msg, SOUP_STATUS_BAD_REQUEST, args.error());
    // Tests queue the folder a user would pick; an empty queue is a cancel.
    Json answer = nullptr;
    if (!picker_answers_.empty()) {
      answer = std::move(picker_answers_.front());
      picker_answers_.pop_front();
    }
    return respond_json(msg, SOUP_STATUS_OK, answer);
  }

  soup_server_message_pause(msg);
  g_object_ref(msg);
  GMainContext* context = g_main_context_ref_thread_default();
  web::run_call(dispatcher_, *name, request_body(msg), [msg, context, gate = gate_](web::CallAnswer answer) {
    // Always queued, never run here: once the server's loop has ended,
    // g_main_context_invoke would run it on this worker thread instead.
    auto* pending = new PendingAnswer{msg, std::move(answer), gate};
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, deliver, pending, nullptr);
    g_source_attach(source, context);
    g_source_unref(source);
    g_main_context_unref(context);
  });
}

void DevServer::serve_picker_push(SoupServerMessage* msg) {
  Json value = Json::parse(request_body(msg), nullptr, /*allow_exceptions=*/false);
  if (!value.is_string() && !value.is_null()) return refuse(msg, SOUP_STATUS_BAD_REQUEST, "expected a path or null");
  picker_answers_.push_back(std::move(value));
  respond_json(msg, SOUP_STATUS_OK, nullptr);
}

void DevServer::serve_asset(SoupServerMessage* msg, GHashTable* query) {
  auto param = [&](const char* key) -> std::string_view {
    const char* value = query != nullptr ? static_cast<const char*>(g_hash_table_lookup(query, key)) : nullptr;
    return value != nullptr ? value : std::string_view();
  };
  // <img> cannot send headers, so the token comes in the query.
  if (!web::same_token(param("token"), token_)) return refuse(msg, SOUP_STATUS_FORBIDDEN, "bad token");
  auto answer = web::read_allowed_file(param("path"), platform::thumbnail_dir());
  respond(msg, static_cast<unsigned>(answer.status), answer.content_type, answer.body);
}

void DevServer::serve_ui(SoupServerMessage* msg, std::string_view path) {
  auto file = web::find_ui_file(web::embedded_ui_files(), path);
  if (!file) return respond(msg, SOUP_STATUS_NOT_FOUND, "text/plain; charset=utf-8", "Not Found");
  if (file->path == "/index.html") file->content = web::with_token_meta(file->content, token_);
  respond(msg, SOUP_STATUS_OK, file->content_type, file->content);
}

}  // namespace tidelark::devserver
