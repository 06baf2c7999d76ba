// install_update: signature check, starting the installer with "/P", and the
// exit request; in this process and through the command line as a child.

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "loopback_server.hpp"
#include "platform/detached_process.hpp"
#include "platform/paths.hpp"
#include "update_commands_fixture.hpp"
#include "update_test_support.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::LoopbackServer;

// Sends the path as the command's "path" argument in plain text. The refusals checked below quote
// that same text back.
CommandResult install(test::UpdateCommands& commands, const fs::path& path) {
  return commands.call("install_update", Json{{"path", path.string()}});
}

// Looks at the owner's bit alone. The file must exist: for a missing path, status reports unknown
// permissions with every bit set, and the answer would be true.
bool owner_can_execute(const fs::path& path) {
  return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// Serves a recording installer signed with `private_pem` (or unsigned) and
// downloads it through the command; answers the saved path.
fs::path download_installer(test::UpdateCommands& commands, LoopbackServer& server, const fs::path& record,
                            const std::optional<std::string>& private_pem) {
  // The replies are routed before the download is called, because a target without a route gets
  // 404. Without a key, the .sig target stays unrouted.
  auto script = test::recording_installer(record);
  server.route("/rel/Setup_0.3.0.sh", HttpReply{.body = script});
  if (private_pem) server.route("/rel/Setup_0.3.0.sh.sig", HttpReply{.body = test::sign(script, *private_pem)});
  auto saved = commands.call("download_update", Json{{"url", server.url("/rel/Setup_0.3.0.sh")}});
  // A failed download throws, because the ASSERT macros can only be used in functions that return
  // void. The test framework reports the exception as a failure of the calling test.
  if (!saved) throw std::runtime_error(saved.error());
  return saved->get<std::string>();
}

TEST(InstallUpdate, StartsTheSignedInstallerWithSlashPThenAsksToExit) {
  test::UpdateCommands commands;
  LoopbackServer server;
  test::TempDir out;
  auto installer = download_installer(commands, server, out / "record", test::build_test_key().private_pem);
  // The download must leave the file without the right to run. Otherwise the check after the
  // install could not show that install_update grants it.
  ASSERT_FALSE(owner_can_execute(installer));

  auto answer = install(commands, installer);
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer, Json(nullptr));
  EXPECT_TRUE(owner_can_execute(installer));
  // Only the owner gains the right to run it.
  EXPECT_EQ(fs::status(installer).permissions() & (fs::perms::group_exec | fs::perms::others_exec), fs::perms::none);

  // The command can answer before the script has written anything, so the record is polled for.
  // Its pid is needed for the last check.
  auto record = test::wait_for_record(out / "record");
  ASSERT_TRUE(record.has_value()) << "the installer did not run";
  EXPECT_EQ(record->args, std::vector<std::string>{"/P"});
  // A request that never comes gives nullopt after the wait. That is not equal to 0, so a timeout
  // fails here too.
  EXPECT_EQ(commands.wait_for_exit_request(), 0);
  // Not waited for by the command, yet not left as a zombie either.
  EXPECT_TRUE(test::wait_until_reaped(record->pid));
}

// The installer starts from the bytes that were checked: what lies at its
// path afterwards (here: nothing at all) plays no part.
TEST(InstallUpdate, StartsFromTheCheckedBytesNotFromThePath) {
  test::TempDir out;
  const fs::path gone = out / "Setup_0.3.0.sh";  // never written
  // The script text goes in as the image itself. "two words" shows that arguments are passed on
  // one by one: if they were joined and split again at spaces, the record would hold three instead
  // of two.
  auto started = platform::start_detached_image(test::recording_installer(out / "record"), gone, {"/P", "two words"});
  ASSERT_TRUE(started.has_value()) << started.error();
  auto record = test::wait_for_record(out / "record");
  ASSERT_TRUE(record.has_value()) << "the image did not run";
  EXPECT_EQ(record->args, (std::vector<std::string>{"/P", "two words"}));
  EXPECT_TRUE(test::wait_until_reaped(record->pid));
  // Starting the image must not create a file at the given path either.
  EXPECT_FALSE(fs::exists(gone));

  // The text has neither a "#!" line nor a program header, so the system refuses to execute it
  // with error 8. The caller must receive that error instead of a started process.
  auto not_a_program = platform::start_detached_image("release notes, not a program\n", gone, {});
  ASSERT_FALSE(not_a_program.has_value());
  EXPECT_EQ(not_a_program.error(), "Exec format error (os error 8)");
}

