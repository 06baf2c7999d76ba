// 10,000 files in one folder, half renamed to free names, half swapped in
// pairs. Times execute_rename (core, command layer, and tidelark-cli as a
// whole process) against the floor: a plain loop of renameat2 calls doing
// the same moves. One run each, on a fresh folder; prints the ratios.
// Then the same checked batch with and without its journal, side by side in
// alternating runs (medians), and the time recovery takes to settle a batch
// of that size left half done, and the undo of a journaled batch.
//
// usage: bench_rename [FILE-COUNT] [PARENT-FOLDER]

#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/command_table.hpp"
#include "core/batch.hpp"
#include "core/journal.hpp"
#include "core/renamer.hpp"
#include "platform/paths.hpp"

// Builds one list of moves from file names alone and hands it to a bare system-call loop, the core
// function, the command layer and the command-line program in turn, so their times can be
// compared. The folder is laid out afresh before each of these runs and checked after it, both
// outside the timed part. The undo run is the exception: it works on the folder just as the last
// journaled batch left it, so nothing may touch the photos between the two. The recovery run then
// builds its own half-done state by hand. Results are printed only at the end, once the checks
// have passed.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tidelark::Json;
using tidelark::core::RenameMove;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpu_ms(const rusage& u) {
  // Seconds and microseconds are both brought to milliseconds: 1 s and 250,000 us give 1000 + 250
  // = 1250 ms.
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double self_cpu_ms() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return cpu_ms(u);
}

// Wall-clock and CPU (user + system) time of one run.
struct Timing {
  double wall = 0;
  double cpu = 0;
};

template <class Run>
Timing time_in_process(Run run) {
  // CPU time is read before the wall clock starts, so this getrusage call is not counted in the
  // wall time.
  double cpu = self_cpu_ms();
  auto start = Clock::now();
  run();
  // A braced list is evaluated from left to right, so the wall time is taken before the second
  // getrusage call.
  return {ms_since(start), self_cpu_ms() - cpu};
}

// Ends the whole process, so a run that went wrong never reaches the table of results.
[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_rename: %s\n", what.c_str());
  std::exit(1);
}

void lay_out(const fs::path& dir, int count) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "f%05d.jpg", i);
    std::ofstream(dir / name) << i;
  }
}

// The direct moves come first and the swaps after them; run_floor relies on that order. With a
// count of 8, f00000 to f00003 become r00000 to r00003, then f00004 and f00005 trade names, as do
// f00006 and f00007. No file is touched here, so one list serves every fresh layout.
std::vector<RenameMove> make_moves(const fs::path& dir, int count) {
  std::vector<RenameMove> moves;
  char from[32];
  char to[32];
  for (int i = 0; i < count / 2; ++i) {
    std::snprintf(from, sizeof from, "f%05d.jpg", i);
    std::snprintf(to, sizeof to, "r%05d.jpg", i);
    moves.push_back({(dir / from).string(), (dir / to).string(), std::nullopt});
  }
  // Each step takes two files and adds two moves, one for each direction. The target of either
  // move is still occupied by the other file when the batch starts.
  for (int i = count / 2; i + 1 < count; i += 2) {
    std::snprintf(from, sizeof from, "f%05d.jpg", i);
    std::snprintf(to, sizeof to, "f%05d.jpg", i + 1);
    moves.push_back({(dir / from).string(), (dir / to).string(), std::nullopt});
    moves.push_back({(dir / to).string(), (dir / from).string(), std::nullopt});
  }
  return moves;
}

std::vector<tidelark::core::MoveRequest> requests(const std::vector<RenameMove>& moves) {
  std::vector<tidelark::core::MoveRequest> out;
  out.reserve(moves.size());
  for (const auto& m : moves) out.push_back({m.old_path, m.new_path, std::nullopt});
  return out;
}

// The floor: the same renames, with what the batch is known to hold
// (which half is direct) given for free.
void run_floor(const std::vector<RenameMove>& moves, int count) {
  // The process number in the suffix is the same in both loops below, which lets the second one
  // rebuild the temporary names without storing them.
  const std::string suffix = ".tmp_" + std::to_string(::getpid());
  const std::size_t direct = static_cast<std::size_t>(count / 2);
  for (std::size_t i = 0; i < direct; ++i) {
    if (::renameat2(AT_FDCWD, moves[i].old_path.c_str(), AT_FDCWD, moves[i].new_path.c_str(), RENAME_NOREPLACE) != 0)
      die("floor rename failed");
  }
  // All swapped files are parked under temporary names before any takes its new one. Renaming
  // f00004 straight to f00005 would fail, because RENAME_NOREPLACE refuses a target that exists.
  for (std::size_t i = direct; i < moves.size(); ++i) {
    std::string tmp = moves[i].old_path + suffix;
    if (::renameat2(AT_FDCWD, moves[i].old_path.c_str(), AT_FDCWD, tmp.c_str(), RENAME_NOREPLACE) != 0)
      die("floor rename failed");
  }
  for (std::size_t i = direct; i < moves.size(); ++i) {
    std::string tmp = moves[i].old_path + suffix;
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, moves[i].new_path.c_str(), RENAME_NOREPLACE) != 0)
      die("floor rename failed");
  }
}

