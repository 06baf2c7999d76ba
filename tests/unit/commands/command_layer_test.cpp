// The command table, argument decoding, the dispatcher's threads and the CLI.

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "commands/dispatcher.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

using test::IsolatedHome;
using test::run_cli;

// An argument error goes to stderr as a JSON string, so the test parses it before comparing.
// stdout stays empty, so a failure cannot be taken for an answer.
TEST(Cli, ArgumentErrorsNameKeyAndCommand) {
  IsolatedHome home;
  auto r = run_cli("add_recent_folder", "{}");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Json::parse(r.err),
            "invalid args `folderPath` for command `add_recent_folder`: command add_recent_folder missing required "
            "key folderPath");
  // Here the key is present but holds the wrong type, so the text gives the value found and the
  // type expected.
  r = run_cli("add_favorite_folder", R"({"folderPath": 5})");
  EXPECT_EQ(Json::parse(r.err),
            "invalid args `folderPath` for command `add_favorite_folder`: invalid type: integer `5`, expected a "
            "string");
  // Both calls end while their arguments are decoded, before any save, so not even a file of
  // defaults may appear.
  EXPECT_FALSE(std::filesystem::exists(home.settings_file()));
}

TEST(Cli, ExtraKeysAreIgnoredAndArgsDefaultToEmpty) {
  IsolatedHome home;
  auto r = run_cli("get_app_version", R"({"unused": [1, 2]})");
  EXPECT_EQ(r.exit_code, 0);
  // Compared raw, not parsed: the answer is JSON text, so the quotes belong to it, and one newline
  // ends it.
  EXPECT_EQ(r.out, "\"0.2.2\"\n");
  r = run_cli("get_app_version");
  EXPECT_EQ(r.out, "\"0.2.2\"\n");
}

// Exit code 1 means that a well-formed call failed, an unknown name included. Exit code 2 means
// that no call could be made: arguments that are not JSON, no command name, no words at all, or a
// first word other than invoke.
TEST(Cli, UnknownCommandAndUsage) {
  IsolatedHome home;
  auto r = run_cli("scan_file", "{}");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(Json::parse(r.err), "command scan_file not found");

  EXPECT_EQ(run_cli("get_config", "{not json").exit_code, 2);
  EXPECT_EQ(test::run_process({TIDELARK_CLI_PATH, "invoke"}).exit_code, 2);
  EXPECT_EQ(test::run_process({TIDELARK_CLI_PATH}).exit_code, 2);
  EXPECT_EQ(test::run_process({TIDELARK_CLI_PATH, "run", "get_config"}).exit_code, 2);
}

// The two calls are separate processes, so a time taken afresh at each start could differ between
// them. The pattern checks only the shape, such as 2024-01-02 03:04:05.
TEST(Cli, BuildTimeIsFixedText) {
  IsolatedHome home;
  auto first = run_cli("get_build_time");
  auto second = run_cli("get_build_time");
  ASSERT_EQ(first.exit_code, 0);
  EXPECT_EQ(first.out, second.out);
  auto text = Json::parse(first.out).get<std::string>();
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << text;
}

// Commands made for the test, to watch ordering and threads.
struct Probe {
  // Guards order and sync_threads; the two counters are atomic and need no lock.
  std::mutex mutex;
  std::vector<int> order;
  std::set<std::thread::id> sync_threads;
  std::atomic<int> async_running{0};
  std::atomic<int> async_peak{0};
};

