// The command table, argument decoding, the dispatcher's threads and the CLI.

#include <atomic>
#include <chrono>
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

TEST(Cli, ArgumentErrorsNameKeyAndCommand) {
  IsolatedHome home;
  auto r = run_cli("add_recent_folder", "{}");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Json::parse(r.err),
            "invalid args `folderPath` for command `add_recent_folder`: command add_recent_folder missing required "
            "key folderPath");
  r = run_cli("add_favorite_folder", R"({"folderPath": 5})");
  EXPECT_EQ(Json::parse(r.err),
            "invalid args `folderPath` for command `add_favorite_folder`: invalid type: integer `5`, expected a "
            "string");
  // A rejected argument has to stop the command before it saves. The home starts empty, so a save
  // at any point would have left a settings file here.
  EXPECT_FALSE(std::filesystem::exists(home.settings_file()));
}

TEST(Cli, ExtraKeysAreIgnoredAndArgsDefaultToEmpty) {
  IsolatedHome home;
  auto r = run_cli("get_app_version", R"({"unused": [1, 2]})");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "\"0.2.2\"\n");
  r = run_cli("get_app_version");
  EXPECT_EQ(r.out, "\"0.2.2\"\n");
}

TEST(Cli, UnknownCommandAndUsage) {
  IsolatedHome home;
  auto r = run_cli("scan_file", "{}");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(Json::parse(r.err), "command scan_file not found");

  // Exit code 2 is for a call that is badly formed: arguments that are not JSON, invoke without a
  // command name, no subcommand, or a subcommand the CLI does not have. A well-formed call to an
  // unknown command gives 1, as above.
  EXPECT_EQ(run_cli("get_config", "{not json").exit_code, 2);
  EXPECT_EQ(test::run_process({TIDELARK_CLI_PATH, "invoke"}).exit_code, 2);
  EXPECT_EQ(test::run_process({TIDELARK_CLI_PATH}).exit_code, 2);
  EXPECT_EQ(test::run_process({TIDELARK_CLI_PATH, "run", "get_config"}).exit_code, 2);
}

TEST(Cli, BuildTimeIsFixedText) {
  IsolatedHome home;
  auto first = run_cli("get_build_time");
  auto second = run_cli("get_build_time");
  ASSERT_EQ(first.exit_code, 0);
  // Each call is a separate process, so equal output shows that the text does not come from the
  // clock at run time.
  EXPECT_EQ(first.out, second.out);
  auto text = Json::parse(first.out).get<std::string>();
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << text;
}

// Commands made for the test, to watch ordering and threads.
struct Probe {
  // Guards order and sync_threads, which the step handler writes from whichever thread runs it.
  // The two counters below are atomic and need no lock.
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
    // When n is missing, get leaves the handler here, before the sleep and the push, so the faulty
    // call below adds nothing to order.
    int n = args.get("n", [](const Json& v) { return v.get<int>(); });
    // Early calls take longer, so any reordering would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(n < 3 ? 20 : 0));
    std::lock_guard lock(probe.mutex);
    probe.order.push_back(n);
    probe.sync_threads.insert(std::this_thread::get_id());
    return Json(n);
  });
  table.add("wait", CommandMode::Async, [&](const Args&, AppContext&) -> CommandResult {
    int now = ++probe.async_running;
    int peak = probe.async_peak;
    // Raises the peak without losing a larger value stored by another thread. A failed exchange
    // reloads peak, and the loop ends once peak is at least now.
    while (now > peak && !probe.async_peak.compare_exchange_weak(peak, now)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    --probe.async_running;
    return Json(nullptr);
  });
  {
    Dispatcher dispatcher(table, context, 4);
    // Counts the callbacks, three from wait and eight from step, hence the 11 awaited below. The
    // callbacks hold a reference to it and it is destroyed before the dispatcher, so the block
    // must not end until all of them have arrived.
    std::atomic<int> answered{0};
    for (int i = 0; i < 3; ++i) dispatcher.call("wait", Json::object(), [&](CommandResult) { ++answered; });
    for (int i = 0; i < 8; ++i) dispatcher.call("step", Json{{"n", i}}, [&](CommandResult) { ++answered; });
    auto missing = dispatcher.call_and_wait("step", Json::object());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "invalid args `n` for command `step`: command step missing required key n");
    EXPECT_EQ(dispatcher.call_and_wait("nope", Json::object()).error(), "command nope not found");
    while (answered < 11) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(probe.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(probe.sync_threads.size(), 1u);
  // Reaching 3 needs all three wait calls to be inside their 100 ms sleep together; run one after
  // another, they would leave the peak at 1.
  EXPECT_EQ(probe.async_peak, 3);
}

TEST(CommandTable, EveryRegisteredNameIsUnique) {
  // make_command_table throws on a name registered twice.
  auto table = make_command_table();
  for (const char* name : {"get_config", "set_config", "add_recent_folder", "add_favorite_folder",
                           "remove_favorite_folder", "get_app_version", "get_build_time"}) {
    EXPECT_NE(table.find(name), nullptr) << name;
  }
}

}  // namespace
}  // namespace tidelark
