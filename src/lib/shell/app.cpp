#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "commands/app_info.hpp"
#include "core/batch.hpp"
#include "lib/shell/shell.hpp"
#include "lib/web/ui_files.hpp"
#include "lib/web/window_requests.hpp"
#include "platform/gpu.hpp"

namespace tidelark::shell {
namespace {

struct ExitState {
  GMainLoop* loop = nullptr;
  int code = 0;
};

ExitState g_exit;

void quit_with(int code) {
  g_exit.code = code;
  if (g_exit.loop != nullptr) g_main_loop_quit(g_exit.loop);
}

// May be called from any thread (install_update asks from its own).
void request_exit(int code) {
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        quit_with(GPOINTER_TO_INT(data));
        return G_SOURCE_REMOVE;
      },
      GINT_TO_POINTER(code));
}

// The application icon is the interface's logo, so the two never disagree.
GdkPixbuf* load_app_icon() {
  auto logo = web::find_ui_file(web::embedded_ui_files(), "/logo.png");
  if (!logo) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* icon = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(logo->content.data()), logo->content.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    icon = gdk_pixbuf_loader_get_pixbuf(loader);
    if (icon != nullptr) g_object_ref(icon);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
  return icon;
}

// Runs once before any command can be answered; never fails the start.
std::unique_ptr<ConfigManager> setup(GtkWindow* window) {
  // Batches a crash left half done are settled before the page can ask
  // anything; the page shows the report.
  core::remember_startup_report(core::recover_batches());
  auto config = ConfigManager::create();
  if (GdkPixbuf* icon = load_app_icon(); icon != nullptr) {
    gtk_window_set_default_icon(icon);
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
  std::string title = std::string(app_info::kProductName) + " v" + std::string(app_info::kVersion);
  gtk_window_set_title(window, title.c_str());
  return config;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(app_info::kProductName).c_str());
  webkit_application_info_set_version(info, TIDELARK_VERSION_MAJOR, TIDELARK_VERSION_MINOR, TIDELARK_VERSION_PATCH);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) { return WEBKIT_WEB_VIEW(data); }), view);
}

// 800 x 600 in logical pixels (GTK scales them by GDK_SCALE), but never more
// than the screen's work area holds, so a scaled window still fits.
void set_initial_size(GtkWindow* window) {
  web::Size area;
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
  if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor != nullptr) {
    GdkRectangle rect{};
    gdk_monitor_get_workarea(monitor, &rect);
    area = {rect.width, rect.height};
  }
  const web::Size size = web::start_size({800, 600}, area);
  gtk_window_set_default_size(window, size.width, size.height);
}

}  // namespace

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) options.automation = true;
  }
  return options;
}

int run(int argc, char** argv) {
  // Without a GPU, WebKit's DMABUF renderer paints later and takes more
  // memory than its shared-memory one (see bench/shell); a user's own
  // setting wins.
  if (!platform::has_gpu_render_node()) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  // The page's engine in its small-heap mode collects sooner and grows its
  // heap more slowly: with 100,000 files listed the page process keeps about
  // 35 MiB less, at no cost in frames (see bench/ui/window.mts). The web
  // process reads it from the environment it inherits; a user's own wins.
  g_setenv("JSC_forceMiniVMMode", "1", FALSE);
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("tidelark: cannot open the display\n", stderr);
    return 1;
  }
  Options options = parse_options(argc, argv);
  g_set_prgname(std::string(app_info::kIdentifier).c_str());
  g_set_application_name(std::string(app_info::kProductName).c_str());

  // Nothing of WebKit's own is kept between runs: the settings live in
  // config.json, and the page has no storage of its own.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  register_schemes(context);
  if (options.automation) webkit_web_context_set_automation_allowed(context, TRUE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "is-controlled-by-automation",
                                            options.automation, nullptr));
  if (options.automation) g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), view);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), std::string(app_info::kProductName).c_str());
  set_initial_size(GTK_WINDOW(window));
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));

  g_exit.loop = g_main_loop_new(nullptr, FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { quit_with(g_exit.code); }), nullptr);
  // window.close() from the page, or WebDriver ending its session.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer) { quit_with(0); }), nullptr);

  std::unique_ptr<ConfigManager> config = setup(GTK_WINDOW(window));
  AppContext app{*config, request_exit};
  CommandTable table = make_command_table();
  int code = 0;
  {
    Dispatcher dispatcher(table, app);
    connect_bridge(view, GTK_WINDOW(window), dispatcher);
    connect_link_opener(view);
    connect_drop(view);
    webkit_web_view_load_uri(view, std::string(web::kStartPage).c_str());
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));

    g_main_loop_run(g_exit.loop);
    close_bridge();
    code = g_exit.code;
    // The window goes at once; a command still running (a rename batch)
    // finishes before the dispatcher lets the process end.
    if (window != nullptr) gtk_widget_destroy(window);
  }
  g_object_unref(context);
  g_main_loop_unref(g_exit.loop);
  g_exit.loop = nullptr;
  return code;
}

}  // namespace tidelark::shell
