/*
 * Sorts a page's request by origin and decides its reply. request_target splits the URL, and
 * serve_file uses the result to choose between the embedded files and the thumbnail folder.
 * Command calls go through accept_call instead, which yields a name to run or a ready refusal. The
 * remaining functions read the folder picker's options, build the script that delivers paths, and
 * size the window.
 */
#include "lib/web/window_requests.hpp"

#include <algorithm>
#include <cctype>

#include "lib/web/cached_file.hpp"
#include "lib/web/link_policy.hpp"

namespace tidelark::web {
namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
  // std::tolower is undefined for negative values, hence the casts to unsigned char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

Reply not_found(bool cross_origin) { return {404, "Not Found", "text/plain; charset=utf-8", cross_origin}; }

}  // namespace

RequestTarget request_target(std::string_view url) {
  auto colon = url.find("://");
  if (colon == std::string_view::npos) return {};
  auto scheme = url.substr(0, colon);
  auto rest = url.substr(colon + 3);
  auto path_start = rest.find_first_of("/?#");
  auto host = rest.substr(0, path_start);
  std::string_view path = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty()) path = "/";
  Origin origin = Origin::Other;
  if (same_ignoring_case(scheme, kAppScheme) && same_ignoring_case(host, "app")) origin = Origin::App;
  if (same_ignoring_case(scheme, kAssetScheme) && same_ignoring_case(host, "localhost")) origin = Origin::Asset;
  if (origin == Origin::Other) return {};
  return {origin, std::string(path)};
}

bool is_ipc_path(std::string_view path) { return path.starts_with(kIpcPrefix); }

Reply serve_file(const RequestTarget& target, std::span<const EmbeddedFile> files,
                 const std::filesystem::path& asset_root) {
  switch (target.origin) {
    case Origin::App: {
      // Command paths get 404 here before any table lookup.
      if (is_ipc_path(target.path)) return not_found(false);
      auto file = find_ui_file(files, target.path);
      if (!file) return not_found(false);
      return {200, std::move(file->content), std::move(file->content_type), false};
    }
    case Origin::Asset: {
      // The path is passed on still encoded, as read_allowed_url_path does the decoding; decoding
      // here as well would turn "%2541" into "A" instead of "%41".
      auto answer = read_allowed_url_path(target.path, asset_root);
      return {answer.status, std::move(answer.body), std::move(answer.content_type), true};
    }
    case Origin::Other:
      break;
  }
  return not_found(false);
}

std::expected<std::string, CallAnswer> accept_call(const CallRequest& request) {
  // Checked first, so a foreign page gets 403 whatever its method or path.
  if (!request.from_our_view || !is_app_page(request.page_uri)) {
    return std::unexpected(refusal(403, "commands are only available to the application page"));
  }
  if (request.method != "POST") return std::unexpected(refusal(405, "use POST"));
  // Must come before the substr below, which throws when the path is shorter than the prefix.
  if (!is_ipc_path(request.path)) return std::unexpected(refusal(400, kMalformedName));
  auto name = call_name(request.path.substr(kIpcPrefix.size()));
  if (!name) return std::unexpected(refusal(400, kMalformedName));
  return std::move(*name);
}

std::expected<FolderPickRequest, std::string> folder_pick_request(const json::Json& args) {
  const json::Json* options = nullptr;
  if (args.is_object() && args.contains("options") && args["options"].is_object()) options = &args["options"];
  // A missing or non-boolean option counts as false, so "directory" has to be given as true while
  // "multiple" may be left out.
  auto flag = [&](const char* key) {
    return options != nullptr && options->contains(key) && (*options)[key].is_boolean() && (*options)[key].get<bool>();
  };
  if (!flag("directory") || flag("multiple")) return std::unexpected(std::string("the dialog only picks one folder"));
  auto text = [&](const char* key, const char* fallback) {
    if (options != nullptr && options->contains(key) && (*options)[key].is_string()) {
      return (*options)[key].get<std::string>();
    }
    return std::string(fallback);
  };
  return FolderPickRequest{text("title", "选择文件夹"), text("defaultPath", "")};
}

// The script tries at once, then up to 100 more times at 100 ms intervals, about ten seconds;
// after that the paths are dropped without an error. The JSON array is placed in the script as the
// argument `p`.
std::string page_open_script(const std::vector<std::string>& paths) {
  // The page sets its receiver once its main view is up; a second start's
  // folder can arrive before that.
  return "(function(p,n){var f=function(){if(window.__tidelarkDrop){window.__tidelarkDrop(p);}"
         "else if(n-->0){setTimeout(f,100);}};f();})(" +
         json::dump(json::Json(paths)) + ",100);";
}

// Each side is limited on its own: 1400x600 wanted on a 1280x720 area gives 1152x600. Multiplying
// before dividing matters, as 9 / 10 alone is 0 in integers.
Size start_size(Size wanted, Size work_area) {
  Size size = wanted;
  if (work_area.width > 0) size.width = std::min(size.width, work_area.width * 9 / 10);
  if (work_area.height > 0) size.height = std::min(size.height, work_area.height * 9 / 10);
  return size;
}

}  // namespace tidelark::web
