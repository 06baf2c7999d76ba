// The GTK-free rules the window and the dev server share.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <future>
#include <vector>

#include "commands/update_actions.hpp"
#include "lib/web/cached_file.hpp"
#include "lib/web/ipc_call.hpp"
#include "lib/web/ipc_token.hpp"
#include "lib/web/link_policy.hpp"
#include "lib/web/mime.hpp"
#include "lib/web/ui_files.hpp"
#include "lib/web/url_decode.hpp"
#include "platform/percent_decode.hpp"
#include "support/test_support.hpp"
#include "unit/lib/gzip.hpp"

namespace tidelark::web {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// percent_decode answers for the input as a whole: an escape cut short ("100%", "%4") or with a
// digit that is not hex ("%zz") gives nullopt instead of a partly decoded string. Empty input is
// valid and stays empty.
TEST(PercentDecode, Escapes) {
  struct Case {
    std::string in;
    bool plus_is_space;
    std::optional<std::string> out;
  };
  // plus_is_space concerns a literal '+' alone: "a+b" becomes "a b" with it, while "%2B" still
  // decodes to '+' although the option is on.
  const std::vector<Case> cases = {
      {"plain", false, "plain"},
      {"a%20b", false, "a b"},
      {"%e5%90%8D", false, "\xe5\x90\x8d"},  // either letter case
      {"a+b", false, "a+b"},
      {"a+b", true, "a b"},
      {"%2B", true, "+"},
      {"100%", false, std::nullopt},
      {"%4", false, std::nullopt},
      {"%zz", false, std::nullopt},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::percent_decode(c.in, {.plus_is_space = c.plus_is_space}), c.out) << c.in;
  }
}

// What each caller makes of the doubtful escapes. A URL path segment and a
// command name take only well-formed escapes and no NUL; a download's file
// name keeps a stray '%' (it is used as it is, the decoded form is only
// checked for separators) and refuses what decodes to a separator or NUL.
// The trash's Path= and the journal's paths: see their own tests.
TEST(PercentDecode, EachCallersDecision) {
  struct Case {
    std::string in;
    std::optional<std::string> url_segment;
    std::optional<std::string> command_name;
    bool download_name_ok;
  };
  // The rows where the columns differ matter most. "a%2Fb" is fine as a command name but not as a
  // URL path, where the decoded slash would add a segment. "..%2F%zz" is refused as a download
  // name although "%zz" alone is tolerated there: the broken escape must not hide the separator
  // before it.
  const std::vector<Case> cases = {
      {"a%20b", "a b", "a b", true},
      {"100%", std::nullopt, std::nullopt, true},
      {"a%4", std::nullopt, std::nullopt, true},
      {"a%zz", std::nullopt, std::nullopt, true},
      {"a+b", "a+b", "a+b", true},
      {"a%00b", std::nullopt, std::nullopt, false},
      {"a%2Fb", std::nullopt, "a/b", false},
      {"..%2F%zz", std::nullopt, std::nullopt, false},
      {"plugin%3Adialog%7Copen", "plugin:dialog|open", "plugin:dialog|open", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decode_url_path(c.in), c.url_segment);
    EXPECT_EQ(call_name(c.in), c.command_name);
    // The case text becomes the last segment of the address, so its escapes reach
    // installer_file_name undecoded.
    auto download = updates::installer_file_name("https://updates.invalid/tidelark/" + c.in);
    EXPECT_EQ(download.has_value(), c.download_name_ok) << (download ? *download : download.error());
    // An accepted name comes back exactly as it stood in the address: "a%20b" stays "a%20b" and
    // does not become "a b".
    if (download) {
      EXPECT_EQ(*download, c.in);
    }
  }
}

