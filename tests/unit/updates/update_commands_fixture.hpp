#pragma once

// Runs the program's update commands in this process, through the real
// command table and dispatcher, with a temp home and a watched exit request.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "commands/dispatcher.hpp"
#include "support/test_support.hpp"

namespace tidelark::test {

class UpdateCommands {
 public:
  UpdateCommands()
      : config_(scratch_ / "config.json"),
        exit_(std::make_shared<ExitState>()),
        context_{config_,
                 [state = exit_](int code) {
                   std::lock_guard lock(state->mutex);
                   state->code = code;
                   state->requested.notify_all();
                 }},
        table_(make_command_table()) {
    dispatcher_.emplace(table_, context_);
  }

  CommandResult call(std::string name, Json args) {
    return dispatcher_->call_and_wait(std::move(name), std::move(args));
  }
  Dispatcher& dispatcher() { return *dispatcher_; }
  // What quitting the application does to its dispatcher; the home stays.
  void quit() { dispatcher_.reset(); }
  const CommandTable& table() const { return table_; }
  const IsolatedHome& home() const { return home_; }

  // The code passed to the exit request, once it came (bounded wait).
  std::optional<int> wait_for_exit_request(double seconds = 20) {
    std::unique_lock lock(exit_->mutex);
    exit_->requested.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return exit_->code.has_value(); });
    return exit_->code;
  }
  bool exit_requested() {
    std::lock_guard lock(exit_->mutex);
    return exit_->code.has_value();
  }

 private:
  struct ExitState {
    std::mutex mutex;
    std::condition_variable requested;
    std::optional<int> code;
  };
  IsolatedHome home_;
  TempDir scratch_;
  ConfigManager config_;
  // Shared with the exit thread, which may outlive a failed test.
  std::shared_ptr<ExitState> exit_;
  AppContext context_;
  CommandTable table_;
  std::optional<Dispatcher> dispatcher_;
};

}  // namespace tidelark::test
