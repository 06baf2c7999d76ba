// A rename batch of tidelark-cli.exe ended by TerminateProcess at several
// moments, then `recover`: every file is still there exactly once, under its
// old or its new name, and no temporary name is left.

#include <windows.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/windows/command_line.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;

fs::path cli() {
  const char* program = std::getenv("TIDELARK_CLI_EXE");
  return program != nullptr ? fs::path(program) : fs::path();
}

// Starts the CLI with `args`; its output goes nowhere.
HANDLE start(const std::vector<std::string>& args) {
  std::wstring line = platform::windows::command_line(cli().native(), args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(cli().c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &started)) {
    return nullptr;
  }
  CloseHandle(started.hThread);
  return started.hProcess;
}

DWORD run(const std::vector<std::string>& args) {
  HANDLE process = start(args);
  if (process == nullptr) return 255;
  WaitForSingleObject(process, 120000);
  DWORD code = 255;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

// Runs the CLI with `args`, ended by TerminateProcess after `kill_after`
// milliseconds (never when negative); whether it was ended while it ran, or
// nothing when it did not start.
std::optional<bool> run_ended(const std::vector<std::string>& args, int kill_after) {
  HANDLE process = start(args);
  if (process == nullptr) return std::nullopt;
  bool ended = false;
  if (kill_after >= 0 && WaitForSingleObject(process, static_cast<DWORD>(kill_after)) == WAIT_TIMEOUT) {
    TerminateProcess(process, 9);
    ended = true;
  }
  WaitForSingleObject(process, 120000);
  CloseHandle(process);
  return ended;
}

// Content (each file's own) to name.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    found.emplace(test::read_file(entry.path()), entry.path().filename().string());
  }
  return found;
}

TEST(WindowsBatchCrash, TerminatedRenamesAreRecoveredWithoutLosingAFile) {
  ASSERT_FALSE(cli().empty()) << "TIDELARK_CLI_EXE is not set";
  constexpr int kFiles = 300;
  // Kill moments after the start, in milliseconds; the last lets it finish.
  const int kills[] = {150, 400, 700, 1000, 1500, -1};
  int interrupted = 0;
  for (int kill_after : kills) {
    SCOPED_TRACE(kill_after);
    test::TempDir dir;
    std::set<std::string> old_names;
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "file_" + std::to_string(i) + ".jpg";
      test::write_file(dir / name, "content " + std::to_string(i));
      // Each file its own minute, so every one gets a new name.
      const fs::file_time_type when = fs::file_time_type::clock::now() - std::chrono::minutes(10 * kFiles - i);
      fs::last_write_time(dir / name, when);
      old_names.insert(name);
    }
    const auto ended = run_ended({"rename", "--apply", "--by", "time", dir.path().string()}, kill_after);
    ASSERT_TRUE(ended);
    interrupted += *ended ? 1 : 0;
    EXPECT_EQ(run({"recover"}), 0U);

    const auto found = contents(dir.path());
    ASSERT_EQ(found.size(), static_cast<std::size_t>(kFiles)) << "a file is missing or doubled";
    for (int i = 0; i < kFiles; ++i) {
      const auto it = found.find("content " + std::to_string(i));
      ASSERT_NE(it, found.end()) << "file " << i << " is lost";
      const std::string& name = it->second;
      EXPECT_EQ(name.find(".tmp_rename_"), std::string::npos) << name;
      EXPECT_TRUE(name.ends_with(".jpg")) << name;
    }
    if (kill_after < 0) {
      for (const auto& [content, name] : found) EXPECT_FALSE(old_names.contains(name)) << name << " kept its name";
    }
  }
  std::printf("%d of %zu batches were ended by TerminateProcess while they ran\n", interrupted, std::size(kills) - 1);
}

// A move to another volume (the prefix's C: to the host's /tmp on Z:) ended
// while it copies, checks and removes: each file exactly once and whole,
// here or there, and no copy under a temporary name.
TEST(WindowsBatchCrash, TerminatedCopiesToAnotherVolumeAreRecovered) {
  ASSERT_FALSE(cli().empty()) << "TIDELARK_CLI_EXE is not set";
  test::TempDir probe;
  const fs::path elsewhere = L"Z:\\tmp";
  DWORD here_serial = 0;
  DWORD there_serial = 0;
  if (!GetVolumeInformationW((probe.path().root_path().native()).c_str(), nullptr, 0, &here_serial, nullptr, nullptr,
                             nullptr, 0) ||
      !GetVolumeInformationW(L"Z:\\", nullptr, 0, &there_serial, nullptr, nullptr, nullptr, 0) ||
      here_serial == there_serial || !fs::is_directory(elsewhere)) {
    GTEST_SKIP() << "no second volume to move to";
  }
  constexpr int kFiles = 40;
  const std::string filler(256 << 10, 'x');
  const int kills[] = {150, 250, 350, 450, 600, -1};
  int interrupted = 0;
  for (int kill_after : kills) {
    SCOPED_TRACE(kill_after);
    test::TempDir dir;
    const fs::path there = elsewhere / ("tidelark-kill-" + std::to_string(GetCurrentProcessId()));
    std::error_code ignored;
    fs::remove_all(there, ignored);
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
      const std::string name = "file_" + std::to_string(i) + ".jpg";
      test::write_file(dir / name, "content " + std::to_string(i) + filler);
      paths.push_back((dir / name).string());
    }
    const std::string args = nlohmann::json{{"paths", paths}, {"targetFolder", there.string()}}.dump();
    const auto ended = run_ended({"invoke", "move_files", args}, kill_after);
    ASSERT_TRUE(ended);
    interrupted += *ended ? 1 : 0;
    EXPECT_EQ(run({"recover"}), 0U);

    std::map<std::string, int> seen;  // content to how often it is found
    for (const fs::path& folder : {dir.path(), there}) {
      if (!fs::exists(folder)) continue;
      for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.find(".tmp_rename_"), std::string::npos) << name;
        ++seen[test::read_file(entry.path())];
      }
    }
    for (int i = 0; i < kFiles; ++i) {
      EXPECT_EQ(seen["content " + std::to_string(i) + filler], 1) << "file " << i << " lost or doubled";
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kFiles)) << "a file that is none of them";
    if (kill_after < 0) {
      EXPECT_TRUE(fs::is_empty(dir.path())) << "a finished move left a file behind";
    }
    fs::remove_all(there, ignored);
  }
  std::printf("%d of %zu moves were ended by TerminateProcess while they ran\n", interrupted, std::size(kills) - 1);
}

}  // namespace
}  // namespace tidelark