// Real slashes divide the path and are kept, even doubled or at the end, but an escape that
// decodes to '/', '\' or NUL refuses the whole path. Otherwise "/a/..%2F..%2Fetc/passwd" would
// gain dot segments that were not visible while it was still encoded.
TEST(UrlDecode, PathSegmentsRefuseEncodedSeparatorsAndNul) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const std::vector<Case> cases = {
      {"/home/u/.cache/a_v2.jpg", "/home/u/.cache/a_v2.jpg"},
      {"/a%20b/%E5%90%8D.jpg", "/a b/\xe5\x90\x8d.jpg"},
      {"/a/..%2F..%2Fetc/passwd", std::nullopt},
      {"/a/%2f", std::nullopt},
      {"/a/%5Cb", std::nullopt},
      {"/a/%00.jpg", std::nullopt},
      {"/a/%G0", std::nullopt},
      {"/a//b/", "/a//b/"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_url_path(c.in), c.out) << c.in;
}

TEST(UrlDecode, EncodingRoundTripsEveryByteOfAName) {
  // Every byte a Linux file name can hold; the backslash is refused as a
  // separator on decoding (see above), so it is left out here.
  std::string path = "/";
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop. It starts at 1 since a file name cannot hold NUL, and '/' is skipped because it
  // separates names.
  for (int c = 1; c < 256; ++c) {
    if (c != '/' && c != '\\') path += static_cast<char>(c);
  }
  // The extra segments check that the encoder leaves '/' alone: written as "%2F" it would be
  // refused by decode_url_path, and the round trip below would fail.
  path += "/x y/#?%";
  std::string encoded = encode_url_path(path);
  // A raw '#' or '?' would end the path part of a URL early and cut the file name short.
  EXPECT_EQ(encoded.find_first_of("#? \\"), std::string::npos);
  EXPECT_EQ(decode_url_path(encoded), path);
}

// The extension is matched without regard to letter case ("x.CSS", "a_v2.JPEG") and is looked for
// in the last segment: the dot in "/dir.d/noext" belongs to the folder, so the name counts as
// having none. Unknown and missing extensions share the generic binary type.
TEST(Mime, ByExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},
      {"/assets/index-1a.js", "text/javascript"},
      {"/assets/x.CSS", "text/css"},
      {"/logo.png", "image/png"},
      {"/img/qq.jpg", "image/jpeg"},
      {"a_v2.JPEG", "image/jpeg"},
      {"/f.woff2", "font/woff2"},
      {"/icon.svg", "image/svg+xml"},
      {"/noext", "application/octet-stream"},
      {"/dir.d/noext", "application/octet-stream"},
      {"/x.exe", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(mime_type_for(name), type) << name;
  // content_type_for builds on the same types but adds the charset to text, so that UTF-8 scripts
  // are read correctly; an image type stays bare.
  EXPECT_EQ(content_type_for("/a.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/a.png"), "image/png");
}

using test::gzip;