TEST(InstallUpdate, RefusesWithoutAValidSignatureAndStartsNothing) {
  // The script serves only as content to be signed and compared, so its record path need not
  // exist.
  const std::string script_text = test::recording_installer("/nonexistent/record");
  const auto key = test::build_test_key();
  const auto good = test::sign(script_text, key.private_pem);
  std::string flipped = good;
  // Flips the lowest bit of one byte, for example 0x41 to 0x40. The length stays at 64 bytes, so
  // this case can only be caught by the signature check itself, not by a length check.
  flipped[10] = static_cast<char>(flipped[10] ^ 0x01);
  struct Case {
    const char* what;
    std::optional<std::string> signature;  // nullopt: no .sig file at all
    std::string content;                   // what the installer file holds
    const char* error_prefix;
  };
  // Only an absent .sig file counts as "not signed"; an empty one is an invalid signature. A good
  // signature is 64 raw bytes, so the cases with 63, 65, 0 and 128 bytes have the wrong length.
  // The others have the right length but do not match the content or the key.
  const Case cases[] = {
      {"no signature file", std::nullopt, script_text, "安装程序没有签名: 找不到 "},
      {"one bit flipped", flipped, script_text, "安装程序签名无效: "},
      {"installer changed after signing", good, script_text + "rm -rf \"$HOME\"\n", "安装程序签名无效: "},
      {"signed by another key", test::sign(script_text, test::generate_ed25519_key().private_pem), script_text,
       "安装程序签名无效: "},
      {"signature of other data", test::sign("something else", key.private_pem), script_text, "安装程序签名无效: "},
      {"cut short", good.substr(0, 63), script_text, "安装程序签名无效: "},
      {"one byte too many", good + "x", script_text, "安装程序签名无效: "},
      {"empty", std::string(), script_text, "安装程序签名无效: "},
      {"hex text instead of raw bytes", std::string(128, 'a'), script_text, "安装程序签名无效: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new fixture, and with it a new home and a new exit state. A file or request
    // from one case cannot affect the next.
    test::UpdateCommands commands;
    auto installer = platform::update_dir() / "Setup.sh";
    test::write_file(installer, c.content);
    // Starts from read and write for the owner only, so an execute bit found later can only have
    // been set by the command.
    fs::permissions(installer, fs::perms::owner_read | fs::perms::owner_write);
    // An empty string still writes a .sig file of zero bytes; only nullopt leaves it out.
    if (c.signature) test::write_file(installer.string() + ".sig", *c.signature);

    auto answer = install(commands, installer);
    ASSERT_FALSE(answer.has_value());
    // Only the beginning is compared, because the rest holds a path that differs from run to run.
    // The next check makes sure the path is named.
    EXPECT_TRUE(answer.error().starts_with(c.error_prefix)) << answer.error();
    EXPECT_NE(answer.error().find(installer.string()), std::string::npos) << answer.error();
    // Refused before it was made runnable, and the application stays.
    EXPECT_FALSE(owner_can_execute(installer));
    EXPECT_FALSE(commands.exit_requested());
  }
}

TEST(InstallUpdate, InstallerThatIsMissingOrCannotStart) {
  test::UpdateCommands commands;
  const auto key = test::build_test_key();

  // There is no .sig file here either, yet the error is about the installer. A missing installer
  // is therefore reported ahead of a missing signature.
  auto missing = install(commands, platform::update_dir() / "gone.exe");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "无法验证安装程序签名: No such file or directory (os error 2)");

  auto folder = platform::update_dir() / "a folder";
  fs::create_directories(folder);
  // The folder exists, so this is not the "No such file" case: reading a directory as a file fails
  // with error 21.
  auto directory = install(commands, folder);
  ASSERT_FALSE(directory.has_value());
  EXPECT_EQ(directory.error(), "无法验证安装程序签名: Is a directory (os error 21)");

  // Signed, but neither a program nor a script.
  auto not_a_program = platform::update_dir() / "notes.txt";
  test::write_file(not_a_program, "release notes, not a program\n");
  // The signature is made with the trusted key, so the check passes and the error must come from
  // the start.
  test::write_file(not_a_program.string() + ".sig", test::sign("release notes, not a program\n", key.private_pem));
  auto cannot_start = install(commands, not_a_program);
  ASSERT_FALSE(cannot_start.has_value());
  EXPECT_EQ(cannot_start.error(), "启动安装程序失败: Exec format error (os error 8)");

  // A script whose interpreter is missing.
  auto no_interpreter = platform::update_dir() / "setup.run";
  // For a script, the system reports a missing interpreter as "No such file", although the script
  // itself exists. The text before the colon tells this failure apart from a missing installer.
  const std::string text = "#!/nonexistent/interpreter\n";
  test::write_file(no_interpreter, text);
  test::write_file(no_interpreter.string() + ".sig", test::sign(text, key.private_pem));
  auto no_start = install(commands, no_interpreter);
  ASSERT_FALSE(no_start.has_value());
  EXPECT_EQ(no_start.error(), "启动安装程序失败: No such file or directory (os error 2)");

  // One fixture served all four attempts, so this single look covers each of them.
  EXPECT_FALSE(commands.exit_requested());
}

