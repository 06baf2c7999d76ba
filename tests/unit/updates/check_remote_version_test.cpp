// check_remote_version against real servers on 127.0.0.1.

#include <future>
#include <string>

#include <gtest/gtest.h>

#include "loopback_server.hpp"
#include "update_commands_fixture.hpp"

namespace tidelark {
namespace {

using test::HttpReply;
using test::LoopbackServer;

// Runs check_remote_version against loopback servers and tells its failures apart by their text: a
// request without a usable response, a status outside 2xx, and a body that cannot be read or
// parsed. A typical test registers routes on its server, calls the command through this helper,
// and reads the server's request log where the number or order of requests matters. The timeout
// test goes to the dispatcher directly so that two calls can overlap. The last test covers run
// modes and argument checks of the three update commands and needs no server.
CommandResult check(test::UpdateCommands& commands, const std::string& url) {
  return commands.call("check_remote_version", Json{{"url", url}});
}

TEST(CheckRemoteVersion, AnswersTheServedJsonAsServed) {
  struct Case {
    const char* what;
    std::string body;
  };
  // The answer is passed on without a check of its shape: an array or a bare string is as good as
  // a manifest. Key order has to survive parsing, since dump() is compared with the served text
  // and zeta stands before version there. 12345678901234 does not fit in 32 bits and must still
  // come back digit for digit.
  const Case cases[] = {
      {"manifest", R"({"version":"0.3.0","downloadUrl":"http://h/Setup_0.3.0.exe","releaseNotes":"a\nb"})"},
      {"extra keys, unusual order",
       R"({"zeta":1,"version":"1.0.0","extra":{"nested":[true,null]},"downloadUrl":"x","big":12345678901234})"},
      {"array", R"([{"version":"0.3.0"},2,"three"])"},
      {"bare string", R"("just text")"},
  };
  test::UpdateCommands commands;
  LoopbackServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.route("/tidelark/version.json?t=1718000000000", HttpReply{.body = c.body});
    auto answer = check(commands, server.url("/tidelark/version.json?t=1718000000000"));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(answer->dump(), c.body);
  }
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), std::size(cases));
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/tidelark/version.json?t=1718000000000");
  EXPECT_EQ(requests[0].headers["user-agent"], "Tidelark");
}

TEST(CheckRemoteVersion, StatusOutside2xxNamesStatusAndAddress) {
  // 301 without a Location is not followed: it is the answer.
  const int statuses[] = {503, 404, 500, 301};
  test::UpdateCommands commands;
  LoopbackServer server;
  for (int status : statuses) {
    SCOPED_TRACE(status);
    auto target = "/s" + std::to_string(status) + "/tidelark/version.json?t=5";
    // The body is valid JSON and would parse, so the error shows that the status decides first.
    server.route(target, HttpReply{.status = status, .body = R"({"version":"9.9.9"})"});
    auto answer = check(commands, server.url(target));
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "HTTP " + std::to_string(status) + ": " + server.url(target));
  }
}

TEST(CheckRemoteVersion, BodiesThatAreNotJson) {
  struct Case {
    const char* what;
    HttpReply reply;
  };
  // All three replies have a 2xx status and get past the status check. The 204 then fails because
  // an empty text is not a JSON value.
  const Case cases[] = {
      {"html error page", {.status = 200, .body = "<html><body>502 Bad Gateway</body></html>"}},
      {"empty 204", {.status = 204}},
      {"truncated manifest", {.status = 200, .body = R"({"version":"0.3.0","downloadUrl":)"}},
  };
  test::UpdateCommands commands;
  LoopbackServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.route("/tidelark/version.json", c.reply);
    auto answer = check(commands, server.url("/tidelark/version.json"));
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().starts_with("JSON 解析失败: ")) << answer.error();
    // Some detail must follow the prefix, or the cause would be lost.
    EXPECT_GT(answer.error().size(), std::string("JSON 解析失败: ").size());
  }
}

