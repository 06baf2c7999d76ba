// download_update against real servers on 127.0.0.1, saving into the update
// folder of a temp home.

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "commands/update_actions.hpp"
#include "commands/update_http.hpp"
#include "loopback_server.hpp"
#include "platform/os_error.hpp"
#include "platform/paths.hpp"
#include "update_commands_fixture.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::LoopbackServer;
using test::read_file;

// Goes through the dispatcher by command name and waits for the answer, so the argument checks run
// as well as the download itself.
CommandResult download(test::UpdateCommands& commands, const std::string& url) {
  return commands.call("download_update", Json{{"url", url}});
}

// With the error_code overload a folder that does not exist yields an empty set instead of
// throwing, so callers may ask before the first download has made it. Subfolders are listed too.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) names.insert(entry.path().filename().string());
  return names;
}

// Binary content with NULs and high bytes, distinct per name.
std::string installer_bytes(const std::string& name) { return std::string("MZ\0\x90\xff", 5) + name + "\r\n\0end"; }

// The body is built from the whole target, not from the file name, so compare a saved file with
// installer_bytes(target). With signed_too false no route is set for the signature.
void serve_installer(LoopbackServer& server, const std::string& target, bool signed_too = true) {
  server.route(target, HttpReply{.body = installer_bytes(target)});
  if (signed_too) server.route(target + ".sig", HttpReply{.body = "sig of " + target});
}

