/*
 * Runs commands for the sub-commands and brings their answers back to the calling thread. A call
 * that shows progress is started on the dispatcher, and its callback puts the answer into a
 * promise or a locked queue, while the calling thread polls about every 100 ms and redraws the
 * progress line. The free functions turn bad arguments and failed calls into a message on stderr
 * and an exit code, which a sub-command can return as it is.
 */
#include "cli/app.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <queue>

#include "cli/folder_arg.hpp"
#include "core/batch.hpp"

namespace tidelark::cli {
// The fields are built in the order the header declares them, and that order matters: the context
// is given the settings, then the dispatcher is given the table and the context.
Backend::Backend()
    : config_(ConfigManager::create()),
      context_(std::make_unique<AppContext>(AppContext{*config_,
                                                       [](int code) {
                                                         // install_update ends the program; what was
                                                         // printed must be out first.
                                                         std::fflush(stdout);
                                                         std::fflush(stderr);
                                                         // _Exit runs no destructors and no atexit handlers,
                                                         // so nothing after this point would flush the
                                                         // streams.
                                                         std::_Exit(code);
                                                       }})),
      table_(make_command_table()),
      dispatcher_(std::make_unique<Dispatcher>(table_, *context_)) {
  // A batch a crash left half done is settled before any command runs.
  core::remember_startup_report(core::recover_batches());
}

// Fields are destroyed in reverse order, so the dispatcher goes before the table and the context
// it was given.
Backend::~Backend() = default;

CommandResult Backend::call(const std::string& name, CallArgs args) {
  return dispatcher_->call_and_wait(name, std::move(args));
}

CommandResult Backend::call(const std::string& name, Json args) {
  return dispatcher_->call_and_wait(name, std::move(args));
}

CommandResult Backend::call_showing(const std::string& name, Json args, const std::string& label) {
  std::promise<CommandResult> answer;
  auto future = answer.get_future();
  dispatcher_->call(name, std::move(args), [&answer](CommandResult result) { answer.set_value(std::move(result)); });
  show_until(label, [&future] { return future.wait_for(kPoll) == std::future_status::ready; });
  return future.get();
}

// The loop has no sleep of its own: `ready` must do the waiting, or this would spin.
void Backend::show_until(const std::string& label, const std::function<bool()>& ready) {
  Progress progress(label, 0);
  while (!ready()) progress.tick();
  progress.finish();
}

void Backend::call_many(const std::string& name, std::vector<Json> args_list, const std::string& label,
                        const std::function<void(std::size_t, CommandResult)>& done) {
  struct Answers {
    std::mutex mutex;
    std::condition_variable ready;
    std::queue<std::pair<std::size_t, CommandResult>> queue;
  } answers;
  const std::size_t total = args_list.size();
  for (std::size_t i = 0; i < total; ++i) {
    // Answers may come in another order than the calls, so the index travels with each result.
    dispatcher_->call(name, std::move(args_list[i]), [&answers, i](CommandResult result) {
      {
        std::lock_guard lock(answers.mutex);
        answers.queue.emplace(i, std::move(result));
      }
      answers.ready.notify_one();
    });
  }
  Progress progress(label, total);
  for (std::size_t received = 0; received < total;) {
    std::unique_lock lock(answers.mutex);
    // On a timeout the queue is still empty; the inner loop is skipped and the progress line is
    // redrawn with the same count.
    answers.ready.wait_for(lock, kPoll, [&] { return !answers.queue.empty(); });
    while (!answers.queue.empty()) {
      auto [index, result] = std::move(answers.queue.front());
      answers.queue.pop();
      // Unlocked while `done` runs, so callbacks can queue further answers meanwhile; locked again
      // before the queue is next tested.
      lock.unlock();
      done(index, std::move(result));
      ++received;
      lock.lock();
    }
    lock.unlock();
    progress.update(received);
  }
  progress.finish();
}

std::string counted(std::size_t n, std::string_view noun) {
  return std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

void report_error(std::string_view text) { std::cerr << "tidelark-cli: " << text << "\n"; }

int usage_error(std::string_view sub_command, std::string_view text) {
  report_error(text);
  std::cerr << "Try 'tidelark-cli " << sub_command << (sub_command.empty() ? "" : " ") << "--help'.\n";
  return kUsage;
}

// Help is tested first, so a line with both --help and a usage fault prints the help and exits 0.
std::optional<int> help_or_fault(const ParsedOptions& options, std::string_view sub_command, std::string_view help) {
  if (options.has("--help") || options.has("-h")) {
    std::cout << help;
    return kDone;
  }
  if (options.fault) return usage_error(sub_command, *options.fault);
  return std::nullopt;
}

std::expected<std::string, int> one_folder(const ParsedOptions& options, std::string_view sub_command) {
  if (options.positionals.size() != 1) {
    return std::unexpected(usage_error(sub_command, std::string(sub_command) + " takes one folder"));
  }
  std::string dir = clean_folder(options.positionals[0]);
  if (auto problem = folder_problem(dir)) {
    report_error(*problem);
    return std::unexpected(kFailed);
  }
  return dir;
}

std::expected<Json, int> scan_showing(Backend& backend, const std::string& dir) {
  auto files = backend.call_showing("scan_files", Json{{"folderPath", dir}}, "scanning " + dir);
  if (!files) {
    report_error(dir + ": " + files.error());
    return std::unexpected(kFailed);
  }
  return std::move(*files);
}

}  // namespace tidelark::cli
