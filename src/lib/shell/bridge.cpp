#include <memory>
#include <optional>

#include "lib/shell/shell.hpp"
#include "lib/web/ipc_call.hpp"
#include "lib/web/window_requests.hpp"

namespace tidelark::shell {
namespace {

constexpr gsize kReadChunk = gsize{256} * 1024;
constexpr const char* kJson = web::kAnswerContentType;

struct BridgeState {
  WebKitWebView* view;
  GtkWindow* parent;
  Dispatcher* dispatcher;
};

// Set up and used on the main thread only.
BridgeState* g_state = nullptr;
// Cleared on the main thread once its loop has ended: the page is going.
bool g_replies_open = true;

// One call from the page: its request, held until the answer is sent.
struct Call {
  WebKitURISchemeRequest* request;
  std::string name;
  std::string body;
  GInputStream* stream = nullptr;
  // Filled off the main thread: the status and the JSON text of the answer.
  web::CallAnswer answer;

  Call(WebKitURISchemeRequest* r, std::string n)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))), name(std::move(n)) {}
  ~Call() {
    if (stream != nullptr) g_object_unref(stream);
    g_object_unref(request);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
};

void refuse(WebKitURISchemeRequest* request, int status, std::string_view why) {
  auto refused = web::refusal(status, why);
  respond_to_request(request, refused.status, std::move(refused.body), kJson);
}

gboolean deliver(gpointer data) {
  std::unique_ptr<Call> call(static_cast<Call*>(data));
  if (g_replies_open) respond_to_request(call->request, call->answer.status, std::move(call->answer.body), kJson);
  return G_SOURCE_REMOVE;
}

// Runs on any thread; the answer is made into text here, so a large one
// costs the main thread nothing. Always queued for the main loop:
// g_main_context_invoke would run it right here, WebKit calls and all, once
// that loop has ended.
void answer(Call* call, web::CallAnswer made) {
  call->answer = std::move(made);
  g_idle_add_full(G_PRIORITY_DEFAULT, deliver, call, nullptr);
}

void answer(Call* call, const CommandResult& result) { answer(call, web::call_answer(result)); }

std::optional<std::string> open_folder_picker(const Json& args, Call* call) {
  auto wanted = web::folder_pick_request(args);
  if (!wanted) return wanted.error();
  pick_folder(g_state->parent, wanted->title, wanted->start_folder, [call](std::optional<std::string> path) {
    if (path && !g_utf8_validate(path->data(), static_cast<gssize>(path->size()), nullptr)) {
      answer(call, std::unexpected(std::string("the folder's name is not valid UTF-8")));
    } else {
      answer(call, path ? Json(*path) : Json(nullptr));
    }
  });
  return std::nullopt;
}

void run_call(Call* call) {
  if (call->name == web::kFolderPickerCall) {
    // The picker is the window's own: its few bytes of options are read here.
    auto parsed = web::call_args(call->body);
    call->body = std::string();
    if (!parsed) return answer(call, std::unexpected(std::move(parsed.error())));
    if (auto error = open_folder_picker(parsed->object, call)) answer(call, std::unexpected(*error));
    return;
  }
  // A command's arguments are parsed on the thread that runs it: a large
  // batch must not freeze the window.
  web::run_call(*g_state->dispatcher, call->name, std::move(call->body),
                [call](web::CallAnswer made) { answer(call, std::move(made)); });
}

void read_body(Call* call);

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  auto* call = static_cast<Call*>(data);
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (bytes == nullptr) {
    g_error_free(error);
    if (g_replies_open) refuse(call->request, 400, "the request body could not be read");
    delete call;
    return;
  }
  gsize size = 0;
  const auto* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  if (size > 0) call->body.append(chunk, size);
  g_bytes_unref(bytes);
  if (!g_replies_open) {
    delete call;
  } else if (call->body.size() > web::kMaxCallBody) {
    refuse(call->request, 413, web::kBodyTooLarge);
    delete call;
  } else if (size == 0) {
    run_call(call);
  } else {
    read_body(call);
  }
}

void read_body(Call* call) {
  g_input_stream_read_bytes_async(call->stream, kReadChunk, G_PRIORITY_DEFAULT, nullptr, on_body_read, call);
}

}  // namespace

void serve_ipc_request(WebKitURISchemeRequest* request) {
  if (g_state == nullptr) return refuse(request, 503, "the bridge is not ready");
  const char* page = webkit_web_view_get_uri(g_state->view);
  auto name = web::accept_call({.page_uri = page != nullptr ? page : "",
                                .from_our_view = webkit_uri_scheme_request_get_web_view(request) == g_state->view,
                                .method = webkit_uri_scheme_request_get_http_method(request) != nullptr
                                              ? webkit_uri_scheme_request_get_http_method(request)
                                              : "",
                                .path = webkit_uri_scheme_request_get_path(request)});
  if (!name) return respond_to_request(request, name.error().status, std::move(name.error().body), kJson);

  auto* call = new Call(request, std::move(*name));
  call->stream = webkit_uri_scheme_request_get_http_body(request);
  if (call->stream == nullptr) return run_call(call);
  read_body(call);
}

void close_bridge() {
  g_replies_open = false;
  delete g_state;
  g_state = nullptr;
}

void connect_bridge(WebKitWebView* view, GtkWindow* parent, Dispatcher& dispatcher) {
  delete g_state;
  g_state = new BridgeState{view, parent, &dispatcher};
  g_replies_open = true;
}

}  // namespace tidelark::shell