TEST(DownloadUpdate, SavesUnderTheLastSegmentWithItsSignature) {
  test::UpdateCommands commands;
  LoopbackServer server;
  serve_installer(server, "/releases/0.3.0/Setup_0.3.0.exe");
  auto answer = download(commands, server.url("/releases/0.3.0/Setup_0.3.0.exe"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  auto expected = platform::update_dir() / "Setup_0.3.0.exe";
  EXPECT_EQ(*answer, Json(expected.string()));
  EXPECT_TRUE(expected.is_absolute());
  EXPECT_EQ(read_file(expected), installer_bytes("/releases/0.3.0/Setup_0.3.0.exe"));
  EXPECT_EQ(read_file(expected.string() + ".sig"), "sig of /releases/0.3.0/Setup_0.3.0.exe");
  auto requests = server.requests();
  // Exactly two requests, in this order: the installer, then the same address with .sig added. The
  // checks below index into the list and rely on that.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].headers["user-agent"], "Tidelark");
  EXPECT_EQ(requests[1].target, "/releases/0.3.0/Setup_0.3.0.exe.sig");
}

TEST(DownloadUpdate, FileNamesFromTheAddress) {
  struct Case {
    std::string target;
    std::string saved_as;
  };
  // The name is whatever follows the last slash of the target. "/dl/" leaves nothing there, so the
  // fixed name update.exe is used instead.
  const Case cases[] = {
      {"/dl/", "update.exe"},
      // Taken verbatim: no decoding, the query part stays in the name.
      {"/dl/setup.exe?x=1", "setup.exe?x=1"},
      {"/dl/Setup%200.3.exe", "Setup%200.3.exe"},
      // Dots inside a name are fine.
      {"/dl/v1..2.exe", "v1..2.exe"},
      {"/dl/...", "..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // A new home for each case, so neither a file left by an earlier case nor the pruning of old
    // installers can affect what is read back.
    test::UpdateCommands commands;
    LoopbackServer server;
    serve_installer(server, c.target);
    auto answer = download(commands, server.url(c.target));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, Json((platform::update_dir() / c.saved_as).string()));
    EXPECT_EQ(read_file(platform::update_dir() / c.saved_as), installer_bytes(c.target));
  }
}

TEST(DownloadUpdate, RefusesNamesThatCouldLeaveTheUpdateFolder) {
  // Accepted names are saved undecoded, yet these are refused for what they would decode to:
  // %2e%2e is "..", %2F a slash, %5C a backslash, %00 a NUL. Hex digits count in either case.
  // Compare "/dl/...", which is an ordinary name and accepted above.
  const std::string targets[] = {
      "/dl/..",        "/dl/.",           "/dl/%2e%2e",       "/dl/%2E%2e",         "/dl/%2e",
      "/dl/..%2Fx.sh", "/dl/..%2f..%2fx", "/dl/a%5Cb.exe",    "/dl/..%5C..%5Cx.sh", "/dl/a%00b.exe",
      "/dl/a\\b.exe",  "/dl/%2F",         "/dl/x.exe%2F..%2F"};
  test::UpdateCommands commands;
  LoopbackServer server;
  for (const auto& target : targets) {
    SCOPED_TRACE(target);
    // Each target has a working reply, so a refusal can only come from the name and not from a
    // failed request.
    serve_installer(server, target);
    auto answer = download(commands, server.url(target));
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().starts_with("安装程序文件名无效: ")) << answer.error();
  }
  // Refused before anything was sent or written.
  EXPECT_TRUE(server.requests().empty());
  // The update folder lies below the cache root, so this also shows that no folder is made before
  // the name has been checked.
  EXPECT_FALSE(fs::exists(platform::cache_root()));
  // The NUL is added as a one-character string because a plain literal would end at it and lose
  // the rest of the name.
  auto raw_nul = download(
      commands, "http://127.0.0.1:" + std::to_string(server.port()) + "/dl/a" + std::string(1, '\0') + "b.exe");
  ASSERT_FALSE(raw_nul.has_value());
  // A NUL never gets as far as the name: the argument itself is refused.
  EXPECT_TRUE(raw_nul.error().starts_with("invalid args `url` for command `download_update`: ")) << raw_nul.error();
  EXPECT_TRUE(raw_nul.error().ends_with(", expected a path without NUL characters")) << raw_nul.error();
  EXPECT_TRUE(names_in(commands.home().home()).empty());
}

// The limit counts installers, not files: a signature goes or stays with its installer and takes
// no place of its own.
TEST(DownloadUpdate, KeepsTheTwoNewestInstallersWithTheirSignatures) {
  test::UpdateCommands commands;
  LoopbackServer server;
  serve_installer(server, "/a/Setup_0.1.exe");
  // Unsigned, so that two installers make three files. Counting files would already drop something
  // at the second download.
  serve_installer(server, "/a/Setup_0.2.exe", /*signed_too=*/false);
  serve_installer(server, "/a/Setup_0.3.exe");
  auto folder = platform::update_dir();

  ASSERT_TRUE(download(commands, server.url("/a/Setup_0.1.exe")).has_value());
  // Make the order plain even where file times are coarse.
  fs::last_write_time(folder / "Setup_0.1.exe", fs::file_time_type::clock::now() - std::chrono::hours(2));
  fs::last_write_time(folder / "Setup_0.1.exe.sig", fs::file_time_type::clock::now() - std::chrono::hours(2));
  ASSERT_TRUE(download(commands, server.url("/a/Setup_0.2.exe")).has_value());
  fs::last_write_time(folder / "Setup_0.2.exe", fs::file_time_type::clock::now() - std::chrono::hours(1));
  // Made now, it looks newer than Setup_0.2.exe, which is dated an hour back. If folders counted
  // as installers, this one would take the second place and 0.2 would be removed below.
  fs::create_directory(folder / "a folder");
  EXPECT_EQ(names_in(folder),
            (std::set<std::string>{"Setup_0.1.exe", "Setup_0.1.exe.sig", "Setup_0.2.exe", "a folder"}));

  ASSERT_TRUE(download(commands, server.url("/a/Setup_0.3.exe")).has_value());
  // By age: 0.3 is new, 0.2 is one hour old, 0.1 two hours. The first two stay, and 0.1 goes
  // together with its signature.
  EXPECT_EQ(names_in(folder),
            (std::set<std::string>{"Setup_0.2.exe", "Setup_0.3.exe", "Setup_0.3.exe.sig", "a folder"}));
}

TEST(DownloadUpdate, TheFileJustWrittenIsKeptEvenWhenOthersLookNewer) {
  // A clock set back, or copies made later by hand: what was just downloaded
  // is still what the caller is about to install.
  test::UpdateCommands commands;
  LoopbackServer server;
  serve_installer(server, "/Setup_1.0.exe");
  auto folder = platform::update_dir();
  auto tomorrow = fs::file_time_type::clock::now() + std::chrono::hours(24);
  test::write_file(folder / "later_a.exe", "a");
  fs::last_write_time(folder / "later_a.exe", tomorrow + std::chrono::hours(1));
  test::write_file(folder / "later_b.exe", "b");
  fs::last_write_time(folder / "later_b.exe", tomorrow);
  auto answer = download(commands, server.url("/Setup_1.0.exe"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  // By time alone later_a (25 hours ahead) and later_b (24 hours ahead) would fill both places.
  // The new file takes one regardless of its time, and the newest of the others, later_a, gets the
  // second.
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"Setup_1.0.exe", "Setup_1.0.exe.sig", "later_a.exe"}));
}

