#pragma once

// What every sub-command shares: the command table behind a dispatcher, the
// settings, exit codes and the way errors are written.

#include <chrono>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.hpp"
#include "cli/terminal.hpp"
#include "commands/dispatcher.hpp"

namespace tidelark::cli {

enum Exit : int { kDone = 0, kFailed = 1, kUsage = 2, kNothingToDo = 3 };

class Backend {
 public:
  Backend();
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // One command of the table, waited for.
  CommandResult call(const std::string& name, CallArgs args);
  CommandResult call(const std::string& name, Json args);
  // The same, with a progress line naming `label` while it runs.
  CommandResult call_showing(const std::string& name, Json args, const std::string& label);
  // Many calls of one command at once (async commands run side by side);
  // `done` runs on this thread for each answer, in the order they come.
  void call_many(const std::string& name, std::vector<Json> args_list, const std::string& label,
                 const std::function<void(std::size_t index, CommandResult)>& done);

  // The settings as config.json holds them.
  AppConfig settings() const { return config_->copy(); }

  // In-process work the commands also do (scan, plan), run on a worker
  // with a progress line naming `label`; typed results skip a JSON round
  // trip that costs as much as the work on a large folder.
  template <class Work>
  auto run_showing(const std::string& label, Work work) -> decltype(work()) {
    auto future = std::async(std::launch::async, std::move(work));
    show_until(label, [&future] { return future.wait_for(kPoll) == std::future_status::ready; });
    return future.get();
  }

 private:
  static constexpr std::chrono::milliseconds kPoll{100};
  // A progress line until `ready` (which waits up to kPoll) says done.
  static void show_until(const std::string& label, const std::function<bool()>& ready);

  std::unique_ptr<ConfigManager> config_;
  std::unique_ptr<AppContext> context_;
  CommandTable table_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

// "tidelark-cli: <text>" on stderr.
void report_error(std::string_view text);

// A usage fault: the message, then "Try 'tidelark-cli SUB --help'.", exit 2.
int usage_error(std::string_view sub_command, std::string_view text);

// How every sub-command starts: --help or -h prints HELP (exit 0), a usage
// fault is reported (exit 2). Nothing when the sub-command goes on.
std::optional<int> help_or_fault(const ParsedOptions& options, std::string_view sub_command, std::string_view help);

// The one folder a sub-command takes, without trailing slashes, or the exit
// code once what is wrong with the arguments or the folder has been said.
std::expected<std::string, int> one_folder(const ParsedOptions& options, std::string_view sub_command);

// The scan_files answer for DIR, with a progress line while it runs, or
// kFailed once the error has been said.
std::expected<Json, int> scan_showing(Backend& backend, const std::string& dir);

// "1 file", "2 files".
std::string counted(std::size_t n, std::string_view noun);

// The arguments after the sub-command's name.
using Arguments = std::vector<std::string>;

// The whole program: `words` are its arguments after the program's name, as
// UTF-8. Answers the exit status.
int run_program(const Arguments& words);

int run_scan(const Arguments& args);
int run_rename(const Arguments& args);
int run_archive(const Arguments& args);
int run_thumbnails(const Arguments& args);
int run_config(const Arguments& args);
int run_invoke(const Arguments& args);
int run_batches(const Arguments& args);
int run_undo(const Arguments& args);
int run_recover(const Arguments& args);

}  // namespace tidelark::cli
