// The dev server as a child process, spoken to over raw sockets: refusals on
// the headers alone, a body cap, an idle timeout, and no stall on a FIFO.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "config/json_read.hpp"
#include "lib/web/call_protocol.hpp"
#include "loopback_server.hpp"
#include "platform/paths.hpp"
#include "support/test_support.hpp"

// Starts the dev server binary as a child and checks, over hand-written HTTP requests, how it
// refuses, times out and shuts down. DevServerProcess spawns the child and learns its port and
// token from the line it prints; the tests build their requests from those. A request goes out
// through connect_to and send_text, and receive collects the answer until it is complete, closed
// or overdue. The child gets the test's own environment at the spawn, so each test sets up its
// IsolatedHome first. Without TIDELARK_DEVSERVER_PATH a single skipped test stands in for the
// rest.
extern char** environ;

namespace tidelark {
namespace {

namespace fs = std::filesystem;
using json::Json;
using Clock = std::chrono::steady_clock;

// A hang, not a slow answer: generous on a busy machine.
constexpr auto kBound = std::chrono::seconds(20);

#ifdef TIDELARK_DEVSERVER_PATH

class DevServerProcess {
 public:
  explicit DevServerProcess(unsigned idle_seconds) {
    int out[2];
    // Close-on-exec keeps both pipe ends from leaking into the child. The copy that dup2 makes on
    // descriptor 1 does not carry the flag, so the child still has the pipe as its stdout.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // argv points into this string's buffer, so it has to stay alive and unchanged until
    // posix_spawn returns.
    std::string idle = std::to_string(idle_seconds);
    std::vector<char*> argv = {const_cast<char*>(TIDELARK_DEVSERVER_PATH), const_cast<char*>("--idle-seconds"),
                               idle.data(), nullptr};
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held its own write end, the pipe would never report end of file, and a
    // child that died early would cost the full bound below instead of ending the read loop at
    // once.
    close(out[1]);
    // posix_spawn returns the error number itself. A throwing constructor runs no destructor, so
    // the read end is closed by hand first.
    if (rc != 0) {
      close(out[0]);
      throw std::runtime_error("cannot start the dev server");
    }
    // "listening http://127.0.0.1:<port>/ token=<token>"
    std::string line;
    auto deadline = Clock::now() + kBound;
    // The line may arrive in several pieces, so they are gathered until the newline. Polling for
    // 200 ms at a time lets the deadline be checked even when the child prints nothing.
    while (line.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd fd{out[0], POLLIN, 0};
      if (poll(&fd, 1, 200) <= 0) continue;
      char buffer[256];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      // Zero is end of file: the child closed its stdout before a full line came. The search for
      // the two markers below then decides whether to throw.
      if (n <= 0) break;
      line.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    auto colon = line.find("127.0.0.1:");
    auto token = line.find("token=");
    if (colon == std::string::npos || token == std::string::npos) throw std::runtime_error("no listening line");
    port_ = std::stoi(line.substr(colon + 10));
    // Takes what lies between "token=" (six characters) and the newline. With "token=abc", the
    // marker at 33 and the newline at 42, the length is 42 - 33 - 6 = 3.
    token_ = line.substr(token + 6, line.find('\n') - token - 6);
  }

  // Does nothing once terminate_within has reaped the child. Otherwise the wait after the signal
  // keeps the child from staying behind as a zombie.
  ~DevServerProcess() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  // Sends SIGTERM and waits up to `bound` for the server to end; its exit
  // status, or nothing when it was still running (it is killed then).
  std::optional<int> terminate_within(std::chrono::seconds bound) {
    kill(pid_, SIGTERM);
    int status = 0;
    for (auto deadline = Clock::now() + bound; Clock::now() < deadline;) {
      // WNOHANG makes this a check rather than a wait, so the deadline holds. The status returned
      // is the raw wait status, to be read with WIFEXITED and WEXITSTATUS.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Tells the destructor that the child is reaped. The system may give the number to another
        // process, which a second signal could hit.
        pid_ = 0;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // SIGKILL cannot be caught or ignored, so the blocking wait that follows comes to an end.
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = 0;
    return std::nullopt;
  }
  // Two copies would both signal and reap the same child.
  DevServerProcess(const DevServerProcess&) = delete;
  DevServerProcess& operator=(const DevServerProcess&) = delete;

  int port() const { return port_; }
  const std::string& token() const { return token_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  // The most memory the server has held so far.
  long peak_rss_kib() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      // VmHWM is the kernel's high-water mark of resident memory, in kB. stol skips the blanks
      // before the number and stops at the unit; -1 means that the line was not found.
      if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    }
    return -1;
  }

 private:
  // Zero means there is no child to signal or reap.
  pid_t pid_ = 0;
  int port_ = 0;
  std::string token_;
};

// Returns a connected blocking socket that the caller must close, or -1 when the connection fails.
int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// send may take only part of the text, so the rest is offered again. A server that refuses early
// can close while the client is still sending: MSG_NOSIGNAL turns the SIGPIPE that would kill the
// test into an error, and returning quietly lets the caller still read the answer.
void send_text(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    text.remove_prefix(static_cast<size_t>(n));
  }
}

// What the server sent until it closed the connection, sent a whole answer
// (headers and Content-Length bytes), or the bound passed.
struct Received {
  std::string text;
  // Set on end of stream and on a read error such as a reset. It stays false when the answer was
  // complete by its length or the bound passed.
  bool closed = false;
};

Received receive(int fd) {
  Received got;
  auto deadline = Clock::now() + kBound;
  while (Clock::now() < deadline) {
    auto head_end = got.text.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      auto length_at = got.text.find("Content-Length: ");
      // A missing header gives npos, which is not below head_end, so the length counts as 0 and
      // the answer ends with its headers. A match inside the body is ignored the same way. With
      // the blank line at 60 and "Content-Length: 5", the answer is whole at 60 + 4 + 5 = 69
      // bytes.
      size_t length = length_at < head_end ? std::stoul(got.text.substr(length_at + 16)) : 0;
      if (got.text.size() >= head_end + 4 + length) return got;
    }
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      got.closed = true;
      return got;
    }
    got.text.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

Received exchange(int port, const std::string& request) {
  int fd = connect_to(port);
  EXPECT_GE(fd, 0);
  send_text(fd, request);
  Received got = receive(fd);
  close(fd);
  return got;
}

// Without a line break, find gives npos and the whole text is returned, so an empty answer yields
// an empty status line and fails the comparison.
std::string status_line(const Received& got) { return got.text.substr(0, got.text.find("\r\n")); }

TEST(DevServerLimits, RefusesOnTheHeadersBeforeAnyBody) {
  test::IsolatedHome home;
  // The idle limit of 30 s is longer than the 20 s that receive waits. A server that waited for
  // the body would therefore show up as an empty answer, not as an idle close.
  DevServerProcess server(30);
  const std::string host = "Host: " + server.host() + "\r\n";
  const std::string token = "X-Tidelark-Token: " + server.token() + "\r\n";
  struct Case {
    const char* what;
    std::string head;  // sent without any of the body it announces
    const char* status;
  };
  // 524288000 is 500 * 1024 * 1024. The first three rows each break one access rule; the last two
  // pass those and fail on the length alone, with kMaxCallBody + 1 as the smallest length above
  // the bound.
  const Case cases[] = {
      {"no token, 500 MB announced", "POST /ipc/get_config HTTP/1.1\r\n" + host + "Content-Length: 524288000\r\n\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"foreign host, 500 MB announced",
       "POST /ipc/get_config HTTP/1.1\r\nHost: evil.example:80\r\n" + token + "Content-Length: 524288000\r\n\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"foreign origin",
       "POST /ipc/get_config HTTP/1.1\r\n" + host + token +
           "Origin: http://evil.example\r\nContent-Length: 524288000\r\n\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"right token, above the bound",
       "POST /ipc/get_config HTTP/1.1\r\n" + host + token + "Content-Length: " + std::to_string(web::kMaxCallBody + 1) +
           "\r\n\r\n",
       "HTTP/1.1 413 Request Entity Too Large"},
      {"right token, no length",
       "POST /ipc/get_config HTTP/1.1\r\n" + host + token + "Transfer-Encoding: chunked\r\n\r\n",
       "HTTP/1.1 411 Length Required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(status_line(exchange(server.port(), c.head)), c.status);
  }
  // 256 MiB is about half of one announced body, so a server that filled a buffer of the announced
  // size would exceed it.
  EXPECT_LT(server.peak_rss_kib(), 256 * 1024);
}

TEST(DevServerLimits, AHalfSentRequestIsClosedAfterTheIdleTime) {
  test::IsolatedHome home;
  DevServerProcess server(1);
  int idle = connect_to(server.port());
  ASSERT_GE(idle, 0);
  // The text ends after the Host line. The empty line that would finish the headers is never sent,
  // so the server has no complete request to answer.
  send_text(idle, "GET / HTTP/1.1\r\nHost: " + server.host() + "\r\n");
  Received got = receive(idle);
  close(idle);
  // Closed with no text means that the server ended the connection itself and sent no answer
  // before doing so.
  EXPECT_TRUE(got.closed);
  EXPECT_EQ(got.text, "");

  // Others are served meanwhile and after.
  auto page = exchange(server.port(), "GET / HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n");
  EXPECT_EQ(status_line(page), "HTTP/1.1 200 OK");
}

TEST(DevServerLimits, AClientThatStopsReadingTheAnswerIsClosedAfterTheIdleTime) {
  test::IsolatedHome home;
  DevServerProcess server(1);
  // More than the loopback socket buffers hold, so the write stalls.
  fs::create_directories(platform::thumbnail_dir());
  const auto big = platform::thumbnail_dir() / "big.jpg";
  const std::size_t size = 15u << 20;
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the server is asked for it.
  std::ofstream(big, std::ios::binary) << std::string(size, 'x');
  int slow = connect_to(server.port());
  ASSERT_GE(slow, 0);
  send_text(slow, "GET /asset?token=" + server.token() + "&path=" + big.string() +
                      " HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n");
  // Reads nothing for a while; the server is free for others meanwhile.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // Three seconds is well past the idle limit of one, so the stalled connection should be given up
  // by now.
  auto page = exchange(server.port(), "GET / HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n");
  EXPECT_EQ(status_line(page), "HTTP/1.1 200 OK");
  // Drains what was already in the socket buffers. The status line comes through because the
  // headers were sent before the write stalled.
  Received got = receive(slow);
  close(slow);
  EXPECT_EQ(status_line(got), "HTTP/1.1 200 OK");
  EXPECT_TRUE(got.closed);
  // The text counts the headers as well, so a total below the file's 15728640 bytes proves that
  // the body was cut short.
  EXPECT_LT(got.text.size(), size);
}

TEST(DevServerLimits, AFifoInTheThumbnailFolderDoesNotStallTheServer) {
  test::IsolatedHome home;
  DevServerProcess server(30);
  fs::create_directories(platform::thumbnail_dir());
  auto fifo = platform::thumbnail_dir() / "x.jpg";
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A server
  // that opened it that way would hang on this request.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  auto asset = exchange(server.port(), "GET /asset?token=" + server.token() + "&path=" + fifo.string() +
                                           " HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n");
  EXPECT_EQ(status_line(asset), "HTTP/1.1 404 Not Found");
  auto page = exchange(server.port(), "GET / HTTP/1.1\r\nHost: " + server.host() + "\r\n\r\n");
  EXPECT_EQ(status_line(page), "HTTP/1.1 200 OK");
}

TEST(DevServerLimits, SigtermAbandonsADownloadAndDropsTheCallsQueuedBehindIt) {
  test::IsolatedHome home;
  test::LoopbackServer updates;
  // One byte a second: without an abort the server would live for minutes.
  updates.route("/Setup.exe", test::HttpReply{.body = std::string(600, 'x'), .mode = test::HttpReply::Mode::Trickle});
  updates.route("/Second.exe", test::HttpReply{.body = "MZ second"});
  DevServerProcess server(30);
  // Sends the call and returns the open socket without reading an answer, since the first download
  // is not meant to finish. The caller closes it.
  auto post_download = [&](const std::string& target) {
    const std::string body = Json{{"url", updates.url(target)}}.dump();
    int fd = connect_to(server.port());
    send_text(fd, "POST /ipc/download_update HTTP/1.1\r\nHost: " + server.host() + "\r\nX-Tidelark-Token: " +
                      server.token() + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    return fd;
  };
  const fs::path folder = platform::update_dir();
  int first = post_download("/Setup.exe");
  auto has_partial = [&] {
    std::error_code ignored;
    return fs::exists(folder, ignored) && !fs::is_empty(folder, ignored);
  };
  // The signal has to land in the middle of a transfer, so the test waits until the download has
  // put something into the update folder.
  for (auto deadline = Clock::now() + kBound; !has_partial() && Clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(has_partial()) << "the download never started";
  int second = post_download("/Second.exe");
  // Time for the second call to reach the dispatcher's queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // The body would take 600 s at one byte a second, so ending within 20 s means that the transfer
  // was abandoned. Both client sockets stay open until then, so a client hanging up cannot be what
  // stopped it.
  auto status = server.terminate_within(kBound);
  close(first);
  close(second);
  ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
  // WIFEXITED is false for a process killed by a signal, so the server must handle SIGTERM and
  // return 0 itself.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  std::error_code ignored;
  EXPECT_TRUE(!fs::exists(folder, ignored) || fs::is_empty(folder, ignored)) << "the partial file stayed";
  // The second call was queued behind the first. A request for its target would mean it still ran
  // during the shutdown.
  for (const auto& request : updates.requests()) EXPECT_EQ(request.target, "/Setup.exe");
}

TEST(DevServerLimits, AKeyGivenTwiceInsideConfigIsAnArgumentError) {
  test::IsolatedHome home;
  DevServerProcess server(30);
  // Small, and behind 8 MB that reach the server in many pieces: the
  // fault at the end shows the body was read whole.
  const std::string config = R"("config": {"theme": "mudan", "theme": "liubai"}})";
  // config closes both objects but opens only its own, so each body adds the outer brace: "{" for
  // the small one, and here a "pad" field with 8388608 characters ahead of it.
  const std::string padded = R"({"pad": ")" + std::string(8 << 20, 'x') + R"(", )" + config;
  for (const std::string& body : {"{" + config, padded}) {
    SCOPED_TRACE(body.size());
    auto answer = exchange(server.port(), "POST /ipc/set_config HTTP/1.1\r\nHost: " + server.host() +
                                              "\r\nX-Tidelark-Token: " + server.token() +
                                              "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(status_line(answer), "HTTP/1.1 400 Bad Request");
    // The 4 skips the blank line after the headers. With exceptions turned off, a body that is not
    // JSON becomes a discarded value and fails the comparison instead of ending the test.
    auto json = Json::parse(answer.text.substr(answer.text.find("\r\n\r\n") + 4), nullptr, false);
    EXPECT_EQ(json, "invalid args `config` for command `set_config`: duplicate field `theme`");
  }
  EXPECT_FALSE(fs::exists(home.settings_file()));
}

// The call protocol the window's bridge speaks too (see the window's e2e
// table): an empty name is refused before any command is looked up, and a
// body that is not JSON is told first, whatever the name. (libsoup itself
// turns away a path with a malformed escape; the name's decoding is in the
// web tests.)
TEST(DevServerLimits, CallProtocolRefusals) {
  test::IsolatedHome home;
  DevServerProcess server(30);
  struct Case {
    const char* name;
    std::string body;
    const char* status;
    // Null stands for a string of any content, for an answer whose exact text the table does not
    // fix.
    Json answer;
  };
  // In the names %3A is a colon, %7C a vertical bar and %5F an underscore, so the last row asks
  // for get_app_version. An empty body is not bad JSON: the two rows that send one get as far as
  // the command lookup.
  const Case cases[] = {
      {"", "{}", "HTTP/1.1 400 Bad Request", "malformed command name"},
      {"get_config", "{oops", "HTTP/1.1 400 Bad Request", "the arguments are not valid JSON"},
      {"no_such_command", "{oops", "HTTP/1.1 400 Bad Request", "the arguments are not valid JSON"},
      {"plugin%3Adialog%7Copen", "{oops", "HTTP/1.1 400 Bad Request", "the arguments are not valid JSON"},
      {"no_such_command", "", "HTTP/1.1 400 Bad Request", "command no_such_command not found"},
      {"get%5Fapp%5Fversion", "", "HTTP/1.1 200 OK", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.body);
    auto got = exchange(server.port(), std::string("POST /ipc/") + c.name + " HTTP/1.1\r\nHost: " + server.host() +
                                           "\r\nX-Tidelark-Token: " + server.token() + "\r\nContent-Length: " +
                                           std::to_string(c.body.size()) + "\r\n\r\n" + c.body);
    EXPECT_EQ(status_line(got), c.status);
    auto answer = Json::parse(got.text.substr(got.text.find("\r\n\r\n") + 4), nullptr, false);
    if (c.answer.is_null()) {
      EXPECT_TRUE(answer.is_string()) << answer.dump();
    } else {
      EXPECT_EQ(answer, c.answer);
    }
  }
}

#else

// Keeps the suite visible as skipped in a build that has no server binary to start.
TEST(DevServerLimits, NeedsTheShellBuild) { GTEST_SKIP() << "the dev server is built with the shell only"; }

#endif

}  // namespace
}  // namespace tidelark