TEST(DownloadUpdate, UnsignedInstallerIsSavedWithoutAndLosesAStaleSignature) {
  test::UpdateCommands commands;
  LoopbackServer server;
  serve_installer(server, "/Setup.exe");
  ASSERT_TRUE(download(commands, server.url("/Setup.exe")).has_value());
  // Makes sure there is a signature to lose; without it the last check would pass for nothing.
  ASSERT_TRUE(fs::exists(platform::update_dir() / "Setup.exe.sig"));

  server.route("/Setup.exe", HttpReply{.body = "a newer build, never signed"});
  // A missing signature does not fail the download. The old one must still go, since it belongs to
  // the bytes that were just replaced.
  server.route("/Setup.exe.sig", HttpReply{.status = 404});
  auto answer = download(commands, server.url("/Setup.exe"));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(read_file(platform::update_dir() / "Setup.exe"), "a newer build, never signed");
  EXPECT_FALSE(fs::exists(platform::update_dir() / "Setup.exe.sig"));
}

// Three points of failure, each with its own form of error: a bad status, no connection, and a
// body that stops early.
TEST(DownloadUpdate, FailuresLeaveEarlierDownloadsAlone) {
  test::UpdateCommands commands;
  LoopbackServer server;
  serve_installer(server, "/ok/Setup_0.2.exe");
  ASSERT_TRUE(download(commands, server.url("/ok/Setup_0.2.exe")).has_value());

  server.route("/gone/Setup_0.3.exe", HttpReply{.status = 404});
  auto missing = download(commands, server.url("/gone/Setup_0.3.exe"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "HTTP 404: " + server.url("/gone/Setup_0.3.exe"));

  auto refused_url = "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/Setup_0.3.exe";
  auto refused = download(commands, refused_url);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("下载失败: ")) << refused.error();

  // The body breaks off: the client's own description, no prefix.
  server.route("/cut/Setup_0.3.exe", HttpReply{.body = "MZ partial", .mode = HttpReply::Mode::CutBody});
  auto cut = download(commands, server.url("/cut/Setup_0.3.exe"));
  ASSERT_FALSE(cut.has_value());
  EXPECT_FALSE(cut.error().starts_with("下载失败")) << cut.error();
  // The count is what the client was still owed when the connection closed, not the length of the
  // ten bytes given as the body.
  EXPECT_NE(cut.error().find("1000 bytes remaining"), std::string::npos) << cut.error();

  // Neither a partial file nor an empty one is left behind, and a failed download does not prune
  // what was there.
  EXPECT_EQ(names_in(platform::update_dir()), (std::set<std::string>{"Setup_0.2.exe", "Setup_0.2.exe.sig"}));
  EXPECT_EQ(read_file(platform::update_dir() / "Setup_0.2.exe"), installer_bytes("/ok/Setup_0.2.exe"));
}

TEST(DownloadUpdate, UpdateFolderThatCannotBeMadeGivesTheSystemText) {
  test::UpdateCommands commands;
  LoopbackServer server;
  serve_installer(server, "/Setup.exe");
  // A file where the cache folder should be.
  test::write_file(platform::cache_root(), "not a folder");
  auto answer = download(commands, server.url("/Setup.exe"));
  ASSERT_FALSE(answer.has_value());
  // Making a folder below a plain file fails with ENOTDIR. The answer is the bare system text,
  // without the prefix that connection failures get.
  EXPECT_EQ(answer.error(), platform::os_error_text(ENOTDIR));
}

TEST(DownloadUpdate, TargetThatCannotBeWrittenGivesTheSystemText) {
  test::UpdateCommands commands;
  LoopbackServer server;
  serve_installer(server, "/Setup.exe");
  // A folder in the way of the file.
  fs::create_directories(platform::update_dir() / "Setup.exe");
  auto answer = download(commands, server.url("/Setup.exe"));
  ASSERT_FALSE(answer.has_value());
  // EISDIR is what the system gives both for opening a folder to write and for renaming a file
  // onto one, so this check holds for either way of saving.
  EXPECT_EQ(answer.error(), platform::os_error_text(EISDIR));
}

TEST(DownloadUpdate, ABodyPastTheCapIsRefusedAndNothingOfItKept) {
  test::UpdateCommands commands;
  LoopbackServer server;
  serve_installer(server, "/ok/Setup_0.2.exe");
  ASSERT_TRUE(download(commands, server.url("/ok/Setup_0.2.exe")).has_value());
  // No length announced: the cap is reached while streaming.
  server.route("/endless/Setup.exe", HttpReply{.body = "MZ", .mode = HttpReply::Mode::Endless});
  // Called directly because the cap is its second argument, while the command is given only a url.
  // 1 << 20 is 1048576 bytes, the number in the message.
  auto endless = updates::download_update(server.url("/endless/Setup.exe"), 1 << 20);
  ASSERT_FALSE(endless.has_value());
  EXPECT_EQ(endless.error(), "the response is larger than the limit of 1048576 bytes");
  // Announced too large: refused on the headers.
  server.route("/big/Setup.exe",
               HttpReply{.body = "MZ", .headers = {{"Content-Length", "1048577"}}, .mode = HttpReply::Mode::Endless});
  // The announced length is the cap plus one, the smallest that must be refused. The message is
  // the same as when the cap is reached while streaming.
  auto big = updates::download_update(server.url("/big/Setup.exe"), 1 << 20);
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error(), "the response is larger than the limit of 1048576 bytes");
  EXPECT_EQ(names_in(platform::update_dir()), (std::set<std::string>{"Setup_0.2.exe", "Setup_0.2.exe.sig"}));
}