TEST(InstallUpdateCli, TestKeyBuildStartsTheInstallerAndEndsWithCodeZero) {
  test::IsolatedHome home;
  LoopbackServer server;
  test::TempDir out;
  auto script = test::recording_installer(out / "record");
  server.route("/rel/Setup_0.3.0.sh", HttpReply{.body = script});
  server.route("/rel/Setup_0.3.0.sh.sig", HttpReply{.body = test::sign(script, test::build_test_key().private_pem)});

  // Download and install run as two separate processes. What the second needs from the first is
  // the saved files and the path it printed.
  auto downloaded = test::run_process({TIDELARK_TESTKEY_CLI_PATH, "invoke", "download_update",
                                       Json{{"url", server.url("/rel/Setup_0.3.0.sh")}}.dump()});
  ASSERT_EQ(downloaded.exit_code, 0) << downloaded.err;
  // The path is printed as a JSON string, with quotes and escapes, so it is parsed before it is
  // passed on.
  auto path = Json::parse(downloaded.out).get<std::string>();

  auto installed =
      test::run_process({TIDELARK_TESTKEY_CLI_PATH, "invoke", "install_update", Json{{"path", path}}.dump()});
  EXPECT_FALSE(installed.timed_out);
  EXPECT_EQ(installed.exit_code, 0) << installed.err;
  // The command's null result is printed as JSON, followed by a line break.
  EXPECT_EQ(installed.out, "null\n");
  // The installer may still be running when the command line has ended, so its record is waited
  // for here too.
  auto record = test::wait_for_record(out / "record");
  ASSERT_TRUE(record.has_value()) << "the installer did not run";
  EXPECT_EQ(record->args, std::vector<std::string>{"/P"});
}

TEST(InstallUpdateCli, ShippedBuildRefusesAnInstallerSignedWithTheTestKey) {
  // The shipped key is fixed at build time; nothing a test does reaches it.
  test::IsolatedHome home;
  test::TempDir out;
  auto installer = platform::update_dir() / "Setup_0.3.0.sh";
  auto script = test::recording_installer(out / "record");
  test::write_file(installer, script);
  // The signature is well formed and matches the script. Only the key differs from the one this
  // build trusts, so the refusal comes from the key alone.
  test::write_file(installer.string() + ".sig", test::sign(script, test::build_test_key().private_pem));

  auto r = test::run_cli("install_update", Json{{"path", installer.string()}}.dump());
  EXPECT_EQ(r.exit_code, 1);
  // The error arrives on the error stream as a JSON string and must match in full, path included.
  EXPECT_EQ(Json::parse(r.err), "安装程序签名无效: " + installer.string());
  EXPECT_FALSE(owner_can_execute(installer));
}

}  // namespace
}  // namespace tidelark
