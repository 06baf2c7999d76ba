// The start-up floor the window is measured against: a bare GTK 3 window
// with a WebKitGTK view, of the same size and title as Tidelark's, that
// loads a trivial page. Nothing else: no schemes, no bridge, no settings.
//   bench_shell_floor
// bench_shell_startup times it like the program itself.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><body style=\"margin:0;background:#fff;font:14px sans-serif\">"
    "<div style=\"background:#1e293b;color:#fff;padding:12px\">Tidelark</div>"
    "<p style=\"padding:12px;color:#0f766e\">Open a folder to begin.</p></body></html>";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  GtkWidget* view = webkit_web_view_new_with_context(context);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Tidelark v0.2.2");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
