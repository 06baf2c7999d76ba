// Rename, archive, move, trash and undo batches killed with SIGKILL at
// random moments, then recovered: each original's bytes must exist exactly
// once, under its old name or its new name (in the trash for a trashed
// file), with no temporary name and no other file left.
// Most batches run in a forked copy of this process and are recovered in
// process, which costs a fraction of a program start, so many more kills
// fit; every eighth runs in the real tidelark-cli and is recovered by the
// next start of it. Each kind gets up to 400 kills within about 20 seconds;
// TIDELARK_KILLS_PER_KIND asks for that many kills with no time bound (by
// hand: many more).

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "commands/command.hpp"
#include "core/archiver.hpp"
#include "core/batch.hpp"
#include "core/file_mover.hpp"
#include "core/renamer.hpp"
#include "core_helpers.hpp"

extern char** environ;

namespace tidelark {
namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
  std::string old_name;  // relative to the batch's folder
  std::string new_name;
  std::string content;
};

struct Scenario {
  std::string command;
  Json args;
  std::vector<Entry> batch;
  std::string target = "dest";  // move_files' folder; new names start "dest/" either way
  // A target folder on another file system, laid out and read as "dest".
  std::optional<std::filesystem::path> elsewhere;
  // Undo: the batch killed takes back a rename of these files, run whole
  // first; the files start under their new names.
  bool undo = false;
};

// The rename batch an undo scenario takes back, laid out anew for every run.
std::string g_undo_of;

std::string file_name(int k) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d.jpg", k);
  return buffer;
}

std::string content_of(int k) { return "content of " + std::to_string(k) + "\n"; }

// Swaps, chains that end in a free name, rotations of three, and plain
// renames, mixed in one order.
Scenario rename_scenario(std::mt19937& random) {
  std::vector<Entry> batch;
  auto add = [&](int from, std::string to) { batch.push_back({file_name(from), std::move(to), content_of(from)}); };
  for (int k = 0; k < 100; k += 2) {
    add(k, file_name(k + 1));
    add(k + 1, file_name(k));
  }
  for (int k = 100; k < 200; k += 10) {
    for (int i = k; i < k + 9; ++i) add(i, file_name(i + 1));
    add(k + 9, "chain-end-" + std::to_string(k) + ".jpg");
  }
  for (int k = 200; k < 299; k += 3) {
    add(k, file_name(k + 1));
    add(k + 1, file_name(k + 2));
    add(k + 2, file_name(k));
  }
  for (int k = 299; k < 330; ++k) add(k, "2024-01-02 03" + std::to_string(k) + ".jpg");
  std::shuffle(batch.begin(), batch.end(), random);
  Json ops = Json::array();
  for (const auto& e : batch) {
    ops.push_back(
        {{"old_path", e.old_name}, {"new_path", e.new_name}, {"old_name", e.old_name}, {"new_name", e.new_name}});
  }
  return {"execute_rename", Json{{"operations", ops}}, batch, "dest", std::nullopt};
}

// Dated files into year folders, and files of two sub-folders gathered up.
Scenario archive_scenario() {
  std::vector<Entry> batch;
  Json ops = Json::array();
  for (int k = 0; k < 330; ++k) {
    Entry e;
    if (k % 3 == 2) {
      e.old_name = (k % 2 == 0 ? "A/" : "B/") + file_name(k);
      e.new_name = "merged-" + file_name(k);
    } else {
      std::string year = std::to_string(2020 + k % 4);
      e.old_name = year + "-01-02 " + file_name(k);
      e.new_name = year + "/" + e.old_name;
    }
    e.content = content_of(k);
    ops.push_back({{"old_path", e.old_name}, {"new_path", e.new_name}, {"target_folder", "x"}});
    batch.push_back(std::move(e));
  }
  return {"execute_archive", Json{{"operations", ops}}, batch, "dest", std::nullopt};
}

// Files sent to the trash (the user's, in the test's home), which is read as
// "dest": each file is under its old name or in the trash, once.
Scenario trash_scenario(const std::filesystem::path& trash) {
  std::vector<Entry> batch;
  Json paths = Json::array();
  for (int k = 0; k < 100; ++k) {
    Entry e{file_name(k), "dest/" + file_name(k), content_of(k)};
    paths.push_back(e.old_name);
    batch.push_back(std::move(e));
  }
  return {"delete_files", Json{{"paths", paths}}, batch, "dest", trash / "files"};
}

