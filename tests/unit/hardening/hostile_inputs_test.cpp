// Hostile inputs through the real command line: each must give a clear error
// or the defaults, within a time bound and a memory bound, and leave the
// files it was pointed at alone.

#include <sys/stat.h>
#include <unistd.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "commands/dispatcher.hpp"
#include "loopback_server.hpp"
#include "platform/os_error.hpp"
#include "platform/paths.hpp"
#include "platform/whole_file.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;

// A hang, not a slow run: generous on a busy machine.
constexpr double kTimeBoundSeconds = 30;
// The faults seen were 395 MB and more; the CLI itself needs a few dozen.
// AddressSanitizer's shadow memory and redzones add about as much again: the
// bound is the shipped program's.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryBoundKib = 512 * 1024;
#else
// In KiB, the unit of peak_rss_kib, which each run is compared with.
constexpr long kMemoryBoundKib = 256 * 1024;
#endif

// What one case works with. Each case builds its own, so files, settings and routes from one
// cannot change the result of the next.
struct Scene {
  test::IsolatedHome home;
  test::TempDir dir;
  test::LoopbackServer server;
};

// One command for the CLI. A text that is not empty is sent in place of args.
struct Call {
  std::string command;
  Json args;
  // Sent as written when set: a key given twice cannot live in a Json value.
  std::string text = {};
};

// exit 0: the answer printed on stdout; exit 1: the error text on stderr.
struct Answer {
  int exit_code;
  Json value;
};

// One row of the table. prepare sets up the files and routes and returns the call; expect gets the
// scene too, because the temporary paths and their error texts are known only at run time. check
// looks at what is left on disk, and runs only when the exit code was the expected one.
struct Case {
  const char* what;
  std::function<Call(Scene&)> prepare;
  std::function<Answer(Scene&)> expect;
  std::function<void(Scene&)> check = {};
};

// A FIFO without a writer blocks a plain open for reading, so a command that opens it carelessly
// runs into the time bound. The ASSERT returns from this helper only, not from the test that
// called it.
void make_fifo(const fs::path& path) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
}

// The answer of a get_config that ignores its settings file: success, with each field as a fresh
// AppConfig has it.
Answer defaults() { return {0, to_json(AppConfig{})}; }

// For example, "config", "set_config" and "duplicate field `theme`" give "invalid args `config`
// for command `set_config`: duplicate field `theme`".
std::string arg_error(const std::string& key, const std::string& command, const std::string& description) {
  return "invalid args `" + key + "` for command `" + command + "`: " + description;
}

// dump puts the text in quotes and escapes it, so the NUL appears in the message as a visible
// escape rather than as a raw byte.
std::string nul_refusal(const std::string& text) {
  return "invalid value: string " + Json(text).dump() + ", expected a path without NUL characters";
}

// The length 5 is needed: without it the literal would end at its leading NUL and add nothing. C
// functions see only the part before the NUL, which is the name of a real file or folder in these
// cases.
std::string with_nul(const fs::path& file) { return file.string() + std::string("\0.png", 5); }

// How the scan shows the name "a\xFF.jpg", which is not valid UTF-8.
std::string shown_name(const fs::path& dir) { return (dir / "a\xEF\xBF\xBD.jpg").string(); }

std::string ambiguity_refusal(const std::string& text) {
  return "invalid value: string " + Json(text).dump() +
         ", expected a path that names one file (a name on it is not valid UTF-8)";
}

const std::string kNotRegular = "not a regular file";

// PNG stores its numbers with the highest byte first: 30000 is 0x7530 and becomes the bytes 00 00
// 75 30.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The length field counts the data alone, while the checksum covers the type and the data. An IEND
// chunk with no data is thus 4 + 4 + 0 + 4 = 12 bytes.
std::string png_chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

