// What every system's window does the same way with its page's requests:
// origins, the checks of a command call, the files served, the picker's
// options, the hand-over of a second start. Runs on Linux and, as a Windows
// program, under Wine.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "lib/web/instance_handoff.hpp"
#include "lib/web/url_decode.hpp"
#include "lib/web/window_requests.hpp"
#include "support/test_support.hpp"
#include "unit/lib/gzip.hpp"

namespace tidelark::web {
namespace {

namespace fs = std::filesystem;
using json::Json;

TEST(WindowRequests, OnlyOurTwoOriginsAreOurs) {
  struct Case {
    std::string url;
    Origin origin;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"tidelark://app/index.html", Origin::App, "/index.html"},
      {"tidelark://app", Origin::App, "/"},
      {"TIDELARK://App/assets/a.js?v=1#top", Origin::App, "/assets/a.js"},
      {"tidelark://app/ipc/scan_files", Origin::App, "/ipc/scan_files"},
      {"tidelark-asset://localhost/C%3A/Users/a/x_v2.jpg", Origin::Asset, "/C%3A/Users/a/x_v2.jpg"},
      {"tidelark-asset://localhost//server/share/x.jpg", Origin::Asset, "//server/share/x.jpg"},
      {"tidelark://evil/index.html", Origin::Other, ""},
      {"tidelark://app.evil/index.html", Origin::Other, ""},
      {"tidelark-asset://app/x.jpg", Origin::Other, ""},
      {"tidelark://localhost/x.jpg", Origin::Other, ""},
      {"https://app/index.html", Origin::Other, ""},
      {"tidelark:app/index.html", Origin::Other, ""},
      {"", Origin::Other, ""},
  };
  for (const auto& c : cases) {
    auto target = request_target(c.url);
    EXPECT_EQ(target.origin, c.origin) << c.url;
    EXPECT_EQ(target.path, c.path) << c.url;
  }
}

// accept_call yields the decoded command name or a ready refusal. The status tells which check
// failed: 403 for a foreign page or view, 405 for a method other than exactly "POST", 400 for a
// name that is empty or badly escaped.
TEST(WindowRequests, CommandCallsComeOnlyFromOurPageByPost) {
  struct Case {
    std::string page;
    bool our_view;
    std::string method;
    std::string path;
    int refused;  // 0: accepted
    std::string name;
  };
  const std::string page = "tidelark://app/index.html";
  const std::vector<Case> cases = {
      {page, true, "POST", "/ipc/scan_files", 0, "scan_files"},
      {"tidelark://app/", true, "POST", "/ipc/plugin%3Adialog%7Copen", 0, "plugin:dialog|open"},
      {"https://example.org/", true, "POST", "/ipc/scan_files", 403, ""},
      {"tidelark://app.evil/", true, "POST", "/ipc/scan_files", 403, ""},
      {"", true, "POST", "/ipc/scan_files", 403, ""},
      {page, false, "POST", "/ipc/scan_files", 403, ""},
      {page, true, "GET", "/ipc/scan_files", 405, ""},
      {page, true, "post", "/ipc/scan_files", 405, ""},
      {page, true, "POST", "/ipc/", 400, ""},
      {page, true, "POST", "/ipc/bad%zz", 400, ""},
  };
  for (const auto& c : cases) {
    auto name = accept_call({.page_uri = c.page, .from_our_view = c.our_view, .method = c.method, .path = c.path});
    if (c.refused == 0) {
      ASSERT_TRUE(name.has_value()) << c.path;
      EXPECT_EQ(*name, c.name);
    } else {
      ASSERT_FALSE(name.has_value()) << c.page << ' ' << c.method << ' ' << c.path;
      EXPECT_EQ(name.error().status, c.refused) << c.page << ' ' << c.method << ' ' << c.path;
      // The body of a refusal is a JSON string, the same form a failed command's answer has, so
      // the page needs one way of reading errors.
      EXPECT_TRUE(json::parse_bounded(name.error().body)->is_string());
    }
  }
}

using test::gzip;

// generic_u8string gives '/' as the separator and UTF-8 on each system, whatever the narrow
// encoding of Windows is. It returns char8_t text, which does not convert to std::string, hence
// the copy by iterators.
std::string generic_text(const fs::path& path) {
  const auto text = path.generic_u8string();
  return {text.begin(), text.end()};
}

// The address the page makes of a cached file (convertFileSrc): "/" parts,
// and a Windows path's drive after a leading "/".
std::string asset_url(const fs::path& file) {
  std::string text = encode_url_path(generic_text(file));
  // A Linux path brings its own leading '/', and a second one would turn "/tmp/x" into "//tmp/x",
  // the form used for network shares. A path starting with a drive letter has none and gets it
  // here.
  return "tidelark-asset://localhost" + (text.starts_with('/') ? text : "/" + text);
}

// Sets up both sources a window serves from: a table of embedded page files and a thumbnail folder
// on disk, with a file outside that folder which must not be reachable.
class ServedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_ / "Tidelark" / "thumbnails";
    fs::create_directories(root_);
    test::write_file(root_ / "abc_v2.jpg", "JPEG-IN");
    test::write_file(root_ / "名 #1.jpg", "NAMED");
    test::write_file(dir_ / "outside.jpg", "SECRET");
    // The table points into index_ and script_. Both are filled by their member initializers,
    // before SetUp runs, and stay untouched for as long as the fixture lives.
    table_ = {
        {"/index.html", index_.data(), index_.size(), kIndex.size()},
        {"/assets/a.js", script_.data(), script_.size(), kScript.size()},
    };
  }

  static constexpr std::string_view kIndex = "<!doctype html><title>t</title>";
  static constexpr std::string_view kScript = "console.log(1)";
  std::vector<unsigned char> index_ = gzip(std::string(kIndex));
  std::vector<unsigned char> script_ = gzip(std::string(kScript));
  std::vector<EmbeddedFile> table_;
  test::TempDir dir_;
  fs::path root_;
};