TEST(DownloadUpdate, SettingsCommandsAnswerWhileADownloadWaits) {
  // Declared before the fixture so that it is destroyed after it: the callback holds a reference
  // to this promise and may still run while the fixture shuts down.
  std::promise<CommandResult> downloaded;
  test::UpdateCommands commands;
  // Optional so that the test can stop the server in the middle, which is what ends the silent
  // download.
  std::optional<LoopbackServer> server(std::in_place);
  server->route("/Setup.exe", HttpReply{.mode = HttpReply::Mode::Silent});
  commands.dispatcher().call("download_update", Json{{"url", server->url("/Setup.exe")}},
                             [&downloaded](CommandResult result) { downloaded.set_value(std::move(result)); });
  // The server says nothing until it stops, so the download cannot end
  // before these answers; they come one at a time in order.
  for (const char* folder : {"/a", "/b", "/c"}) {
    // This waits for its answer, so it would hang here if settings commands had to queue behind
    // the download.
    auto added = commands.call("add_recent_folder", Json{{"folderPath", folder}});
    ASSERT_TRUE(added.has_value()) << added.error();
  }
  auto config = commands.call("get_config", Json::object());
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ((*config)["recent_folders"], Json::array({"/c", "/b", "/a"}));
  auto pending = downloaded.get_future();
  // A zero wait only looks: the download is still open, so the answers above really came during it
  // and not after it.
  EXPECT_EQ(pending.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  server.reset();
  auto answer = pending.get();
  ASSERT_FALSE(answer.has_value());
  EXPECT_TRUE(answer.error().starts_with("下载失败: ")) << answer.error();
}

TEST(DownloadUpdate, QuittingAbandonsTheDownloadAndDropsTheCallsQueuedBehindIt) {
  LoopbackServer server;
  // One byte a second: without an abort this download runs for ten minutes.
  server.route("/Setup.exe", HttpReply{.body = std::string(600, 'x'), .mode = HttpReply::Mode::Trickle});
  server.route("/Second.exe", HttpReply{.body = installer_bytes("Second.exe")});
  // The callbacks below refer to these locals, so they come before the fixture and outlive it even
  // if an assertion leaves the test early.
  std::promise<CommandResult> first;
  auto first_answer = first.get_future();
  std::atomic<bool> second_answered{false};
  test::UpdateCommands commands;
  const fs::path folder = platform::update_dir();
  commands.dispatcher().call("download_update", Json{{"url", server.url("/Setup.exe")}},
                             [&first](CommandResult result) { first.set_value(std::move(result)); });
  // Its route works, so if this call were ever run it would show up in the server's requests and
  // in the folder.
  commands.dispatcher().call("download_update", Json{{"url", server.url("/Second.exe")}},
                             [&second_answered](CommandResult) { second_answered = true; });
  // The partial file shows once the first bytes have come.
  for (int i = 0; i < 400 && names_in(folder).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The loop gives up after 400 waits of 50 ms, about 20 seconds.
  ASSERT_FALSE(names_in(folder).empty()) << "the download never started";

  // What a quit does: the dispatcher goes. A hang, not a slow quit, fails here.
  auto quit = std::async(std::launch::async, [&commands] { commands.quit(); });
  ASSERT_EQ(quit.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // No waiting allowed: the running download must have been answered by the time quit() returns.
  ASSERT_EQ(first_answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  auto answer = first_answer.get();
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), update_http::kAbandonedText);
  // Queued calls are dropped without their callback being run, so a caller cannot count on an
  // answer once the dispatcher is gone.
  EXPECT_FALSE(second_answered) << "a call queued behind the download ran or was answered";
  EXPECT_EQ(names_in(folder), std::set<std::string>()) << "the partial file stayed";
  // Neither the second installer nor a signature was asked for after the abort.
  for (const auto& request : server.requests()) EXPECT_EQ(request.target, "/Setup.exe");
}

}  // namespace
}  // namespace tidelark