// A PNG of 30000 x 30000 black pixels: its rows of zeros deflate to a few
// megabytes, and inflating them all took 20 s. Only the first rows are
// written here; the refusal comes before any row is read.
std::string png_bomb() {
  // After width and height come bit depth 8, colour type 2 (RGB), and zeros for compression,
  // filter and interlace, which makes the 13 bytes of an IHDR. The header has to be valid, or the
  // image would be refused for another reason than its size.
  const std::string ihdr = be32(30000) + be32(30000) + std::string{8, 2, 0, 0, 0};
  // A row is one filter byte and three bytes for each pixel, 90001 in all, so 16 rows come to
  // 1440016 bytes.
  std::string rows(static_cast<std::size_t>(1 + 30000 * 3) * 16, '\0');
  // compressBound gives the worst case, so the buffer is large enough. compress2 then sets size to
  // the bytes really written, and the resize drops the unused tail.
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
            static_cast<uLong>(rows.size()), 9);
  packed.resize(size);
  return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", packed) +
         png_chunk("IEND", "");
}

// A phone's HEIC cut off after a share of its bytes, as a broken copy leaves it.
std::string cut_heic(double keep) {
  const std::string whole = test::read_file(test::fixtures_dir() / "real/metadata-extractor-images/heic/IMG_2927.HEIC");
  // keep is a fraction from 0 to 1, and the product is rounded down: 0.5 of 1001 bytes keeps 500.
  return whole.substr(0, static_cast<std::size_t>(static_cast<double>(whole.size()) * keep));
}

Call thumbnail_call(const char* command, const fs::path& file) {
  return Call{command, Json{{"filePath", file.string()}}};
}