// Only the two paths and the names cut from them carry data; the date fields are present but null.
Json operations_json(const std::vector<RenameMove>& moves) {
  Json ops = Json::array();
  for (const auto& m : moves) {
    ops.push_back({{"old_path", m.old_path},
                   {"new_path", m.new_path},
                   {"old_name", fs::path(m.old_path).filename().string()},
                   {"new_name", fs::path(m.new_path).filename().string()},
                   {"date_taken", nullptr},
                   {"date_taken_source", nullptr},
                   {"date_created", nullptr},
                   {"date_modified", nullptr},
                   {"time_source", nullptr}});
  }
  return Json{{"operations", ops}};
}

// Times the program from just before its start until it has been reaped, feeding it the JSON
// through a pipe on standard input. The CPU time is the child's own, as wait4 reports it.
Timing time_cli(const std::string& json, const fs::path& home) {
  int in[2];
  if (::pipe(in) != 0) die("pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  // The child must not keep the write end: while it held a copy open, its standard input would
  // never reach the end of the file.
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    // The two variables are dropped here and added again below with the bench's own folder, so
    // neither appears twice. Everything else passes through, including the XDG_STATE_HOME that
    // main sets.
    if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_CONFIG_HOME=")) env_strings.push_back(entry);
  }
  env_strings.push_back("HOME=" + home.string());
  env_strings.push_back("XDG_CONFIG_HOME=" + (home / ".config").string());
  std::vector<char*> envp;
  // Pointers are taken only once env_strings is complete, since a later push_back could move the
  // strings and leave them dangling.
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string cli = TIDELARK_CLI_PATH;
  std::string a1 = "invoke", a2 = "execute_rename", a3 = "-";
  char* argv[] = {cli.data(), a1.data(), a2.data(), a3.data(), nullptr};

  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv, envp.data()) != 0) die("cannot start " + cli);
  ::close(in[0]);
  std::size_t written = 0;
  // A write to a pipe may accept only part of the data, so the loop goes on from where the last
  // one stopped. The child's output goes to /dev/null, so it can't block on a full output pipe
  // while this side is still writing.
  while (written < json.size()) {
    ssize_t n = ::write(in[1], json.data() + written, json.size() - written);
    if (n <= 0) die("write to the cli failed");
    written += static_cast<std::size_t>(n);
  }
  ::close(in[1]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  double ms = ms_since(start);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("tidelark-cli execute_rename failed");
  return {ms, cpu_ms(usage)};
}

