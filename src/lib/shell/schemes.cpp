/*
 * Answers the view's requests for two custom schemes, one for the embedded interface and its
 * commands, the other for thumbnail files. Each handler checks the host first, then finds the
 * content and sends it through one shared response function. Command calls branch off to the
 * bridge, which replies through that same function, possibly later.
 */
#include <libsoup/soup.h>

#include "lib/shell/shell.hpp"
#include "lib/web/cached_file.hpp"
#include "lib/web/link_policy.hpp"
#include "lib/web/ui_files.hpp"
#include "platform/paths.hpp"

namespace tidelark::shell {

void respond_to_request(WebKitURISchemeRequest* request, int status, std::string body, const std::string& content_type,
                        bool cross_origin) {
  // Read before the move below, which leaves body unspecified.
  auto size = static_cast<gint64>(body.size());
  auto* heap = new std::string(std::move(body));
  // The bytes borrow the heap string's buffer without copying it; the string is deleted with the
  // last reference, which can be after this function returns.
  GBytes* bytes = g_bytes_new_with_free_func(
      heap->data(), heap->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, heap);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  // "text/plain; charset=utf-8" is cut to "text/plain"; with no semicolon, npos keeps the whole
  // text.
  auto semicolon = content_type.find(';');
  webkit_uri_scheme_response_set_content_type(response, content_type.substr(0, semicolon).c_str());
  // fetch() only sees headers given here, Content-Type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  if (cross_origin) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(web::kAppOrigin).c_str());
  }
  // Takes ownership of the headers, so they are not released below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only our own references go here; the response holds the stream, and the stream holds the
  // bytes.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

namespace {

constexpr const char* kAppScheme = "tidelark";
constexpr const char* kAssetScheme = "tidelark-asset";

bool host_is(WebKitURISchemeRequest* request, const char* host) {
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return false;
  const char* actual = g_uri_get_host(uri);
  // Hosts compare without regard to case; actual points into uri, so the result is taken before
  // the unref.
  bool same = actual != nullptr && g_ascii_strcasecmp(actual, host) == 0;
  g_uri_unref(uri);
  return same;
}

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
  std::optional<web::UiFile> file;
  if (host_is(request, "app")) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    // Commands are tested before the file lookup; a wrong host leaves file empty and ends in the
    // 404 below.
    if (is_ipc_path(path)) return serve_ipc_request(request);
    file = web::find_ui_file(web::embedded_ui_files(), path);
  }
  if (!file) {
    respond_to_request(request, 404, "Not Found", "text/plain; charset=utf-8", false);
    return;
  }
  respond_to_request(request, 200, std::move(file->content), file->content_type, false);
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer) {
  if (!host_is(request, "localhost")) {
    // Marked cross-origin like the successful answer, so the application page can read the status
    // of a failure too.
    respond_to_request(request, 404, "Not Found", "text/plain; charset=utf-8", true);
    return;
  }
  // The path is still percent-encoded here.
  auto answer = web::read_allowed_url_path(webkit_uri_scheme_request_get_path(request), platform::thumbnail_dir());
  respond_to_request(request, answer.status, std::move(answer.body), answer.content_type, true);
}

}  // namespace

void register_schemes(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_app_request, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, kAssetScheme, on_asset_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {kAppScheme, kAssetScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
}

}  // namespace tidelark::shell