TEST(UiFiles, FindsByPathWithIndexForTheRoot) {
  const std::string index = "<!doctype html><title>Tidelark</title>";
  // The long run of one letter compresses to far fewer bytes than it unpacks to, so mixing up the
  // two sizes in the table would show. The non-ASCII character checks that sizes are counted in
  // bytes.
  const std::string script = std::string(5000, 'x') + "console.log('名')";
  const std::string spaced = "spaced";
  // These vectors own the compressed bytes. The table keeps raw pointers into them, so they must
  // outlive it and must not be resized once it is built.
  auto gz_index = gzip(index);
  auto gz_script = gzip(script);
  auto gz_spaced = gzip(spaced);
  // The two sizes in a row are the compressed length and then the length of the original text,
  // which unpacking is checked against.
  const std::vector<EmbeddedFile> table = {
      {"/index.html", gz_index.data(), gz_index.size(), index.size()},
      {"/assets/index-abc.js", gz_script.data(), gz_script.size(), script.size()},
      {"/img/a b.png", gz_spaced.data(), gz_spaced.size(), spaced.size()},
  };
  struct Case {
    std::string path;
    std::optional<std::string> content;
    std::string type;
  };
  // Both "/" and the empty path stand for the index page. Other paths are decoded first, so
  // "a%20b" and "a b" find the same row, and then have to match it exactly: letter case counts, a
  // trailing slash is a miss, and "/../index.html" is not folded into "/index.html".
  const std::vector<Case> cases = {
      {"/", index, "text/html; charset=utf-8"},
      {"", index, "text/html; charset=utf-8"},
      {"/index.html", index, "text/html; charset=utf-8"},
      {"/assets/index-abc.js", script, "text/javascript; charset=utf-8"},
      {"/img/a%20b.png", spaced, "image/png"},
      {"/img/a b.png", spaced, "image/png"},
      {"/assets/", std::nullopt, ""},
      {"/assets/index-abc.js/", std::nullopt, ""},
      {"/INDEX.HTML", std::nullopt, ""},
      {"/../index.html", std::nullopt, ""},
      {"/missing.js", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto file = find_ui_file(table, c.path);
    // Stopping here on a mismatch is what allows the dereference of c.content below: once both
    // sides agree, a found file implies an expected content.
    ASSERT_EQ(file.has_value(), c.content.has_value()) << c.path;
    if (file) {
      EXPECT_EQ(file->content, *c.content) << c.path;
      EXPECT_EQ(file->content_type, c.type) << c.path;
    }
  }
}

TEST(UiFiles, DamagedDataIsNotServed) {
  const std::string text = "hello hello hello";
  auto good = gzip(text);
  // gunzip must produce exactly the size it is told. One byte more or less is a failure, even
  // though the compressed data itself is intact.
  EXPECT_EQ(gunzip(good, text.size()), text);
  EXPECT_EQ(gunzip(good, text.size() + 1), std::nullopt);  // wrong recorded size
  EXPECT_EQ(gunzip(good, text.size() - 1), std::nullopt);
  auto truncated = good;
  // Half of the member lacks the end of the stream and the trailer, so unpacking cannot complete.
  truncated.resize(truncated.size() / 2);
  EXPECT_EQ(gunzip(truncated, text.size()), std::nullopt);
  auto flipped = good;
  // Inverting a byte in the middle leaves the length as it was, so the damage has to be noticed
  // while inflating or from the checksum in the gzip trailer.
  flipped[flipped.size() / 2] ^= 0xFF;
  EXPECT_EQ(gunzip(flipped, text.size()), std::nullopt);
}

// Builds a thumbnail folder together with the things around it that must stay out of reach.
// GoogleTest makes a new fixture object for each test, so the tests do not see each other's files.
class CachedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = dir_ / "cache" / "thumbnails";
    fs::create_directories(root_ / "sub");
    write_file(root_ / "abc_v2.jpg", "JPEG-IN");
    write_file(root_ / "sub" / "inner.jpg", "INNER");
    write_file(root_ / "名 #1.jpg", "NAMED");
    // This lies two levels above root_, so "../../outside.jpg" from the root really reaches it. A
    // refusal is then due to the check and not to a missing file. The text is searched for in the
    // error answers.
    write_file(dir_ / "outside.jpg", "SECRET");
    // The sibling's path begins with the full text of root_, so a plain string prefix comparison
    // would wrongly take "thumbnails-old" as lying inside "thumbnails".
    fs::create_directories(dir_ / "cache" / "thumbnails-old");
    write_file(dir_ / "cache" / "thumbnails-old" / "x.jpg", "SIBLING");
    // The links separate where a path seems to lead from where it ends. link-out.jpg looks inside
    // but resolves outside, link-in.jpg stays inside and is served, and dir-out escapes through a
    // folder in the middle of the path without any dot segment.
    fs::create_symlink(dir_ / "outside.jpg", root_ / "link-out.jpg");
    fs::create_symlink(root_ / "abc_v2.jpg", root_ / "link-in.jpg");
    fs::create_directory_symlink(dir_.path(), root_ / "dir-out");
    // A folder with an image's name: the extension alone must not make it a file.
    fs::create_directory(root_ / "dir.jpg");
  }

  TempDir dir_;
  fs::path root_;
};

