// A rename batch killed with SIGKILL at a random moment must never lose a
// file: each original's bytes exist exactly once, under its old name, its
// new name or its temporary name.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "commands/command.hpp"
#include "core_helpers.hpp"

extern char** environ;

namespace tidelark {
namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
  std::string old_name;
  std::string new_name;
  std::string content;
};

std::string file_name(int k) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d.jpg", k);
  return buffer;
}

// 1,000 files: swaps, chains that end in a free name, rotations of three,
// and plain renames, mixed in one order.
std::vector<Entry> make_batch(std::mt19937& random) {
  std::vector<Entry> batch;
  auto add = [&](int from, std::string to) {
    batch.push_back({file_name(from), std::move(to), "content of " + std::to_string(from) + "\n"});
  };
  for (int k = 0; k < 300; k += 2) {
    add(k, file_name(k + 1));
    add(k + 1, file_name(k));
  }
  for (int k = 300; k < 600; k += 10) {
    for (int i = k; i < k + 9; ++i) add(i, file_name(i + 1));
    add(k + 9, "chain-end-" + std::to_string(k) + ".jpg");
  }
  for (int k = 600; k < 900; k += 3) {
    add(k, file_name(k + 1));
    add(k + 1, file_name(k + 2));
    add(k + 2, file_name(k));
  }
  for (int k = 900; k < 1000; ++k) add(k, "2024-01-02 03" + std::to_string(k) + ".jpg");
  std::shuffle(batch.begin(), batch.end(), random);
  return batch;
}

void lay_out(const std::filesystem::path& dir, const std::vector<Entry>& batch) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  for (const auto& e : batch) test::write_file(dir / e.old_name, e.content);
}

// Runs tidelark-cli in `dir` (paths are relative, which keeps the argument
// under the system's limit for one argument).
pid_t start_batch(const std::filesystem::path& dir, const std::string& json) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string cli = TIDELARK_CLI_PATH;
  std::string invoke = "invoke";
  std::string command = "execute_rename";
  std::string args = json;
  char* argv[] = {cli.data(), invoke.data(), command.data(), args.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

struct Outcome {
  int lost = 0;    // originals not found exactly once under an allowed name
  int strays = 0;  // files that are none of the batch's
  int at_old = 0, at_new = 0, at_temporary = 0;
};

Outcome check(const std::filesystem::path& dir, const std::vector<Entry>& batch, pid_t pid) {
  const std::string suffix = ".tmp_rename_" + std::to_string(pid);
  std::map<std::string, std::vector<std::string>> names_by_content;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names_by_content[test::read_file(e.path())].push_back(e.path().filename().string());
  }
  Outcome outcome;
  std::size_t accounted = 0;
  for (const auto& e : batch) {
    auto it = names_by_content.find(e.content);
    if (it == names_by_content.end() || it->second.size() != 1) {
      ++outcome.lost;
      continue;
    }
    ++accounted;
    const std::string& name = it->second.front();
    if (name == e.new_name) {
      ++outcome.at_new;
    } else if (name == e.old_name) {
      ++outcome.at_old;
    } else if (name == e.old_name + suffix) {
      ++outcome.at_temporary;
    } else {
      ++outcome.lost;
    }
  }
  std::size_t files = 0;
  for (const auto& [content, names] : names_by_content) files += names.size();
  outcome.strays = static_cast<int>(files - accounted);
  return outcome;
}

TEST(RenameCrash, KilledBatchesNeverLoseAFile) {
  test::IsolatedHome home;
  test::TempDir root;
  const auto dir = root / "photos";
  std::random_device seed_source;
  const unsigned seed = seed_source();
  std::mt19937 random(seed);
  RecordProperty("seed", std::to_string(seed));
  const auto batch = make_batch(random);
  Json ops = Json::array();
  for (const auto& e : batch) {
    ops.push_back(
        {{"old_path", e.old_name}, {"new_path", e.new_name}, {"old_name", e.old_name}, {"new_name", e.new_name}});
  }
  const std::string json = Json{{"operations", ops}}.dump();

  // One whole run: it must finish with every file under its new name, and
  // it tells how long a batch takes, so the kills can land inside one.
  lay_out(dir, batch);
  auto started = Clock::now();
  pid_t pid = start_batch(dir, json);
  ASSERT_GT(pid, 0);
  int status = wait_for(pid);
  const auto whole = Clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Outcome full = check(dir, batch, pid);
  ASSERT_EQ(full.at_new, 1000);
  ASSERT_EQ(full.lost + full.strays, 0);

  // The program's start takes a good part of that; aim the kills past it.
  started = Clock::now();
  pid = start_batch(dir, R"({"operations": []})");
  ASSERT_GT(pid, 0);
  wait_for(pid);
  const auto start_up = Clock::now() - started;

  constexpr int kRuns = 50;
  int total_lost = 0;
  int untouched = 0;
  int midway = 0;
  int finished = 0;
  using std::chrono::microseconds;
  const long earliest = std::chrono::duration_cast<microseconds>(start_up).count() / 2;
  const long latest =
      std::max(earliest + 1, static_cast<long>(std::chrono::duration_cast<microseconds>(whole).count()));
  std::uniform_int_distribution<long> delay_us(earliest, latest);
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
    lay_out(dir, batch);
    pid = start_batch(dir, json);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(pid, SIGKILL);
    wait_for(pid);
    Outcome o = check(dir, batch, pid);
    EXPECT_EQ(o.lost, 0);
    EXPECT_EQ(o.strays, 0);
    total_lost += o.lost + o.strays;
    if (o.at_old == 1000) {
      ++untouched;
    } else if (o.at_new == 1000) {
      ++finished;
    } else {
      ++midway;
    }
  }
  RecordProperty("runs", kRuns);
  RecordProperty("files_lost", total_lost);
  RecordProperty("killed_midway", midway);
  std::printf(
      "crash test: %d runs, %d files lost; killed before the first rename %d, midway %d, after the last %d "
      "(seed %u)\n",
      kRuns, total_lost, untouched, midway, finished, seed);
  EXPECT_EQ(total_lost, 0);
}

}  // namespace
}  // namespace tidelark
