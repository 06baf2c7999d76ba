#pragma once

// How the program's window answers its page, whichever webview asks (WebKit
// on Linux, WebView2 on Windows): which of our two origins a URL belongs to,
// the checks a command call passes, the files each origin serves, the
// options of the folder picker and the hand-over of dropped paths. Each
// system's shell keeps only its webview's transport.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/json_read.hpp"
#include "lib/web/call_protocol.hpp"
#include "lib/web/ui_files.hpp"

namespace tidelark::web {

// The page's files (and its command door) and the thumbnail cache.
inline constexpr std::string_view kAppScheme = "tidelark";
inline constexpr std::string_view kAssetScheme = "tidelark-asset";
inline constexpr std::string_view kStartPage = "tidelark://app/index.html";

enum class Origin { App, Asset, Other };

struct RequestTarget {
  Origin origin = Origin::Other;
  std::string path;  // still percent-encoded; no query, no fragment
};

// tidelark://app/... and tidelark-asset://localhost/... (scheme and host in
// any letter case); anything else is Origin::Other.
RequestTarget request_target(std::string_view url);

bool is_ipc_path(std::string_view path);

struct Reply {
  int status = 404;
  std::string body;
  std::string content_type;
  bool cross_origin = false;  // answered with Access-Control-Allow-Origin: the app's origin
};

// A request that is not a command call: a page file from `files`, a file of
// the thumbnail cache `asset_root`, or not found.
Reply serve_file(const RequestTarget& target, std::span<const EmbeddedFile> files,
                 const std::filesystem::path& asset_root);

struct CallRequest {
  std::string_view page_uri;  // what the view shows now
  bool from_our_view = true;  // the request comes from the program's own view
  std::string_view method;
  std::string_view path;  // encoded, starting with kIpcPrefix
};

// The command's name, or the refusal the call gets: only our own page may
// run commands, only by POST, with a well-formed name.
std::expected<std::string, CallAnswer> accept_call(const CallRequest& request);

struct FolderPickRequest {
  std::string title;
  std::string start_folder;  // empty: the system's choice
};

// The picker call's arguments {options: {directory: true, multiple: false,
// title?, defaultPath?}}; the error when they ask for more than one folder.
std::expected<FolderPickRequest, std::string> folder_pick_request(const json::Json& args);

// A script that hands `paths` to the page (window.__tidelarkDrop), waiting a
// few seconds for a page that is still starting.
std::string page_open_script(const std::vector<std::string>& paths);

// The start size: the wanted one, cut to 9/10 of the work area (room for the
// title bar and borders) where an area is known (width or height > 0).
struct Size {
  int width = 0;
  int height = 0;
};
Size start_size(Size wanted, Size work_area);

}  // namespace tidelark::web