// Two refusals are kept apart. 403 means the path may not be asked for: outside the folder, the
// folder itself, relative, empty, or holding dot segments or a NUL. 404 means the path is allowed
// but no regular file is there.
TEST_F(CachedFile, ServesOnlyRegularFilesReallyInsideTheFolder) {
  struct Case {
    std::string path;
    int status;
    std::string body;
  };
  const std::string r = root_.string();
  const std::string d = dir_.path().string();
  // The length 16 in the last row keeps the NUL inside the string: 11 characters of "/abc_v2.jpg",
  // the NUL, then ".png". Built without a length it would stop at the NUL and name the real file.
  const std::vector<Case> cases = {
      {r + "/abc_v2.jpg", 200, "JPEG-IN"},
      {r + "/sub/inner.jpg", 200, "INNER"},
      {r + "/名 #1.jpg", 200, "NAMED"},
      {r + "/link-in.jpg", 200, "JPEG-IN"},
      {r + "/link-out.jpg", 403, ""},
      {r + "/dir-out/outside.jpg", 403, ""},
      {r + "/../../outside.jpg", 403, ""},
      {r + "/sub/../abc_v2.jpg", 403, ""},  // dot segments are refused even when they stay inside
      {r + "/./abc_v2.jpg", 403, ""},
      {d + "/outside.jpg", 403, ""},
      {d + "/cache/thumbnails-old/x.jpg", 403, ""},
      {r, 403, ""},
      {r + "/", 403, ""},
      {r + "/dir.jpg", 404, ""},
      {r + "/missing.jpg", 404, ""},
      {"abc_v2.jpg", 403, ""},
      {"", 403, ""},
      {r + std::string("/abc_v2.jpg\0.png", 16), 403, ""},
  };
  for (const auto& c : cases) {
    auto answer = read_allowed_file(c.path, root_);
    EXPECT_EQ(answer.status, c.status) << c.path;
    if (c.status == 200) {
      EXPECT_EQ(answer.body, c.body) << c.path;
      EXPECT_EQ(answer.content_type, "image/jpeg") << c.path;
    } else {
      // A refusal may carry some text in its body, but not the content of the outside file.
      EXPECT_EQ(answer.body.find("SECRET"), std::string::npos) << c.path;
    }
  }
}

TEST_F(CachedFile, UrlPathsAreDecodedPerSegment) {
  // The temporary folder's own path is encoded too, so characters in it that are special in a URL
  // cannot disturb the cases.
  const std::string r = encode_url_path(root_.string());
  struct Case {
    std::string url_path;
    int status;
  };
  // Refusals come from two stages. "..%2F" and "sub%2Finner.jpg" fail in decoding because of the
  // encoded separator, although the second names an existing file. "%2e%2e" decodes properly to
  // ".." and is then turned down as a dot segment by the file check.
  const std::vector<Case> cases = {
      {r + "/abc_v2.jpg", 200},      {r + "/%E5%90%8D%20%231.jpg", 200},      {r + "/..%2F..%2Foutside.jpg", 403},
      {r + "/sub%2Finner.jpg", 403}, {r + "/%2e%2e/%2e%2e/outside.jpg", 403}, {r + "/abc_v2.jpg%00", 403},
      {r + "/bad%zz.jpg", 403},
  };
  for (const auto& c : cases) EXPECT_EQ(read_allowed_url_path(c.url_path, root_).status, c.status) << c.url_path;
}

TEST_F(CachedFile, AMissingFolderServesNothing) {
  // The file asked for exists, but the allowed folder does not, so there is nothing to be inside
  // of. The answer is 404, not an error of its own.
  EXPECT_EQ(read_allowed_file((root_ / "abc_v2.jpg").string(), dir_ / "nope").status, 404);
}

