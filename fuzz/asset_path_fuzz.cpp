// Percent decoding and the local-file rule (the thumbnail folder and nothing
// else) on arbitrary paths, against a small real tree with links that lead
// out of the folder and back into it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/web/cached_file.hpp"
#include "lib/web/url_decode.hpp"
#include "platform/percent_decode.hpp"

namespace {

namespace fs = std::filesystem;

struct Tree {
  fs::path base;
  fs::path root;
  Tree() {
    base = fs::temp_directory_path() / ("tidelark-fuzz-tree-" + std::to_string(getpid()));
    root = base / "thumbnails";
    fs::remove_all(base);
    fs::create_directories(root / "sub");
    fs::create_directories(base / "outside");
    std::FILE* f = std::fopen((root / "a.jpg").c_str(), "we");
    if (f != nullptr) std::fclose(f);
    f = std::fopen((base / "outside" / "secret.jpg").c_str(), "we");
    if (f != nullptr) std::fclose(f);
    fs::create_symlink(base / "outside", root / "out");
    fs::create_symlink(root / "sub", root / "in");
    fs::create_symlink(root / "a.jpg", root / "sub" / "link.jpg");
    root = fs::canonical(root);
  }
};

bool inside(const fs::path& inner, const fs::path& root) {
  auto i = inner.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++i) {
    if (r->empty()) continue;
    if (i == inner.end() || *i != *r) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tidelark::web;
  static const Tree tree;
  std::string_view input(reinterpret_cast<const char*>(data), size);

  // Decoding never grows the text, however malformed; a path with no
  // backslash or NUL comes back from its encoded form unchanged.
  for (const tidelark::platform::PercentDecoding how :
       {tidelark::platform::PercentDecoding{}, {.plus_is_space = true, .keep_malformed = true, .allow_nul = true}}) {
    if (auto decoded = tidelark::platform::percent_decode(input, how); decoded && decoded->size() > input.size()) {
      __builtin_trap();
    }
  }
  if (input.find_first_of(std::string_view("\\\0", 2)) == std::string_view::npos) {
    auto back = decode_url_path(encode_url_path(input));
    if (!back || *back != input) __builtin_trap();
  }

  // Inputs are read as paths below the tree, the way the page names files.
  std::string below = tree.root.string() + "/" + std::string(input);
  for (const std::string& path : {std::string(input), below}) {
    auto answer = read_allowed_file(path, tree.root);
    if (answer.status == 200) {
      std::error_code ec;
      auto real = fs::canonical(path, ec);
      if (ec || !inside(real, tree.root) || real == tree.root) __builtin_trap();
    }
    auto encoded = read_allowed_url_path(encode_url_path(path), tree.root);
    if (encoded.status == 200 && answer.status != 200) __builtin_trap();
  }
  return 0;
}
