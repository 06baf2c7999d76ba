#include <optional>

#include "lib/shell/shell.hpp"
#include "lib/web/link_policy.hpp"

namespace tidelark::shell {
namespace {

constexpr std::string_view kFolderPicker = "plugin:dialog|open";

struct BridgeState {
  WebKitWebView* view;
  GtkWindow* parent;
  Dispatcher* dispatcher;
};

// A reply waiting for its answer; the answer is turned into a JS value on the
// main thread, where the JS context lives.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  CommandResult result;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
};

// Cleared on the main thread once its loop has ended: the page is going.
bool g_replies_open = true;

gboolean deliver(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  if (!g_replies_open) {
    delete pending;
    return G_SOURCE_REMOVE;
  }
  if (pending->result) {
    std::string text = json::dump(*pending->result);
    JSCValue* value = jsc_value_new_from_json(pending->context, text.c_str());
    webkit_script_message_reply_return_value(pending->reply, value);
    g_object_unref(value);
  } else {
    webkit_script_message_reply_return_error_message(pending->reply, pending->result.error().c_str());
  }
  delete pending;
  return G_SOURCE_REMOVE;
}

// Runs on any thread. Always queued for the main loop: g_main_context_invoke
// would run it right here, WebKit calls and all, once that loop has ended.
void answer(PendingReply* pending, CommandResult result) {
  pending->result = std::move(result);
  g_idle_add_full(G_PRIORITY_DEFAULT, deliver, pending, nullptr);
}

// options: {directory: true, multiple: false, title?, defaultPath?}.
std::optional<std::string> open_folder_picker(BridgeState& state, const Json& args, PendingReply* pending) {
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
  pick_folder(state.parent, text("title", "选择文件夹"), text("defaultPath", ""),
              [pending](std::optional<std::string> path) {
                if (path && !g_utf8_validate(path->data(), static_cast<gssize>(path->size()), nullptr)) {
                  answer(pending, std::unexpected(std::string("the folder's name is not valid UTF-8")));
                } else {
                  answer(pending, path ? Json(*path) : Json(nullptr));
                }
              });
  return std::nullopt;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto& state = *static_cast<BridgeState*>(data);
  // Only our own page may run commands: a page the view was led to must not.
  const char* page = webkit_web_view_get_uri(state.view);
  if (page == nullptr || !web::is_app_page(page)) {
    webkit_script_message_reply_return_error_message(reply, "commands are only available to the application page");
    return TRUE;
  }
  // Made from a JavaScript object, this text cannot hold a key twice.
  gchar* text = jsc_value_to_json(message, 0);
  Json call = Json::parse(text != nullptr ? text : "", nullptr, /*allow_exceptions=*/false);
  g_free(text);
  if (!call.is_object() || !call.contains("cmd") || !call["cmd"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "invalid ipc message: expected {cmd, args}");
    return TRUE;
  }
  std::string name = call["cmd"].get<std::string>();
  Json args = call.contains("args") && !call["args"].is_null() ? call["args"] : Json::object();

  auto* pending = new PendingReply(reply, jsc_value_get_context(message));
  if (name == kFolderPicker) {
    if (auto error = open_folder_picker(state, args, pending)) answer(pending, std::unexpected(*error));
    return TRUE;
  }
  state.dispatcher->call(name, std::move(args),
                         [pending](CommandResult result) { answer(pending, std::move(result)); });
  return TRUE;
}

}  // namespace

void close_bridge() { g_replies_open = false; }

void connect_bridge(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* parent, Dispatcher& dispatcher) {
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "ipc", nullptr);
  auto* state = new BridgeState{view, parent, &dispatcher};
  g_signal_connect_data(
      manager, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), state,
      [](gpointer data, GClosure*) { delete static_cast<BridgeState*>(data); }, static_cast<GConnectFlags>(0));
}

}  // namespace tidelark::shell