// A click goes to the system when everything holds at once: left button, a request for a new
// window (by target, Ctrl or Shift), neither Alt nor Meta, and one of the schemes http, https,
// mailto or tel. Most rows break a single condition.
TEST(LinkPolicy, WhichClicksLeaveTheWindow) {
  struct Case {
    const char* name;
    LinkClick click;
    bool external;
  };
  // Fields not named in a row keep their defaults. The "with meta" row also sets ctrl, which shows
  // that Meta overrules a modifier that would otherwise open the link outside.
  const std::vector<Case> cases = {
      {"blank https", {.uri = "https://x.test/", .button = 1, .new_window = true}, true},
      {"blank http", {.uri = "http://x.test/", .button = 1, .new_window = true}, true},
      {"blank mailto", {.uri = "mailto:a@b.test", .button = 1, .new_window = true}, true},
      {"blank tel", {.uri = "tel:+123", .button = 1, .new_window = true}, true},
      {"upper-case scheme", {.uri = "HTTPS://x.test/", .button = 1, .new_window = true}, true},
      {"ctrl click", {.uri = "https://x.test/", .button = 1, .ctrl = true}, true},
      {"shift click", {.uri = "https://x.test/", .button = 1, .shift = true}, true},
      {"plain click in place", {.uri = "https://x.test/", .button = 1}, false},
      {"middle button", {.uri = "https://x.test/", .button = 2, .new_window = true}, false},
      {"no mouse (script)", {.uri = "https://x.test/", .button = 0, .new_window = true}, false},
      {"with alt", {.uri = "https://x.test/", .button = 1, .alt = true, .new_window = true}, false},
      {"with meta", {.uri = "https://x.test/", .button = 1, .ctrl = true, .meta = true}, false},
      {"file scheme", {.uri = "file:///etc/passwd", .button = 1, .new_window = true}, false},
      {"javascript scheme", {.uri = "javascript:alert(1)", .button = 1, .new_window = true}, false},
      {"our own page", {.uri = "tidelark://app/index.html", .button = 1, .ctrl = true}, false},
      {"scheme-like path", {.uri = "/https://x", .button = 1, .new_window = true}, false},
      {"no scheme", {.uri = "x.test", .button = 1, .new_window = true}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(opens_externally(c.click), c.external) << c.name;
}

TEST(LinkPolicy, OnlyOurOriginIsTheAppPage) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"tidelark://app/index.html", true},
      {"tidelark://app/", true},
      {"tidelark://app", true},
      {"tidelark://app?x", true},
      {"tidelark://app.evil/", false},
      {"tidelark://apps/", false},
      {"https://app/", false},
      {"tidelark-asset://localhost/", false},
      {"about:blank", false},
  };
  for (const auto& [uri, app] : cases) EXPECT_EQ(is_app_page(uri), app) << uri;
}

TEST(IpcToken, FreshRandomHexPerCall) {
  auto a = make_token();
  auto b = make_token();
  // 32 hex digits carry 16 bytes, so two equal tokens by chance are not a practical concern for
  // the comparison below.
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(IpcToken, Comparison) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  EXPECT_TRUE(same_token(token, token));
  EXPECT_FALSE(same_token("", token));
  // A token that is a prefix of the right one, or has it as a prefix, is refused: the lengths must
  // agree as well as the characters.
  EXPECT_FALSE(same_token(token.substr(0, 31), token));
  EXPECT_FALSE(same_token(token + "0", token));
  EXPECT_FALSE(same_token("1" + token.substr(1), token));
  EXPECT_FALSE(same_token("", ""));  // a server without a token accepts nothing
}

TEST(IpcToken, MetaGoesIntoTheHead) {
  // The tag goes directly after the opening head tag, ahead of what is already there. A page
  // without a head gets it at the very start.
  EXPECT_EQ(with_token_meta("<html><head><title>T</title></head></html>", "abc"),
            "<html><head><meta name=\"tidelark-ipc-token\" content=\"abc\"><title>T</title></head></html>");
  EXPECT_EQ(with_token_meta("<p>x</p>", "abc"), "<meta name=\"tidelark-ipc-token\" content=\"abc\"><p>x</p>");
}