TEST(Dispatcher, SyncCallsRunInOrderOnOneThreadAsyncOnesOverlap) {
  test::TempDir dir;
  ConfigManager config(dir / "config.json");
  AppContext context{config, [](int) {}};
  Probe probe;
  CommandTable table;
  table.add("step", CommandMode::Sync, [&](const Args& args, AppContext&) -> CommandResult {
    // A call without n ends here, before the push below, so it leaves no entry in order.
    int n = args.get("n", [](const Json& v) { return v.get<int>(); });
    // Early calls take longer, so any reordering would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(n < 3 ? 20 : 0));
    std::lock_guard lock(probe.mutex);
    probe.order.push_back(n);
    probe.sync_threads.insert(std::this_thread::get_id());
    return Json(n);
  });
  table.add("wait", CommandMode::Async, [&](const Args&, AppContext&) -> CommandResult {
    // Raises async_peak to now unless it is already as high. A failed exchange reloads peak: with
    // now 2 and peak read as 1, if another thread stores 3 first, peak becomes 3 and the loop ends
    // without lowering it.
    int now = ++probe.async_running;
    int peak = probe.async_peak;
    while (now > peak && !probe.async_peak.compare_exchange_weak(peak, now)) {
    }
    // Holds each call open long enough for the others to start; if they finished at once, the peak
    // could stay below 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    --probe.async_running;
    return Json(nullptr);
  });
  {
    Dispatcher dispatcher(table, context, 4);
    // Counts the 3 wait and 8 step replies, 11 in all; the call_and_wait calls are not counted. It
    // is declared after the dispatcher and so destroyed before it, which is why the block must not
    // end until every reply that refers to it has run.
    std::atomic<int> answered{0};
    for (int i = 0; i < 3; ++i) dispatcher.call("wait", Json::object(), [&](CommandResult) { ++answered; });
    for (int i = 0; i < 8; ++i) dispatcher.call("step", Json{{"n", i}}, [&](CommandResult) { ++answered; });
    auto missing = dispatcher.call_and_wait("step", Json::object());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "invalid args `n` for command `step`: command step missing required key n");
    EXPECT_EQ(dispatcher.call_and_wait("nope", Json::object()).error(), "command nope not found");
    while (answered < 11) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Read without the lock: each step pushed its number before its reply raised answered, and the
  // block waited for all of them.
  EXPECT_EQ(probe.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(probe.sync_threads.size(), 1u);
  EXPECT_EQ(probe.async_peak, 3);
}

TEST(Dispatcher, DeferredArgumentsAreMadeOnTheCommandsThreadInArrivalOrder) {
  test::TempDir dir;
  ConfigManager config(dir / "config.json");
  AppContext context{config, [](int) {}};
  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<std::thread::id> threads;
  // Event and thread are stored under one lock, so threads[i] is the thread that made events[i].
  auto note = [&](std::string what) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(what));
    threads.push_back(std::this_thread::get_id());
  };
  CommandTable table;
  table.add("step", CommandMode::Sync, [&](const Args& args, AppContext&) -> CommandResult {
    int n = args.get("n", [](const Json& v) { return v.get<int>(); });
    // The first call takes longer, so a second one made early would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(n == 0 ? 50 : 0));
    note("run " + std::to_string(n));
    return Json(n);
  });
  // Builds the function that makes the arguments. n is captured by value because made has returned
  // long before that function runs.
  auto made = [&](int n) {
    return [&note, n]() -> std::expected<CallArgs, std::string> {
      note("made " + std::to_string(n));
      return CallArgs{Json{{"n", n}}, {}};
    };
  };
  std::vector<std::string> answers;
  {
    Dispatcher dispatcher(table, context, 2);
    std::atomic<int> answered{0};
    // A result is kept as JSON text and an error as it stands, so the number 0 becomes "0" and the
    // fault stays "bad".
    auto keep = [&](CommandResult result) {
      std::lock_guard lock(mutex);
      answers.push_back(result ? result->dump() : result.error());
      ++answered;
    };
    dispatcher.call_deferred("step", made(0), keep);
    dispatcher.call_deferred("step", made(1), keep);
    // When the arguments cannot be made, the command does not run: the fault itself is the reply,
    // and no "run" event follows.
    dispatcher.call_deferred("step", [] { return std::expected<CallArgs, std::string>(std::unexpect, "bad"); }, keep);
    while (answered < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // An unknown name: the arguments' fault comes first, else the name's.
    EXPECT_EQ(dispatcher.call_and_wait("nope", Json::object()).error(), "command nope not found");
    std::promise<CommandResult> unknown;
    dispatcher.call_deferred(
        "nope", [] { return std::expected<CallArgs, std::string>(std::unexpect, "bad"); },
        [&](CommandResult result) { unknown.set_value(std::move(result)); });
    EXPECT_EQ(unknown.get_future().get().error(), "bad");
    std::promise<CommandResult> unknown_good;
    // The arguments are made even though no command has this name, which is why "made 9" appears
    // in events without a "run 9".
    dispatcher.call_deferred("nope", made(9), [&](CommandResult result) { unknown_good.set_value(std::move(result)); });
    EXPECT_EQ(unknown_good.get_future().get().error(), "command nope not found");
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"0", "1", "bad"}));
  // "made 1" comes after "run 0": arguments are made when the call's turn comes, not when it
  // arrives.
  EXPECT_EQ(events, (std::vector<std::string>{"made 0", "run 0", "made 1", "run 1", "made 9"}));
  // Made and run on the one command thread, never on the caller's.
  ASSERT_EQ(threads.size(), 5u);
  EXPECT_NE(threads[0], std::this_thread::get_id());
  // Covers "run 0", "made 1" and "run 1". The last entry, "made 9", belongs to the unknown name
  // and is only required to be off the caller's thread.
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(threads[i], threads[0]) << events[i];
  EXPECT_NE(threads[4], std::this_thread::get_id());
}

TEST(CommandTable, EveryRegisteredNameIsUnique) {
  // make_command_table throws on a name registered twice.
  auto table = make_command_table();
  // Building the table above is the check for uniqueness; this loop adds that the settings and
  // version commands can be found by name.
  for (const char* name : {"get_config", "set_config", "add_recent_folder", "add_favorite_folder",
                           "remove_favorite_folder", "get_app_version", "get_build_time"}) {
    EXPECT_NE(table.find(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace tidelark