// The count catches what the existence test can't, such as a temporary name left behind. It holds
// only while nothing but photos lies in the folder, which is why the journals are kept outside it.
void check_done(const fs::path& dir, const std::vector<RenameMove>& moves) {
  for (const auto& m : moves) {
    if (!fs::exists(m.new_path)) die("not renamed: " + m.old_path);
  }
  std::size_t files = 0;
  for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++files;
  if (files != moves.size()) die("wrong number of files after the batch");
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
  // Half of the files must be an even number to split into pairs. With 6 files the second half is
  // 3, one file would get no move, and check_done would count 6 files against 5 moves.
  if (count < 4 || count % 4 != 0) die("FILE-COUNT must be a positive multiple of 4");
  const fs::path parent = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  const fs::path root = parent / ("tidelark-bench-rename-" + std::to_string(::getpid()));
  const fs::path dir = root / "photos";
  // Journals go beside the photos, on the same disk, never into the user's state.
  ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
  // The folder has to exist before the hand-written journal further down, because an ofstream does
  // not create directories.
  fs::create_directories(tidelark::platform::journal_dir());
  const auto moves = make_moves(dir, count);
  const Json args = operations_json(moves);
  const std::string json = args.dump();

  lay_out(dir, count);
  const Timing floor = time_in_process([&] { run_floor(moves, count); });
  check_done(dir, moves);

  lay_out(dir, count);
  const Timing core = time_in_process([&] {
    if (!tidelark::core::execute_renames(moves)) die("execute_renames failed");
  });
  check_done(dir, moves);

  lay_out(dir, count);
  auto config = tidelark::ConfigManager::create();
  tidelark::AppContext context{*config, [](int) {}};
  const auto table = tidelark::make_command_table();
  const auto* spec = table.find("execute_rename");
  // The arguments are already a Json value here, so reading JSON text is not part of this time;
  // the command-line run below starts from the text.
  const Timing command = time_in_process([&] {
    if (!tidelark::run_command(*spec, args, context)) die("execute_rename command failed");
  });
  check_done(dir, moves);

  lay_out(dir, count);
  const Timing cli = time_cli(json, root);
  check_done(dir, moves);

  // With and without the journal: the same checked plan, alternating.
  std::vector<double> plain_ms;
  std::vector<double> journaled_ms;
  std::string last_journaled;
  for (int round = 0; round < 3; ++round) {
    // The journaled run comes second in each round, so the folder ends up holding the result of
    // the batch whose id is in last_journaled.
    for (bool journal : {false, true}) {
      lay_out(dir, count);
      const Timing t = time_in_process([&] {
        // Planning is inside the timed part for both variants, so their difference comes from the
        // journal alone.
        auto plan = tidelark::core::plan_or_error(tidelark::core::BatchKind::Rename, requests(moves), false);
        auto outcome = plan ? tidelark::core::run_batch(*plan, journal) : std::unexpected(plan.error());
        if (!outcome) die("batch failed");
        if (journal) last_journaled = outcome->id;
      });
      check_done(dir, moves);
      (journal ? journaled_ms : plain_ms).push_back(t.wall);
    }
  }

  // The last journaled batch taken back: every file under its old name again.
  std::size_t undone = 0;
  const Timing undo = time_in_process([&] {
    auto outcome = tidelark::core::undo_batch(last_journaled);
    if (!outcome || !outcome->skipped.empty()) die("undo failed");
    undone = outcome->undone;
  });
  for (const auto& m : moves) {
    if (!fs::exists(m.old_path)) die("not undone: " + m.old_path);
  }

  // A batch killed midway: its journal written, the direct half done, half
  // of the swapped files under their temporary names.
  lay_out(dir, count);
  auto plan = tidelark::core::plan_or_error(tidelark::core::BatchKind::Rename, requests(moves), false);
  if (!plan) die("plan failed");
  tidelark::core::journal::Record record{tidelark::core::journal::new_id(), "2024-01-02 03:04:05", *plan};
  {
    // The stream is a temporary that closes at the end of this statement, so the journal is
    // written out before the first file moves.
    std::ofstream(tidelark::core::journal::file_for(tidelark::platform::journal_dir(), record.id), std::ios::binary)
        << tidelark::core::journal::encode(record);
  }
  std::size_t half_swapped = 0;
  for (const auto& step : plan->steps) {
    // A step without a temporary name is a direct move and is finished here. The counter advances
    // only for the others: of four such steps, numbers 0 and 2 are parked and 1 and 3 stay under
    // their old names.
    if (step.temporary.empty()) {
      fs::rename(step.source, step.target);
    } else if (half_swapped++ % 2 == 0) {
      fs::rename(step.source, step.temporary);
    }
  }
  tidelark::core::RecoveryReport report;
  // Recovery is expected to carry the batch forward, not back: the check after it looks for the
  // new names.
  const Timing recovery = time_in_process([&] { report = tidelark::core::recover_batches(); });
  check_done(dir, moves);
  if (!report.left.empty()) die("recovery left files");

  fs::remove_all(root);
  // A direct move costs one call and a swapped file two, so 10,000 files take 5,000 + 10,000 =
  // 15,000 calls.
  std::printf("files: %d (%d direct renames, %d in swapped pairs); renameat2 calls: %d\n", count, count / 2, count / 2,
              count / 2 + count);
  std::printf("%-46s %10s %6s %10s %6s\n", "", "wall ms", "ratio", "cpu ms", "ratio");
  auto row = [&](const char* what, const Timing& t) {
    std::printf("%-46s %10.1f %5.2fx %10.1f %5.2fx\n", what, t.wall, t.wall / floor.wall, t.cpu, t.cpu / floor.cpu);
  };
  row("floor: renameat2 loop", floor);
  row("execute_renames (core, in-process)", core);
  row("execute_rename command (JSON decode + core)", command);
  row("tidelark-cli execute_rename (whole process)", cli);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // The vector is passed by value, so sorting leaves the caller's order alone. With three runs
    // this picks index 1, the middle one.
    return v[v.size() / 2];
  };
  const double plain = median(plain_ms);
  const double journaled = median(journaled_ms);
  std::printf("\nchecked batch, median of 3 alternating runs:\n");
  std::printf("%-46s %10.1f\n", "without journal (check + run)", plain);
  std::printf("%-46s %10.1f %5.2fx\n", "with journal (check + write + fsync + run)", journaled, journaled / plain);
  std::printf("%-46s %10.1f  (%zu files moved)\n", "recovery of the batch killed midway", recovery.wall,
              report.recovered);
  // The ratio here is to the journaled median, not to the floor as in the first table.
  std::printf("%-46s %10.1f %5.2fx  (%zu files back; ratio to the journaled batch)\n", "undo of the journaled batch",
              undo.wall, undo.wall / journaled, undone);
  return 0;
}