// Taking back a whole rename batch (swaps, chains, rotations).
Scenario undo_scenario(std::mt19937& random) {
  Scenario scenario = rename_scenario(random);
  scenario.command = "undo_batch";
  scenario.undo = true;
  return scenario;
}

// Files of two folders, with names alike, into a third.
Scenario move_scenario(int files = 330) {
  std::vector<Entry> batch;
  Json paths = Json::array();
  for (int k = 0; k < files; ++k) {
    const int name = k / 2;
    Entry e{(k % 2 == 0 ? "one/" : "two/") + file_name(name),
            "dest/" + (k % 2 == 0 ? file_name(name) : file_name(name).substr(0, 4) + "_1.jpg"), content_of(k)};
    paths.push_back(e.old_name);
    batch.push_back(std::move(e));
  }
  return {"move_files", Json{{"paths", paths}, {"targetFolder", "dest"}}, batch, "dest", std::nullopt};
}

// The same into a folder of another file system: copied, checked and removed
// file by file, so fewer files keep each run short.
Scenario move_across_scenario(const std::filesystem::path& elsewhere) {
  Scenario scenario = move_scenario(60);
  scenario.target = elsewhere.string();
  scenario.args["targetFolder"] = scenario.target;
  scenario.elsewhere = elsewhere;
  return scenario;
}

// Plain system calls: the folder is laid out and read back before every
// kill, so this is most of the test's time.
void lay_out(const std::filesystem::path& dir, const Scenario& scenario) {
  const auto& batch = scenario.batch;
  if (scenario.elsewhere) {
    std::filesystem::remove_all(*scenario.elsewhere);
    std::filesystem::create_directories(*scenario.elsewhere);
  }
  if (scenario.command == "delete_files") std::filesystem::remove_all(scenario.elsewhere->parent_path() / "info");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  std::set<std::filesystem::path> folders;
  for (const auto& e : batch) {
    const auto path = dir / e.old_name;
    if (folders.insert(path.parent_path()).second) std::filesystem::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, e.content.data(), e.content.size()), static_cast<ssize_t>(e.content.size()));
    ::close(fd);
  }
  if (scenario.undo) {
    std::vector<core::RenameMove> moves;
    for (const auto& e : batch) moves.push_back({(dir / e.old_name).string(), (dir / e.new_name).string(), e.new_name});
    ASSERT_TRUE(core::execute_renames(moves));
    g_undo_of = core::list_batches().front().id;
  }
}

// The command's arguments for this run (an undo names the batch just laid out).
std::string arguments(const Scenario& scenario) {
  return scenario.undo ? Json{{"batchId", g_undo_of}}.dump() : scenario.args.dump();
}

// Every file under `root` (relative path -> content).
void add_contents(const std::filesystem::path& root, const std::string& prefix,
                  std::map<std::string, std::string>& out) {
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::string& content = out[prefix + std::filesystem::relative(it->path(), root).string()];
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
  }
}

