#include "lib/devserver/dev_server.hpp"

#include "lib/web/cached_file.hpp"
#include "lib/web/ipc_token.hpp"
#include "lib/web/ui_files.hpp"
#include "lib/web/url_decode.hpp"
#include "platform/paths.hpp"

namespace tidelark::devserver {
namespace {

constexpr std::string_view kFolderPicker = "plugin:dialog|open";
constexpr const char* kTokenHeader = "X-Tidelark-Token";
constexpr const char* kJson = "application/json; charset=utf-8";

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

void refuse(SoupServerMessage* msg, unsigned status, const std::string& why) { respond_json(msg, status, Json(why)); }

std::string request_body(SoupServerMessage* msg) {
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  GBytes* bytes = soup_message_body_flatten(body);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

std::string_view header(SoupServerMessage* msg, const char* name) {
  const char* value = soup_message_headers_get_one(soup_server_message_get_request_headers(msg), name);
  return value != nullptr ? value : std::string_view();
}

// An answer computed on a worker thread, handed back to the server's thread.
struct PendingAnswer {
  SoupServerMessage* msg;
  CommandResult result;
};

}  // namespace

DevServer::DevServer(Dispatcher& dispatcher, std::vector<std::string> extra_origins)
    : dispatcher_(dispatcher), extra_origins_(std::move(extra_origins)), token_(web::make_token()) {
  server_ = soup_server_new("server-header", "tidelark-devserver", nullptr);
  soup_server_add_handler(server_, nullptr, &DevServer::on_request, this, nullptr);
}

DevServer::~DevServer() {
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

void DevServer::handle(SoupServerMessage* msg, std::string_view path, GHashTable* query) {
  if (!allowed_host(msg)) return refuse(msg, SOUP_STATUS_FORBIDDEN, "foreign host");
  if (!allowed_origin(msg)) return refuse(msg, SOUP_STATUS_FORBIDDEN, "foreign origin");
  std::string_view method = soup_server_message_get_method(msg);
  bool post = method == "POST";
  bool get = method == "GET" || method == "HEAD";

  if (path.starts_with("/ipc/") || path == "/test/picker") {
    if (!post) return refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "use POST");
    if (!web::same_token(header(msg, kTokenHeader), token_)) return refuse(msg, SOUP_STATUS_FORBIDDEN, "bad token");
    if (path == "/test/picker") return serve_picker_push(msg);
    return serve_ipc(msg, path.substr(5));
  }
  if (!get) return refuse(msg, SOUP_STATUS_METHOD_NOT_ALLOWED, "use GET");
  if (path == "/asset") return serve_asset(msg, query);
  serve_ui(msg, path);
}

void DevServer::serve_ipc(SoupServerMessage* msg, std::string_view encoded_name) {
  auto name = web::percent_decode(encoded_name);
  if (!name) return refuse(msg, SOUP_STATUS_BAD_REQUEST, "malformed command name");
  std::string body = request_body(msg);
  Json args = body.empty() ? Json::object() : Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) return refuse(msg, SOUP_STATUS_BAD_REQUEST, "the arguments are not valid JSON");

  if (*name == kFolderPicker) {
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
  dispatcher_.call(*name, std::move(args), [msg, context](CommandResult result) {
    auto* pending = new PendingAnswer{msg, std::move(result)};
    g_main_context_invoke(
        context,
        [](gpointer data) -> gboolean {
          std::unique_ptr<PendingAnswer> answer(static_cast<PendingAnswer*>(data));
          if (answer->result) {
            respond_json(answer->msg, SOUP_STATUS_OK, *answer->result);
          } else {
            respond_json(answer->msg, SOUP_STATUS_BAD_REQUEST, Json(answer->result.error()));
          }
          soup_server_message_unpause(answer->msg);
          g_object_unref(answer->msg);
          return G_SOURCE_REMOVE;
        },
        pending);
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
