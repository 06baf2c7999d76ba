#pragma once

// The window: one GTK window with one WebKit view showing the embedded
// interface, the command bridge and the shell's own operations.

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.hpp"

namespace tidelark::shell {

struct Options {
  bool automation = false;  // driven by WebKitWebDriver (--automation)
};

// Reads our own arguments after GTK has taken its own.
Options parse_options(int argc, char** argv);

// Builds the window, runs until it closes or an exit is requested, and
// returns the exit code.
int run(int argc, char** argv);

// tidelark:// (the embedded files) and tidelark-asset:// (the thumbnail
// cache), both secure and CORS-enabled.
void register_schemes(WebKitWebContext* context);

// Sends one answer to a request of our schemes; `content_type` is the whole
// Content-Type header.
void respond_to_request(WebKitURISchemeRequest* request, int status, std::string body, const std::string& content_type,
                        bool cross_origin = false);

// The page's commands: a POST of the arguments' JSON to tidelark://app/ipc/NAME
// (NAME percent-encoded), answered with the result's JSON (200) or the error's
// text as a JSON string (4xx), as the dev server does. Connected to `view`'s
// page only; `dispatcher` and `view` must outlive the main loop.
void connect_bridge(WebKitWebView* view, GtkWindow* parent, Dispatcher& dispatcher);
bool is_ipc_path(std::string_view path);
void serve_ipc_request(WebKitURISchemeRequest* request);

// Drops the answers that arrive from now on; called once the main loop has
// ended, before the command threads are joined.
void close_bridge();

// Routes links that leave the application to the system's handlers and
// refuses every other navigation away from the page.
void connect_link_opener(WebKitWebView* view);

// Hands the paths of files and folders dropped onto the view to the page
// (window.__tidelarkDrop).
void connect_drop(WebKitWebView* view);

// Opens the native folder chooser; `done` gets the chosen path or nullopt.
void pick_folder(GtkWindow* parent, const std::string& title, const std::string& start_folder,
                 std::function<void(std::optional<std::string>)> done);

}  // namespace tidelark::shell
