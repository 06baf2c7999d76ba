#include "lib/web/cached_file.hpp"

#include <system_error>

#include "lib/web/mime.hpp"
#include "lib/web/url_decode.hpp"
#include "platform/path_text.hpp"
#include "platform/read_only_file.hpp"
#include "platform/url_path.hpp"

namespace tidelark::web {
namespace {

namespace fs = std::filesystem;

// Cached thumbnails are tens of KiB.
constexpr std::uint64_t kServedFileLimit = std::uint64_t{16} * 1024 * 1024;

FileAnswer refuse(int status) { return {status, status == 403 ? "Forbidden" : "Not Found", "text/plain"}; }

bool has_dot_segment(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    auto segment = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment == "." || segment == "..") return true;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return false;
}

// True when `inner` is `root` itself or below it, compared by whole segments
// so "/cache/thumbnails-old" is not inside "/cache/thumbnails".
bool lies_inside(const fs::path& inner, const fs::path& root) {
  auto r = root.begin();
  auto i = inner.begin();
  for (; r != root.end(); ++r, ++i) {
    if (r->empty()) continue;  // trailing separator
    if (i == inner.end() || *i != *r) return false;
  }
  return true;
}

}  // namespace

FileAnswer read_allowed_file(std::string_view path, const fs::path& allowed_root) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos || has_dot_segment(path)) {
    return refuse(403);
  }
  std::error_code ec;
  fs::path root = fs::canonical(allowed_root, ec);
  if (ec) return refuse(404);
  auto named = platform::path_from_url_path(path);
  if (!named) return refuse(404);
  fs::path real = fs::canonical(*named, ec);
  if (ec) return refuse(404);
  if (!lies_inside(real, root) || real == root) return refuse(403);
  // The real path has no links left; one appearing at open time was swapped
  // in since, and a FIFO or device put there must not stall the caller.
  auto file = platform::ReadOnlyFile::open_regular(real, platform::ReadOnlyFile::LastLink::Refuse);
  if (!file) return refuse(404);
  auto body = file->read_all(kServedFileLimit);
  if (!body) return refuse(404);
  return {200, std::move(*body), content_type_for(platform::narrow_name(real.filename()))};
}

FileAnswer read_allowed_url_path(std::string_view encoded_path, const fs::path& allowed_root) {
  auto decoded = decode_url_path(encoded_path);
  if (!decoded) return refuse(403);
  return read_allowed_file(*decoded, allowed_root);
}

}  // namespace tidelark::web
