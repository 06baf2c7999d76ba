/*
 * Answers the page's requests on two custom URI schemes, one for the embedded interface and one
 * for cached thumbnails. Each request is parsed into an origin and a path, then turned into a
 * reply from memory or disk; command calls on the app scheme branch off to the bridge instead.
 * Every reply made here, and the bridge's too, leaves through one function that builds the WebKit
 * response.
 */
#include <libsoup/soup.h>

#include "lib/shell/shell.hpp"
#include "lib/web/link_policy.hpp"
#include "lib/web/ui_files.hpp"
#include "lib/web/window_requests.hpp"
#include "platform/paths.hpp"

namespace tidelark::shell {

void respond_to_request(WebKitURISchemeRequest* request, int status, std::string body, const std::string& content_type,
                        bool cross_origin) {
  // Measured before the move below, which may leave `body` empty.
  auto size = static_cast<gint64>(body.size());
  // The bytes are not copied: GBytes points into this string and deletes it when its last
  // reference goes, which may be after this function returns.
  auto* heap = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      heap->data(), heap->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, heap);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  // "text/plain; charset=utf-8" gives "text/plain" here; with no semicolon, find returns npos and
  // substr keeps the whole string.
  auto semicolon = content_type.find(';');
  webkit_uri_scheme_response_set_content_type(response, content_type.substr(0, semicolon).c_str());
  // fetch() only sees headers given here, Content-Type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  if (cross_origin) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(web::kAppOrigin).c_str());
  }
  // The response takes ownership of `headers`, so they are not freed below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

namespace {

void answer_with(WebKitURISchemeRequest* request, web::Reply reply) {
  respond_to_request(request, reply.status, std::move(reply.body), reply.content_type, reply.cross_origin);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
  auto target = web::request_target(webkit_uri_scheme_request_get_uri(request));
  if (target.origin == web::Origin::App && web::is_ipc_path(target.path)) return serve_ipc_request(request);
  // A foreign origin's path is dropped, so it can't select an embedded file.
  if (target.origin != web::Origin::App) target = {};
  answer_with(request, web::serve_file(target, web::embedded_ui_files(), {}));
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer) {
  auto target = web::request_target(webkit_uri_scheme_request_get_uri(request));
  // Marked cross-origin so that the page's fetch() can read the 404 rather than fail outright.
  if (target.origin != web::Origin::Asset)
    return answer_with(request, {404, "Not Found", "text/plain; charset=utf-8", true});
  answer_with(request, web::serve_file(target, {}, platform::thumbnail_dir()));
}

}  // namespace

void register_schemes(WebKitWebContext* context) {
  const std::string app(web::kAppScheme);
  const std::string asset(web::kAssetScheme);
  webkit_web_context_register_uri_scheme(context, app.c_str(), on_app_request, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, asset.c_str(), on_asset_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const std::string& scheme : {app, asset}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
}

}  // namespace tidelark::shell
