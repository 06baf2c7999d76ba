#include "lib/shell/shell.hpp"
#include "lib/web/link_policy.hpp"
#include "platform/uri_launcher.hpp"

namespace tidelark::shell {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  guint modifiers = webkit_navigation_action_get_modifiers(action);
  web::LinkClick click{
      .uri = uri != nullptr ? uri : "",
      .button = webkit_navigation_action_get_mouse_button(action),
      .ctrl = (modifiers & GDK_CONTROL_MASK) != 0,
      .shift = (modifiers & GDK_SHIFT_MASK) != 0,
      .alt = (modifiers & GDK_MOD1_MASK) != 0,
      .meta = (modifiers & (GDK_META_MASK | GDK_SUPER_MASK)) != 0,
      .new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
  };
  if (web::opens_externally(click)) {
    webkit_policy_decision_ignore(decision);
    // No handler is not worth a dialog; the click just does nothing.
    [[maybe_unused]] const auto launched = platform::launch_default_for_uri(std::string(click.uri));
    return TRUE;
  }
  if (click.new_window || !web::is_app_page(click.uri)) {
    // One window, which never leaves its own page: a drop that WebKit would
    // follow, a link or a script must not replace the interface.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// A null result means no new view, so a creation request that reaches this signal opens nothing.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void connect_link_opener(WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace tidelark::shell
