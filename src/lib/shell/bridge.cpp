#include <memory>
#include <optional>

#include "lib/shell/shell.hpp"
#include "lib/web/ipc_call.hpp"
#include "lib/web/link_policy.hpp"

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

// options: {directory: true, multiple: false, title?, defaultPath?}.
std::optional<std::string> open_folder_picker(const Json& args, Call* call) {
  const Json* options = nullptr;
  if (args.is_object() && args.contains("options") && args["options"].is_object()) options = &args["options"];
  auto flag = [&](const char* key) {
    return options != nullptr && options->contains(key) && (*options)[key].is_boolean() && (*options)[key].get<bool>();
  };
  if (!flag("directory") || flag("multiple")) return "the dialog only picks one folder";
  auto text = [&](const char* key, const char* fallback) {
    if (options != nullptr && options->contains(key) && (*options)[key].is_string()) {
      return (*options)[key].get<std::string>();
    }
    return std::string(fallback);
  };
  pick_folder(g_state->parent, text("title", "选择文件夹"), text("defaultPath", ""),
              [call](std::optional<std::string> path) {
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
  // Only our own page may run commands: a page the view was led to must not.
  const char* page = webkit_web_view_get_uri(g_state->view);
  if (webkit_uri_scheme_request_get_web_view(request) != g_state->view || page == nullptr || !web::is_app_page(page)) {
    return refuse(request, 403, "commands are only available to the application page");
  }
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method == nullptr || std::string_view(method) != "POST") return refuse(request, 405, "use POST");
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  auto name = web::call_name(path.substr(web::kIpcPrefix.size()));
  if (!name) return refuse(request, 400, web::kMalformedName);

  auto* call = new Call(request, std::move(*name));
  call->stream = webkit_uri_scheme_request_get_http_body(request);
  if (call->stream == nullptr) return run_call(call);
  read_body(call);
}

bool is_ipc_path(std::string_view path) { return path.starts_with(web::kIpcPrefix); }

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