TEST_F(ServedFiles, PageFilesAndThumbnailsEachFromTheirOrigin) {
  struct Case {
    std::string url;
    int status;
    std::string body;
    std::string type;
    bool cross_origin;
  };
  // cross_origin follows the asset origin and not the outcome: a refused or missing thumbnail has
  // it set too, a page file does not. The dot segments are added after asset_url has encoded the
  // folder, since encoding "%2F" again would turn it into "%252F" and test something else.
  const std::vector<Case> cases = {
      {"tidelark://app/", 200, std::string(kIndex), "text/html; charset=utf-8", false},
      {"tidelark://app/index.html?x=1", 200, std::string(kIndex), "text/html; charset=utf-8", false},
      {"tidelark://app/assets/a.js", 200, std::string(kScript), "text/javascript; charset=utf-8", false},
      {"tidelark://app/missing.js", 404, "", "", false},
      {"tidelark://app/ipc/scan_files", 404, "", "", false},  // calls are not files
      {asset_url(root_ / "abc_v2.jpg"), 200, "JPEG-IN", "image/jpeg", true},
      {asset_url(root_ / "名 #1.jpg"), 200, "NAMED", "image/jpeg", true},
      {asset_url(root_ / "missing.jpg"), 404, "", "", true},
      {asset_url(dir_ / "outside.jpg"), 403, "", "", true},
      {asset_url(root_) + "/../../outside.jpg", 403, "", "", true},
      {asset_url(root_) + "/..%2F..%2Foutside.jpg", 403, "", "", true},
      {asset_url(root_) + "/%2E%2E/%2E%2E/outside.jpg", 403, "", "", true},
      {"tidelark-asset://localhost/abc_v2.jpg", 404, "", "", true},  // not an absolute path here
      {"tidelark://evil/index.html", 404, "", "", false},
  };
  for (const auto& c : cases) {
    // The same two steps for all addresses: request_target sorts by origin, then serve_file picks
    // the table or the folder. An address that is not ours ends as 404.
    auto reply = serve_file(request_target(c.url), table_, root_);
    EXPECT_EQ(reply.status, c.status) << c.url;
    EXPECT_EQ(reply.cross_origin, c.cross_origin) << c.url;
    EXPECT_EQ(reply.body.find("SECRET"), std::string::npos) << c.url;
    if (c.status == 200) {
      EXPECT_EQ(reply.body, c.body) << c.url;
      EXPECT_EQ(reply.content_type, c.type) << c.url;
    }
  }
}