// Every front door answers a call through these: the answers below are what
// the page sees from the window and from the dev server alike.
TEST(IpcCall, ArgumentsAndAnswers) {
  // An empty body counts as a call without arguments and yields an empty object. A body of one
  // blank does not: it is refused below as invalid JSON.
  auto empty = call_args("");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->object, Json::object());
  auto given = call_args(R"({"config": {"theme": "a", "theme": "b"}})");
  ASSERT_TRUE(given);
  // A parsed object keeps one value per key, so repeated keys are recorded separately, listed
  // under the argument in which they occurred.
  EXPECT_EQ(given->duplicates.at("config"), std::vector<std::string>{"theme"});
  for (const char* bad : {"{oops", "{} {}", " "}) {
    EXPECT_EQ(call_args(bad).error(), "the arguments are not valid JSON") << bad;
  }
  // Within the nesting bound a body is read; past it the answer says which bound.
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  // deep is 130 characters, 65 opening and 65 closing brackets. Taking 128 from position 1 drops
  // the outermost pair and leaves 64 levels, exactly the bound.
  EXPECT_TRUE(call_args(deep.substr(1, 128)));
  EXPECT_EQ(call_args(deep).error(), "the arguments are refused: the value nests deeper than 64 levels");

  struct Case {
    CommandResult result;
    int status;
    std::string body;
  };
  // A failed command's message is sent as a JSON string, quotes escaped, so the page can parse the
  // body of a 400 just as it parses that of a 200.
  const std::vector<Case> cases = {
      {Json{{"a", 1}}, 200, R"({"a":1})"},
      {Json(nullptr), 200, "null"},
      {std::unexpected(std::string("命令 \"x\" 失败")), 400, R"("命令 \"x\" 失败")"},
  };
  for (const auto& c : cases) {
    auto answer = call_answer(c.result);
    EXPECT_EQ(answer.status, c.status) << c.body;
    EXPECT_EQ(answer.body, c.body);
  }
  auto refused = refusal(413, kBodyTooLarge);
  EXPECT_EQ(refused.status, 413);
  EXPECT_EQ(refused.body, R"("the request body is too large")");
}

TEST(IpcCall, RunsThroughTheDispatcherWithTheBodyParsedThere) {
  TempDir dir;
  ConfigManager config(dir / "config.json");
  AppContext context{config, [](int) {}};
  CommandTable table;
  // The handler returns its argument "v" unchanged. When the key is missing, args.get produces the
  // error that names both the argument and the command.
  table.add("echo", CommandMode::Sync, [](const Args& args, AppContext&) -> CommandResult {
    return args.get("v", [](const Json& v) { return v; });
  });
  struct Case {
    std::string name;
    std::string body;
    int status;
    std::string answer;
  };
  // The empty body gets past parsing as an empty object and fails later, on the missing key, while
  // "{oops" fails before the command is looked up.
  const std::vector<Case> cases = {
      {"echo", R"({"v": [1, "两"]})", 200, R"([1,"两"])"},
      {"echo", "", 400, R"("invalid args `v` for command `echo`: command echo missing required key v")"},
      {"echo", "{oops", 400, R"("the arguments are not valid JSON")"},
      {"nope", "{}", 400, R"("command nope not found")"},
      // The body's fault is told first, whatever the name.
      {"nope", "{oops", 400, R"("the arguments are not valid JSON")"},
  };
  Dispatcher dispatcher(table, context, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.body);
    // A new promise for each call: it can be set once, so a second answer to the same call would
    // throw. get() below blocks until the callback has delivered, which keeps the captured promise
    // in scope until then.
    std::promise<CallAnswer> answer;
    run_call(dispatcher, c.name, c.body, [&](CallAnswer made) { answer.set_value(std::move(made)); });
    auto got = answer.get_future().get();
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.body, c.answer);
  }
}

}  // namespace
}  // namespace tidelark::web
