// The WinHTTP client against a loopback server under Wine: bodies, the
// redirect count and the http/https rule, byte caps before and during the
// body, the time bound and a stop request.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "commands/update_http.hpp"
#include "support/test_support.hpp"
#include "support/windows/wine.hpp"

namespace tidelark {
namespace {

using namespace std::chrono_literals;
using Stage = update_http::Outcome::Stage;

std::string base() {
  const char* folder = std::getenv("TIDELARK_TEST_SERVER");
  if (folder == nullptr) return {};
  const std::string port = test::read_file(std::filesystem::path(folder) / "port");
  return port.empty() ? std::string() : "http://127.0.0.1:" + port;
}

TEST(WindowsHttp, BodiesRedirectsAndCaps) {
  ASSERT_FALSE(base().empty()) << "no loopback server (TIDELARK_TEST_SERVER)";
  struct Case {
    std::string path;
    update_http::Limits limits;
    Stage stage;
    // Compared for Complete and BodyFailed only, so the 0 in the NotSent rows is never checked.
    long status;
    std::string body;   // when Complete
    std::string error;  // a part of it, otherwise
  };
  // Fields that are not named keep their defaults, so the plain /hop/3 row also relies on the
  // default redirect limit letting it through.
  const update_http::Limits plain{.total = 10s, .max_body = 1000};
  // A 404 is still Complete, because the stage tells how far the transfer came and not what the
  // server thought of it. The cap is inclusive: 5000 bytes pass with max_body 5000 and fail with
  // 1000.
  const Case cases[] = {
      {"/hello", plain, Stage::Complete, 200, "hello from the loopback", ""},
      {"/agent", plain, Stage::Complete, 200, "Tidelark", ""},
      {"/missing", plain, Stage::Complete, 404, "not here", ""},
      {"/hop/3", plain, Stage::Complete, 200, "hello from the loopback", ""},
      {"/hop/3", {.total = 10s, .max_redirects = 2, .max_body = 1000}, Stage::NotSent, 0, "", "too many redirects"},
      {"/to-ftp", plain, Stage::NotSent, 0, "", "ftp://"},
      {"/big", plain, Stage::BodyFailed, 200, "", update_http::too_large_text(1000)},
      {"/chunked", plain, Stage::BodyFailed, 200, "", update_http::too_large_text(1000)},
      {"/chunked", {.total = 10s, .max_body = 5000}, Stage::Complete, 200, std::string(5000, 'y'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto outcome = update_http::get(base() + c.path, c.limits);
    EXPECT_EQ(outcome.stage, c.stage) << outcome.error;
    if (c.stage == Stage::Complete) {
      EXPECT_EQ(outcome.status, c.status);
      EXPECT_EQ(outcome.body, c.body);
    } else {
      EXPECT_NE(outcome.error.find(c.error), std::string::npos) << outcome.error;
      if (c.stage == Stage::BodyFailed) {
        EXPECT_EQ(outcome.status, c.status);
      }
    }
  }
  // A scheme other than http or https is refused before anything is sent.
  EXPECT_EQ(update_http::get("file:///C:/windows/win.ini", plain).stage, Stage::NotSent);
}

TEST(WindowsHttp, ASinkSeesTheBodyInPiecesAndMayEndIt) {
  ASSERT_FALSE(base().empty()) << "no loopback server (TIDELARK_TEST_SERVER)";
  std::string seen;
  // The sink answers each piece: nullopt lets the transfer go on, a text ends it. How the body is
  // split is left open, so only the joined pieces are compared.
  auto taken = update_http::get(base() + "/chunked", {.total = 10s, .max_body = 5000},
                                [&](long status, std::string_view piece) -> std::optional<std::string> {
                                  EXPECT_EQ(status, 200);
                                  seen.append(piece);
                                  return std::nullopt;
                                });
  EXPECT_EQ(taken.stage, Stage::Complete);
  // With a sink the bytes go there alone and the outcome's body stays empty.
  EXPECT_TRUE(taken.body.empty());
  EXPECT_EQ(seen, std::string(5000, 'y'));
  auto refused = update_http::get(base() + "/chunked", {.total = 10s, .max_body = 5000},
                                  [](long, std::string_view) { return std::optional<std::string>("disk full"); });
  // The sink's own text becomes the error unchanged, so a caller can tell its refusal from a
  // network failure.
  EXPECT_EQ(refused.stage, Stage::BodyFailed);
  EXPECT_EQ(refused.error, "disk full");
}

TEST(WindowsHttp, TheTimeBoundAndAStopEndASlowBody) {
  ASSERT_FALSE(base().empty()) << "no loopback server (TIDELARK_TEST_SERVER)";
  auto started = std::chrono::steady_clock::now();
  auto timed_out = update_http::get(base() + "/slow", {.total = 1500ms, .max_body = 1000});
  EXPECT_EQ(timed_out.stage, Stage::BodyFailed) << timed_out.error;
  // Well above the 1.5 s bound to allow for a slow machine, but still low enough to show that the
  // read does not hang.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 6s);

  std::stop_source stop;
  // The thread uses stop by reference and must be joined before the test returns. No ASSERT may
  // stand between here and the join: it would return early, and destroying a joinable std::thread
  // ends the whole program.
  std::thread stopper([&] {
    std::this_thread::sleep_for(500ms);
    stop.request_stop();
  });
  started = std::chrono::steady_clock::now();
  // The time bound is 3 s: a stop that works ends the read well before it.
  auto abandoned = update_http::get(base() + "/slow", {.total = 3s, .max_body = 1000}, {}, stop.get_token());
  stopper.join();
  // The stop has to win even where the read ends only at the time bound: the outcome is then
  // Abandoned and not a timeout.
  EXPECT_EQ(abandoned.stage, Stage::Abandoned);
  EXPECT_EQ(abandoned.error, update_http::kAbandonedText);
  if (test::under_wine()) {
    std::printf(
        "skipped how soon a stop ends the read: Wine's WinHTTP does not end a blocked read when its "
        "request handle is closed, so the stop shows only at the time bound\n");
    return;
  }
  // The stop comes after about 500 ms, which leaves some 2 s of slack. The limit stays under the 3
  // s bound, so passing shows that the stop ended the read.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
}

}  // namespace
}  // namespace tidelark