TEST(CheckRemoteVersion, SilentServerAndStalledBodyHitTheFiveSecondLimit) {
  // Both at once: the command is async, so neither waits for the other.
  test::UpdateCommands commands;
  LoopbackServer server;
  server.route("/silent", HttpReply{.mode = HttpReply::Mode::Silent});
  server.route("/stalled", HttpReply{.body = R"({"version":"1.0.0"})", .mode = HttpReply::Mode::StallAfterHeaders});
  // Each callback fills its own promise and get() below blocks until that has happened, so the two
  // answers may arrive in either order.
  std::promise<CommandResult> silent;
  std::promise<CommandResult> stalled;
  commands.dispatcher().call("check_remote_version", Json{{"url", server.url("/silent")}},
                             [&](CommandResult r) { silent.set_value(std::move(r)); });
  commands.dispatcher().call("check_remote_version", Json{{"url", server.url("/stalled")}},
                             [&](CommandResult r) { stalled.set_value(std::move(r)); });

  auto no_answer = silent.get_future().get();
  ASSERT_FALSE(no_answer.has_value());
  EXPECT_TRUE(no_answer.error().starts_with("网络请求失败: ")) << no_answer.error();
  EXPECT_NE(no_answer.error().find("timed out"), std::string::npos) << no_answer.error();

  // Headers came, the body did not: a read failure, not a failed request.
  auto no_body = stalled.get_future().get();
  ASSERT_FALSE(no_body.has_value());
  EXPECT_TRUE(no_body.error().starts_with("JSON 解析失败: ")) << no_body.error();
  EXPECT_NE(no_body.error().find("timed out"), std::string::npos) << no_body.error();
}

TEST(CheckRemoteVersion, FollowsUpToTenRedirectsInARow) {
  test::UpdateCommands commands;
  LoopbackServer server;
  // /hop/N redirects to /hop/N-1; /hop/0 serves the manifest.
  for (int n = 1; n <= 11; ++n) {
    // Odd hops answer 302 and even ones 301, so the chain shows that both are followed.
    server.route("/hop/" + std::to_string(n), test::redirect_to("/hop/" + std::to_string(n - 1), n % 2 ? 302 : 301));
  }
  server.route("/hop/0", HttpReply{.body = R"({"version":"2.0.0"})"});

  auto ten = check(commands, server.url("/hop/10"));
  ASSERT_TRUE(ten.has_value()) << ten.error();
  EXPECT_EQ(ten->dump(), R"({"version":"2.0.0"})");
  // Ten redirects, from /hop/10 down to /hop/1, plus the final answer of /hop/0.
  EXPECT_EQ(server.requests().size(), 11u);
  for (const auto& request : server.requests()) EXPECT_EQ(request.headers.at("user-agent"), "Tidelark");

  auto eleven = check(commands, server.url("/hop/11"));
  ASSERT_FALSE(eleven.has_value());
  EXPECT_TRUE(eleven.error().starts_with("网络请求失败: ")) << eleven.error();
  EXPECT_NE(eleven.error().find("redirects"), std::string::npos) << eleven.error();
  // The chain was cut before its end was asked for.
  auto requests = server.requests();
  // The second call asks for /hop/11 down to /hop/1, again 11 requests. The redirect that /hop/1
  // returns would be the eleventh and is not followed.
  EXPECT_EQ(requests.size(), 11u + 11u);
  EXPECT_EQ(requests.back().target, "/hop/1");
}

TEST(CheckRemoteVersion, RequestsThatCannotBeSent) {
  // A port nobody listens on, a malformed host, a scheme other than HTTP and an empty address
  // share one prefix. For the file address this also shows that the file is not read, since its
  // content would have led to an answer or a JSON error.
  const std::string cases[] = {
      "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/tidelark/version.json",
      "http://[not an address/tidelark/version.json",
      "file:///etc/hostname",
      "",
  };
  test::UpdateCommands commands;
  for (const auto& url : cases) {
    SCOPED_TRACE(url);
    auto answer = check(commands, url);
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(answer.error().starts_with("网络请求失败: ")) << answer.error();
    EXPECT_GT(answer.error().size(), std::string("网络请求失败: ").size());
  }
}

TEST(UpdateCommands, RunModesAndArgumentErrors) {
  test::UpdateCommands commands;
  EXPECT_EQ(commands.table().find("check_remote_version")->mode, CommandMode::Async);
  EXPECT_EQ(commands.table().find("download_update")->mode, CommandMode::Background);
  EXPECT_EQ(commands.table().find("install_update")->mode, CommandMode::Sync);

  const std::pair<const char*, const char*> commands_and_keys[] = {
      {"check_remote_version", "url"}, {"download_update", "url"}, {"install_update", "path"}};
  for (auto [name, key] : commands_and_keys) {
    SCOPED_TRACE(name);
    // With an empty object the text ends in "command check_remote_version missing required key
    // url" for the first pair, so the caller learns both the command and the key.
    auto missing = commands.call(name, Json::object());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), std::string("invalid args `") + key + "` for command `" + name + "`: command " + name +
                                   " missing required key " + key);
    auto wrong = commands.call(name, Json{{key, 7}});
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error(), std::string("invalid args `") + key + "` for command `" + name +
                                 "`: invalid type: integer `7`, expected a string");
  }
  // install_update was called with bad arguments only, and those must not lead to an exit.
  EXPECT_FALSE(commands.exit_requested());
}

}  // namespace
}  // namespace tidelark