TEST(WindowRequests, FolderPickerTakesOneFolderOnly) {
  // A start folder that is not given is passed on as empty text, and the title falls back to a
  // default one.
  auto wanted = folder_pick_request(Json::parse(R"({"options": {"directory": true, "multiple": false}})"));
  ASSERT_TRUE(wanted.has_value());
  EXPECT_EQ(wanted->title, "选择文件夹");
  EXPECT_EQ(wanted->start_folder, "");
  wanted = folder_pick_request(
      Json::parse(R"({"options": {"directory": true, "title": "Pick", "defaultPath": "D:\\Photos"}})"));
  ASSERT_TRUE(wanted.has_value());
  EXPECT_EQ(wanted->title, "Pick");
  EXPECT_EQ(wanted->start_folder, "D:\\Photos");
  // directory must be the boolean true: leaving it out or giving the text "yes" is refused, and so
  // is asking for several folders. The last rows check that options of the wrong type, or none at
  // all, give a refusal instead of an exception.
  for (const char* refused : {R"({"options": {"directory": true, "multiple": true}})", R"({"options": {}})",
                              R"({"options": {"directory": "yes"}})", R"({"options": 1})", R"({})", "[]"}) {
    EXPECT_FALSE(folder_pick_request(Json::parse(refused)).has_value()) << refused;
  }
}

TEST(WindowRequests, TheScriptForThePageCarriesThePathsAsJson) {
  // Characters that could break out of a script are chosen on purpose: backslashes, double quotes
  // and a closing script tag.
  const std::vector<std::string> paths = {"C:\\Photos\\\"2024\"", "/home/a/</script>"};
  const std::string script = page_open_script(paths);
  EXPECT_NE(script.find(json::dump(Json(paths))), std::string::npos);
  // In JSON each backslash is doubled, so the path appears as C:\\Photos and the single-backslash
  // form searched for here can only come from text pasted in raw.
  EXPECT_EQ(script.find("C:\\Photos\\\""), std::string::npos);  // never unescaped
}

// Each side is limited separately to nine tenths of the work area. An 800 by 600 area gives 720 by
// 540, and a width of 640 gives 576. A side reported as 0 counts as unknown and leaves the wanted
// size alone, as the height of 600 in the last row shows.
TEST(WindowRequests, StartSizeFitsTheWorkArea) {
  struct Case {
    Size area;
    Size expected;
  };
  const std::vector<Case> cases = {
      {{1920, 1040}, {800, 600}},
      {{800, 600}, {720, 540}},
      {{0, 0}, {800, 600}},  // no area known
      {{640, 0}, {576, 600}},
  };
  for (const auto& c : cases) {
    auto size = start_size({800, 600}, c.area);
    EXPECT_EQ(size.width, c.expected.width) << c.area.width << 'x' << c.area.height;
    EXPECT_EQ(size.height, c.expected.height) << c.area.width << 'x' << c.area.height;
  }
}

TEST(InstanceHandoff, RoundTripsAndRefusesWhatIsNotOurs) {
  const std::vector<std::string> paths = {"C:\\Users\\a\\Pictures", "\\\\server\\share\\照片", "/home/a/b"};
  EXPECT_EQ(decode_handoff(encode_handoff(paths)), paths);
  // Handing over no paths is a valid message. It decodes to an empty list, which is different from
  // the nullopt of a refused message.
  EXPECT_EQ(decode_handoff(encode_handoff({})), std::vector<std::string>{});

  const std::string header = "tidelark-open/1\n";
  std::vector<std::string> many(kMaxHandoffPaths + 1, "C:\\x");
  // A message is the header line followed by a JSON array of non-empty strings without NUL, and
  // one fault refuses all of it. The last two rows cross the limits: one path more than allowed,
  // and a text that fills the byte limit before the header and brackets are added.
  const std::vector<std::string> refused = {
      "",
      "[\"C:\\\\x\"]",
      "tidelark-open/2\n[\"C:\\\\x\"]",
      header + "{\"paths\": []}",
      header + "[1]",
      header + "[\"\"]",
      header + "[\"a\\u0000b\"]",
      header + "[\"a\"",
      encode_handoff(many),
      header + "[\"" + std::string(kMaxHandoffBytes, 'a') + "\"]",
  };
  // Only the start of a message is printed, as the oversized ones would flood the output.
  for (const auto& message : refused) EXPECT_EQ(decode_handoff(message), std::nullopt) << message.substr(0, 40);
}

}  // namespace
}  // namespace tidelark::web