// Runs tidelark-cli in `dir` (paths are relative, which keeps the argument
// under the system's limit for one argument).
pid_t start_cli(const std::filesystem::path& dir, const std::string& command, const std::string& json) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string cli = TIDELARK_CLI_PATH;
  std::string invoke = "invoke";
  std::string name = command;
  std::string args = json;
  char* argv[] = {cli.data(), invoke.data(), name.data(), args.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The batch itself, as the command would run it, in `dir`.
bool run_in_process(const std::string& command, const std::vector<Entry>& batch, const std::string& target) {
  if (command == "undo_batch") return core::undo_batch(g_undo_of).has_value();
  if (command == "delete_files") {
    std::vector<std::string> paths;
    for (const auto& e : batch) paths.push_back(e.old_name);
    return core::delete_files(paths).has_value();
  }
  if (command == "execute_rename") {
    std::vector<core::RenameMove> moves;
    moves.reserve(batch.size());
    for (const auto& e : batch) moves.push_back({e.old_name, e.new_name, e.new_name});
    return core::execute_renames(moves).has_value();
  }
  if (command == "execute_archive") {
    std::vector<core::ArchiveOperation> ops;
    ops.reserve(batch.size());
    for (const auto& e : batch) ops.push_back({e.old_name, e.new_name, "x"});
    return core::execute_archive(ops).has_value();
  }
  std::vector<std::string> paths;
  paths.reserve(batch.size());
  for (const auto& e : batch) paths.push_back(e.old_name);
  return core::move_files(paths, target).has_value();
}

// The batch in a forked copy of this process, which a kill can hit at any
// point just as it would hit the program.
pid_t start_forked(const std::filesystem::path& dir, const Scenario& scenario) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 1);
    ::dup2(null, 2);
  }
  if (::chdir(dir.c_str()) != 0) _exit(2);
  _exit(run_in_process(scenario.command, scenario.batch, scenario.target) ? 0 : 1);
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::size_t count_entries(const std::filesystem::path& dir) {
  std::error_code ec;
  std::size_t n = 0;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

// Ended, and not yet reaped.
bool exited(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

struct Outcome {
  int lost = 0;    // originals not found exactly once under their old or new name
  int strays = 0;  // files that are none of the batch's (temporary names included)
  int at_old = 0, at_new = 0;
};

Outcome check(const std::filesystem::path& dir, const Scenario& scenario) {
  const auto& batch = scenario.batch;
  std::map<std::string, std::string> found;
  add_contents(dir, "", found);
  if (scenario.elsewhere) add_contents(*scenario.elsewhere, "dest/", found);
  std::map<std::string, std::vector<std::string>> names_by_content;
  for (const auto& [name, content] : found) names_by_content[content].push_back(name);
  Outcome outcome;
  std::size_t accounted = 0;
  for (const auto& e : batch) {
    auto it = names_by_content.find(e.content);
    if (it == names_by_content.end() || it->second.size() != 1) {
      ++outcome.lost;
      continue;
    }
    const std::string& name = it->second.front();
    if (name == e.new_name) {
      ++outcome.at_new;
    } else if (name == e.old_name) {
      ++outcome.at_old;
    } else {
      ++outcome.lost;
      continue;
    }
    ++accounted;
  }
  std::size_t files = 0;
  for (const auto& [content, names] : names_by_content) files += names.size();
  outcome.strays = static_cast<int>(files - accounted);
  return outcome;
}

struct KillBudget {
  int kills = 400;
  std::optional<Clock::duration> time = std::chrono::seconds(20);
};

KillBudget kill_budget() {
  const char* text = std::getenv("TIDELARK_KILLS_PER_KIND");
  int n = text != nullptr ? std::atoi(text) : 0;
  if (n > 0) return {n, std::nullopt};
  return {};
}

class BatchCrash : public ::testing::TestWithParam<std::string> {};

// A kill ends the process, not the machine: what a batch wrote sits in the
// page cache either way, so a memory file system shows the same states, and
// without the disk's flushes many more kills fit in the test's time.
std::optional<test::ScopedEnv> in_memory_when_possible() {
  if (::access("/dev/shm", W_OK | X_OK) != 0) return std::nullopt;
  return std::make_optional<test::ScopedEnv>("TMPDIR", "/dev/shm");
}

TEST_P(BatchCrash, KilledBatchesAreRecoveredWithoutLosingAFile) {
  test::TempDir on_disk;  // made before the switch to memory
  const auto memory = in_memory_when_possible();
  test::IsolatedHome home;
  test::TempDir root;
  if (GetParam() == "move-across") {
    struct stat disk{};
    struct stat here{};
    if (!memory || ::stat(on_disk.path().c_str(), &disk) != 0 || ::stat(root.path().c_str(), &here) != 0 ||
        disk.st_dev == here.st_dev) {
      GTEST_SKIP() << "no second file system for the photos";
    }
  }
  const auto dir = root / "photos";
  std::random_device seed_source;
  const unsigned seed = seed_source();
  std::mt19937 random(seed);
  RecordProperty("seed", std::to_string(seed));
  const Scenario scenario = GetParam() == "rename"        ? rename_scenario(random)
                            : GetParam() == "archive"     ? archive_scenario()
                            : GetParam() == "move-across" ? move_across_scenario(on_disk / "dest")
                            : GetParam() == "trash"       ? trash_scenario(home.home() / ".local/share/Trash")
                            : GetParam() == "undo"        ? undo_scenario(random)
                                                          : move_scenario();
  const std::size_t total = scenario.batch.size();
  // An undo ends with every file under its old name.
  auto all_done = [&](const Outcome& o) { return (scenario.undo ? o.at_old : o.at_new) == static_cast<int>(total); };

  // One whole run: it must finish with every file under its new name, and
  // it tells how long a batch takes, so the kills can land inside one.
  lay_out(dir, scenario);
  auto started = Clock::now();
  pid_t pid = start_cli(dir, scenario.command, arguments(scenario));
  ASSERT_GT(pid, 0);
  int status = wait_for(pid);
  const auto whole = Clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Outcome full = check(dir, scenario);
  ASSERT_TRUE(all_done(full));
  ASSERT_EQ(full.lost + full.strays, 0);

  // The program's start takes a good part of that; aim the kills past it.
  started = Clock::now();
  pid = start_cli(dir, "recover_batches", "{}");
  ASSERT_GT(pid, 0);
  wait_for(pid);
  const auto start_up = Clock::now() - started;

  // The same batch forked from here, for the kills' timing.
  lay_out(dir, scenario);
  started = Clock::now();
  pid = start_forked(dir, scenario);
  ASSERT_GT(pid, 0);
  status = wait_for(pid);
  const auto whole_forked = Clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(all_done(check(dir, scenario)));

  const KillBudget budget = kill_budget();
  const auto loop_start = Clock::now();
  int runs = 0;
  int total_lost = 0;
  int untouched = 0;
  int midway = 0;
  int finished = 0;
  using std::chrono::microseconds;
  const long earliest = std::chrono::duration_cast<microseconds>(start_up).count() / 2;
  const long latest =
      std::max(earliest + 1, static_cast<long>(std::chrono::duration_cast<microseconds>(whole).count()));
  std::uniform_int_distribution<long> delay_us(earliest, latest);
  std::uniform_int_distribution<long> in_batch_us(0, std::max(1L, latest - 2 * earliest));
  const long forked_us =
      std::max(1L, static_cast<long>(std::chrono::duration_cast<microseconds>(whole_forked).count()));
  std::uniform_int_distribution<long> forked_delay_us(0, forked_us);
  int in_program = 0;
  const auto journals = home.home() / ".local/state/com.wendmoor.tidelark/journal";
  for (int run = 0; run < budget.kills && (!budget.time || Clock::now() - loop_start < *budget.time); ++run) {
    ++runs;
    SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
    lay_out(dir, scenario);
    const std::size_t journals_before = count_entries(journals);
    const bool program = run % 8 == 0;
    in_program += program ? 1 : 0;
    pid = program ? start_cli(dir, scenario.command, arguments(scenario)) : start_forked(dir, scenario);
    ASSERT_GT(pid, 0);
    if (run % 2 == 0) {
      // Anywhere from start to the end: the check and the journal's write too.
      std::this_thread::sleep_for(microseconds(program ? delay_us(random) : forked_delay_us(random)));
    } else {
      // Inside the batch: once its journal is there.
      while (count_entries(journals) == journals_before && !exited(pid)) {
        std::this_thread::sleep_for(microseconds(20));
      }
      std::this_thread::sleep_for(microseconds(program ? in_batch_us(random) : forked_delay_us(random) / 2));
    }
    kill(pid, SIGKILL);
    wait_for(pid);
    if (program) {
      // The next start of the program settles what the kill left.
      pid_t next = start_cli(dir, "recover_batches", "{}");
      ASSERT_GT(next, 0);
      status = wait_for(next);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    } else {
      static_cast<void>(core::recover_batches());
    }
    Outcome o = check(dir, scenario);
    EXPECT_EQ(o.lost, 0);
    EXPECT_EQ(o.strays, 0);
    total_lost += o.lost + o.strays;
    if (o.at_old == static_cast<int>(total)) {
      ++untouched;
    } else if (o.at_new == static_cast<int>(total)) {
      ++finished;
    } else {
      ++midway;
    }
    if (o.lost + o.strays > 0) break;
  }
  RecordProperty("runs", runs);
  RecordProperty("files_lost", total_lost);
  RecordProperty("mixed_after_recovery", midway);
  std::printf(
      "crash test (%s): %d kills (%d in the program), %d files lost or stray; after recovery all at old names %d, "
      "all at new names %d, mixed %d (seed %u)\n",
      GetParam().c_str(), runs, in_program, total_lost, untouched, finished, midway, seed);
  EXPECT_EQ(total_lost, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, BatchCrash,
                         ::testing::Values("rename", "archive", "move", "move-across", "trash", "undo"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
}  // namespace tidelark