TEST(HostileInputs, EachGivesItsAnswerWithinBounds) {
  const Case cases[] = {
      {"config.json is a folder",
       [](Scene& s) {
         // Makes a folder at the very path where the settings file is expected.
         fs::create_directories(s.home.settings_file());
         return Call{"get_config", Json::object()};
       },
       [](Scene&) { return defaults(); }},
      {"config.json is a FIFO",
       [](Scene& s) {
         make_fifo(s.home.settings_file());
         return Call{"get_config", Json::object()};
       },
       [](Scene&) { return defaults(); }},
      {"config.json links to /dev/zero",
       [](Scene& s) {
         fs::create_directories(s.home.settings_file().parent_path());
         // The link leads to a device that supplies zeros without end, so a reader that waited for
         // end of file would keep growing.
         fs::create_symlink("/dev/zero", s.home.settings_file());
         return Call{"get_config", Json::object()};
       },
       [](Scene&) { return defaults(); }},
      {"config.json above 16 MiB, valid JSON all the same",
       [](Scene& s) {
         // The 17825792 spaces after the object are legal JSON, so only the size can be the reason
         // for falling back to the defaults.
         test::write_file(s.home.settings_file(), R"({"theme": "mudan"})" + std::string(17 << 20, ' '));
         return Call{"get_config", Json::object()};
       },
       [](Scene&) { return defaults(); }},
      {"config.json of 5 MB of [[[[",
       [](Scene& s) {
         // That is 5242880 open levels. A parser that recursed once for each would run out of
         // stack.
         test::write_file(s.home.settings_file(), std::string(5 << 20, '['));
         return Call{"get_config", Json::object()};
       },
       [](Scene&) { return defaults(); }},
      {"config.json with three million empty objects under an unknown key",
       [](Scene& s) {
         std::string objects = "[{}";
         // Starts at 1 because the string already holds the first object. At three bytes apiece
         // the list is 9000000 bytes, below the 16 MiB file limit, so this case is about the
         // memory the parsed values take, not the size of the text.
         for (int i = 1; i < 3'000'000; ++i) objects += ",{}";
         test::write_file(s.home.settings_file(), R"({"theme": "mudan", "extra": )" + objects + "]}");
         return Call{"get_config", Json::object()};
       },
       [](Scene&) { return defaults(); }},
      {"set_config with a key given twice",
       [](Scene&) { return Call{"set_config", {}, R"({"config": {"theme": "mudan", "theme": "liubai"}})"}; },
       [](Scene&) { return Answer{1, arg_error("config", "set_config", "duplicate field `theme`")}; },
       [](Scene& s) { EXPECT_FALSE(fs::exists(s.home.settings_file())); }},
      {"delete_files with a NUL inside a path",
       [](Scene& s) {
         test::write_file(s.dir / "a.jpg", "photo");
         // Cut at the NUL, the path names the photo just written. Its content is checked
         // afterwards to show that it was not deleted under the shortened name.
         return Call{"delete_files", Json{{"paths", Json::array({with_nul(s.dir / "a.jpg")})}}};
       },
       [](Scene& s) { return Answer{1, arg_error("paths", "delete_files", nul_refusal(with_nul(s.dir / "a.jpg")))}; },
       [](Scene& s) { EXPECT_EQ(test::read_file(s.dir / "a.jpg"), "photo"); }},
      {"move_files with a NUL inside the target folder",
       [](Scene& s) {
         test::write_file(s.dir / "a.jpg", "photo");
         fs::create_directories(s.dir / "to");
         // The source path is good and only the target is bad, so the photo must still be in place
         // and the folder still empty: the call is refused before anything moves.
         return Call{"move_files", Json{{"paths", Json::array({(s.dir / "a.jpg").string()})},
                                        {"targetFolder", with_nul(s.dir / "to")}}};
       },
       [](Scene& s) { return Answer{1, arg_error("targetFolder", "move_files", nul_refusal(with_nul(s.dir / "to")))}; },
       [](Scene& s) {
         EXPECT_TRUE(fs::exists(s.dir / "a.jpg"));
         EXPECT_TRUE(fs::is_empty(s.dir / "to"));
       }},
      {"execute_rename with a NUL inside old_path",
       [](Scene& s) {
         test::write_file(s.dir / "a.jpg", "photo");
         // Only old_path carries the NUL. The error still names the argument "operations" as a
         // whole, not the field inside it.
         Json op = {{"old_path", with_nul(s.dir / "a.jpg")},
                    {"new_path", (s.dir / "b.jpg").string()},
                    {"old_name", "a.jpg"},
                    {"new_name", "b.jpg"}};
         return Call{"execute_rename", Json{{"operations", Json::array({op})}}};
       },
       [](Scene& s) {
         return Answer{1, arg_error("operations", "execute_rename", nul_refusal(with_nul(s.dir / "a.jpg")))};
       },
       [](Scene& s) {
         EXPECT_TRUE(fs::exists(s.dir / "a.jpg"));
         EXPECT_FALSE(fs::exists(s.dir / "b.jpg"));
       }},
      {"delete_files of the text shown for a name that is not UTF-8",
       [](Scene& s) {
         // The byte FF cannot occur in UTF-8. The shown text has the replacement character U+FFFD
         // in its place, so it is not the name the file has on disk.
         test::write_file(s.dir / "a\xFF.jpg", "photo");
         return Call{"delete_files", Json{{"paths", Json::array({shown_name(s.dir.path())})}}};
       },
       [](Scene& s) {
         return Answer{1, arg_error("paths", "delete_files", ambiguity_refusal(shown_name(s.dir.path())))};
       },
       [](Scene& s) { EXPECT_EQ(test::read_file(s.dir / "a\xFF.jpg"), "photo"); }},
      {"delete_files of that text while a real file carries it too",
       [](Scene& s) {
         test::write_file(s.dir / "a\xFF.jpg", "photo");
         // Now a second file really is called by the shown text. The refusal stays the same, since
         // the text cannot tell which of the two was meant, and both must survive.
         test::write_file(shown_name(s.dir.path()), "other photo");
         return Call{"delete_files", Json{{"paths", Json::array({shown_name(s.dir.path())})}}};
       },
       [](Scene& s) {
         return Answer{1, arg_error("paths", "delete_files", ambiguity_refusal(shown_name(s.dir.path())))};
       },
       [](Scene& s) {
         EXPECT_EQ(test::read_file(s.dir / "a\xFF.jpg"), "photo");
         EXPECT_EQ(test::read_file(shown_name(s.dir.path())), "other photo");
       }},
      {"install_update of a FIFO",
       [](Scene& s) {
         // The name is that of an ordinary installer, so the refusal must come from the kind of
         // file found there.
         make_fifo(s.dir / "Setup.exe");
         return Call{"install_update", Json{{"path", (s.dir / "Setup.exe").string()}}};
       },
       [](Scene&) { return Answer{1, "无法验证安装程序签名: " + kNotRegular}; }},
      {"install_update of /dev/zero", [](Scene&) { return Call{"install_update", Json{{"path", "/dev/zero"}}}; },
       [](Scene&) { return Answer{1, "无法验证安装程序签名: " + kNotRegular}; }},
      {"install_update of a folder",
       [](Scene& s) { return Call{"install_update", Json{{"path", s.dir.path().string()}}}; },
       [](Scene&) { return Answer{1, "无法验证安装程序签名: " + platform::os_error_text(EISDIR)}; }},
      {"check_remote_version from a server that never stops",
       [](Scene& s) {
         // The text sent starts as a valid version answer, but the response does not end. The
         // limit of 1048576 bytes, 1 MiB, is what has to stop the reading.
         s.server.route("/tidelark/version.json",
                        HttpReply{.body = R"({"version": "9.9.9"} )", .mode = HttpReply::Mode::Endless});
         return Call{"check_remote_version", Json{{"url", s.server.url("/tidelark/version.json")}}};
       },
       [](Scene&) { return Answer{1, "JSON 解析失败: the response is larger than the limit of 1048576 bytes"}; }},
      {"download_update of an installer announced at 3 GiB",
       [](Scene& s) {
         // 3221225472 bytes are 3 GiB, above the 2147483648 (2 GiB) that the expected error names.
         s.server.route(
             "/Setup.exe",
             HttpReply{.body = "MZ", .headers = {{"Content-Length", "3221225472"}}, .mode = HttpReply::Mode::Endless});
         return Call{"download_update", Json{{"url", s.server.url("/Setup.exe")}}};
       },
       [](Scene&) { return Answer{1, "the response is larger than the limit of 2147483648 bytes"}; },
       [](Scene&) {
         std::error_code ignored;
         // is_empty returns false when the folder is missing, so that outcome needs the second
         // test. Either way no part of the download may remain.
         EXPECT_TRUE(fs::is_empty(platform::update_dir(), ignored) || !fs::exists(platform::update_dir()));
       }},
      {"download_update over a link at the target name",
       [](Scene& s) {
         test::write_file(s.dir / "victim", "not to be touched");
         fs::create_directories(platform::update_dir());
         // Opening the target name for writing would follow this link and overwrite the victim.
         // The download has to replace the link itself.
         fs::create_symlink(s.dir / "victim", platform::update_dir() / "Setup.exe");
         s.server.route("/Setup.exe", HttpReply{.body = "MZ new"});
         return Call{"download_update", Json{{"url", s.server.url("/Setup.exe")}}};
       },
       [](Scene&) { return Answer{0, (platform::update_dir() / "Setup.exe").string()}; },
       [](Scene& s) {
         EXPECT_EQ(test::read_file(s.dir / "victim"), "not to be touched");
         // The name must now be a file of its own. Reading the new content alone would not prove
         // that, because a link would give it too.
         EXPECT_FALSE(fs::is_symlink(platform::update_dir() / "Setup.exe"));
         EXPECT_EQ(test::read_file(platform::update_dir() / "Setup.exe"), "MZ new");
       }},
      {"get_thumbnail of a FIFO named like a photo",
       [](Scene& s) {
         make_fifo(s.dir / "x.jpg");
         return Call{"get_thumbnail", Json{{"filePath", (s.dir / "x.jpg").string()}}};
       },
       [](Scene&) { return Answer{1, "打开图片失败: " + kNotRegular}; }},
      {"get_thumbnail of a 30000 x 30000 PNG bomb",
       [](Scene& s) {
         // The header promises 900 million pixels, 2.7 GB at three bytes each, far above the
         // memory bound if they were decoded.
         test::write_file(s.dir / "bomb.png", png_bomb());
         return thumbnail_call("get_thumbnail", s.dir / "bomb.png");
       },
       [](Scene&) { return Answer{1, "打开图片失败: image is too large to decode"}; }},
      {"get_preview of the same bomb",
       [](Scene& s) {
         test::write_file(s.dir / "bomb.png", png_bomb());
         return thumbnail_call("get_preview", s.dir / "bomb.png");
       },
       [](Scene&) { return Answer{1, "打开图片失败: image is too large to decode"}; }},
      {"get_thumbnail of a HEIC cut off just after its meta box",
       [](Scene& s) {
         // Keeps half a percent of the file. The expected answer is an empty string with exit code
         // 0, not an error.
         test::write_file(s.dir / "cut.heic", cut_heic(0.005));
         return thumbnail_call("get_thumbnail", s.dir / "cut.heic");
       },
       [](Scene&) { return Answer{0, ""}; }},
      {"get_preview of a HEIC cut off in its last tile",
       [](Scene& s) {
         // Here nearly all of the file is present and only the last thousandth is gone, yet the
         // answer is the same empty string as for the early cut.
         test::write_file(s.dir / "cut.heic", cut_heic(0.999));
         return thumbnail_call("get_preview", s.dir / "cut.heic");
       },
       [](Scene&) { return Answer{0, ""}; }},
      {"get_preview of a FIFO named like a HEIC",
       [](Scene& s) {
         make_fifo(s.dir / "x.heic");
         return thumbnail_call("get_preview", s.dir / "x.heic");
       },
       [](Scene&) { return Answer{1, "打开图片失败: " + kNotRegular}; }},
      {"get_preview of a FIFO named like a video",
       [](Scene& s) {
         // Video and HEIC names must give the same refusal as a .jpg, so that no file type gets to
         // open the FIFO and wait on it.
         make_fifo(s.dir / "x.mov");
         return thumbnail_call("get_preview", s.dir / "x.mov");
       },
       [](Scene&) { return Answer{1, "打开图片失败: " + kNotRegular}; }},
      {"get_thumbnail of a FIFO named like a video",
       [](Scene& s) {
         make_fifo(s.dir / "x.mp4");
         return Call{"get_thumbnail", Json{{"filePath", (s.dir / "x.mp4").string()}}};
       },
       [](Scene&) { return Answer{1, "打开图片失败: " + kNotRegular}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    // prepare must come before expect and the run: it creates the files and routes that the
    // command will meet.
    Call call = c.prepare(scene);
    Answer expected = c.expect(scene);
    const std::string text = call.text.empty() ? call.args.dump() : call.text;
    auto run = test::run_process({TIDELARK_CLI_PATH, "invoke", call.command, text}, {}, kTimeBoundSeconds);
    EXPECT_FALSE(run.timed_out);
    EXPECT_LT(run.peak_rss_kib, kMemoryBoundKib);
    if (run.exit_code != expected.exit_code) {
      ADD_FAILURE() << "exit code " << run.exit_code << ": " << run.out << run.err;
      // After a wrong exit code the expected answer may be on the other stream, so comparing it or
      // checking the files would only add misleading failures.
      continue;
    }
    const std::string& printed = expected.exit_code == 0 ? run.out : run.err;
    // Both streams carry one JSON value, an error being a JSON string. Output that does not parse
    // becomes a discarded value and is reported as a mismatch, with the printed text.
    Json answer = Json::parse(printed, nullptr, false);
    EXPECT_EQ(answer, expected.value) << printed;
    if (c.check) c.check(scene);
  }
}

// Arguments past the bounds never reach a command: the CLI refuses them as
// bad usage, saying which bound they passed.
TEST(HostileInputs, ArgumentsPastTheBoundsAreRefusedBeforeAnyCommand) {
  struct Case {
    const char* what;
    std::string text;
    std::string refusal;
  };
  // The same list of 9000000 bytes as in the settings case, left open here and closed in the table
  // row.
  std::string objects = "[{}";
  for (int i = 1; i < 3'000'000; ++i) objects += ",{}";
  // 65 levels is one past the limit of 64. The 5 MB row is never closed, so it is invalid JSON as
  // well, but the depth has to be what is reported.
  const Case cases[] = {
      {"65 levels of arrays", std::string(65, '[') + std::string(65, ']'),
       "JSON-ARGS refused: the value nests deeper than 64 levels"},
      {"5 MB of [[[[", std::string(5 << 20, '['), "JSON-ARGS refused: the value nests deeper than 64 levels"},
      {"three million empty objects", R"({"paths": )" + objects + "]}",
       "JSON-ARGS refused: the value would take more than 128 MiB in memory"},
      {"not JSON", "{oops", "JSON-ARGS is not valid JSON"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::IsolatedHome home;
    // The shell receives the CLI's path as $0 and this file as $1, which spares both any quoting.
    // exec replaces the shell with the CLI, so the exit code is the CLI's own.
    const auto input = dir / "args.json";
    test::write_file(input, c.text);
    // Through standard input, as arguments too long for a command line go.
    auto run = test::run_process(
        {"/bin/sh", "-c", "exec \"$0\" invoke delete_files - < \"$1\"", TIDELARK_CLI_PATH, input.string()}, {},
        kTimeBoundSeconds);
    EXPECT_FALSE(run.timed_out);
    EXPECT_LT(run.peak_rss_kib, kMemoryBoundKib);
    // Exit code 2 marks bad usage, apart from the 1 of a command that ran and failed.
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    // The newline in the pattern pins the end of the first line; more text may follow it.
    EXPECT_TRUE(run.err.starts_with("tidelark-cli: " + c.refusal + "\n")) << run.err;
  }
}

TEST(HostileInputs, ReadingAFileWeDidNotMake) {
  test::TempDir dir;
  test::write_file(dir / "small", "12345");
  // One byte more than the limit of 4096 passed to read_whole_file below.
  test::write_file(dir / "large", std::string(4097, 'x'));
  make_fifo(dir / "fifo");
  fs::create_symlink("/dev/zero", dir / "zero");
  // A link to a regular file is followed and read, while the link to /dev/zero is refused: what
  // counts is the file at the end of the link.
  fs::create_symlink(dir / "small", dir / "link");
  struct Case {
    fs::path path;
    // Holds either the content or the error text, so one comparison checks success, failure and
    // wording.
    std::expected<std::string, std::string> expected;
  };
  const Case cases[] = {
      {dir / "small", "12345"},
      {dir / "link", "12345"},
      {dir / "large", std::unexpected(platform::os_error_text(EFBIG))},
      {dir / "fifo", std::unexpected(kNotRegular)},
      {dir / "zero", std::unexpected(kNotRegular)},
      {"/dev/zero", std::unexpected(kNotRegular)},
      {dir.path(), std::unexpected(platform::os_error_text(EISDIR))},
      {dir / "missing", std::unexpected(platform::os_error_text(ENOENT))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::read_whole_file(c.path, 4096), c.expected);
  }
}

TEST(HostileInputs, AStagedFileReplacesALinkAndLeavesNothingWhenDropped) {
  test::TempDir dir;
  test::write_file(dir / "victim", "keep");
  fs::create_symlink(dir / "victim", dir / "target");
  {
    // The inner block ends this object's life without a commit, which must discard the
    // half-written content and leave the link at the target as it was.
    auto dropped = platform::StagedFile::create(dir / "target");
    ASSERT_TRUE(dropped.has_value()) << dropped.error();
    ASSERT_TRUE(dropped->write("half"));
  }
  EXPECT_TRUE(fs::is_symlink(dir / "target"));
  auto staged = platform::StagedFile::create(dir / "target");
  ASSERT_TRUE(staged.has_value()) << staged.error();
  // Two writes show that the second continues after the first instead of replacing it.
  ASSERT_TRUE(staged->write("new "));
  ASSERT_TRUE(staged->write("content"));
  // Until this call the new content is not under the target name. The commit puts it there in
  // place of the link, and the file the link pointed to keeps its content.
  ASSERT_TRUE(staged->commit());
  EXPECT_FALSE(fs::is_symlink(dir / "target"));
  EXPECT_EQ(test::read_file(dir / "target"), "new content");
  EXPECT_EQ(test::read_file(dir / "victim"), "keep");
  // Only the two names remain: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace tidelark
