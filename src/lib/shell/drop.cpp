// Folders and files dropped onto the window. WebKit shows a page only that
// files were dropped, never their paths, so the shell reads the uri-list of
// the drop itself and hands the paths to the page, which opens the folder.

#include <string>
#include <vector>

#include "lib/shell/shell.hpp"
#include "lib/web/window_requests.hpp"

namespace tidelark::shell {
namespace {

struct DropState {
  GdkDragContext* context = nullptr;  // the drag the paths belong to (compared, never used)
  std::vector<std::string> paths;
  bool pending = false;  // dropped before its data arrived
};

DropState g_drop;

void hand_to_page(WebKitWebView* view, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  const std::string script = web::page_open_script(paths);
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void on_data(WebKitWebView* view, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, guint, gpointer) {
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return;
  std::vector<std::string> paths;
  for (gchar** uri = uris; *uri != nullptr; ++uri) {
    // Only local files: a remote URI has no folder to open here.
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  g_drop.context = context;
  g_drop.paths = std::move(paths);
  if (g_drop.pending) {
    g_drop.pending = false;
    hand_to_page(view, g_drop.paths);
  }
}

gboolean on_drop(WebKitWebView* view, GdkDragContext* context, gint, gint, guint, gpointer) {
  if (g_drop.context == context && !g_drop.paths.empty()) {
    hand_to_page(view, g_drop.paths);
  } else {
    g_drop.context = context;
    g_drop.paths.clear();
    g_drop.pending = true;
  }
  // WebKit goes on with its own drop (the page sees its drop event).
  return FALSE;
}

}  // namespace

void connect_drop(WebKitWebView* view) {
  g_signal_connect_after(view, "drag-data-received", G_CALLBACK(on_data), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), nullptr);
}

}  // namespace tidelark::shell
