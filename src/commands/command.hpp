#pragma once

// The command boundary: one JSON object in, one JSON value or one error text out.

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "config/config_manager.hpp"
#include "config/json_read.hpp"

namespace tidelark {

using Json = json::Json;
using CommandResult = std::expected<Json, std::string>;

// Sync: one at a time, in arrival order, on the command thread. Async: on the
// worker pool. Background: one at a time, in arrival order, on a thread of
// its own, for commands that may take minutes (a download) and must not
// hold the sync commands up. Read: quick commands that change nothing (the
// folder panel's listings, the settings read), on a small pool of their own,
// so that they never wait behind a scan or a batch on the command thread.
enum class CommandMode { Sync, Async, Background, Read };

// What a command does with the shared settings. A Read command that reads
// them waits for every command that writes them and arrived before it, so
// its answer holds those writes; it waits for nothing else.
enum class SettingsUse { None, Reads, Writes };

// What every command can reach besides its arguments.
struct AppContext {
  ConfigManager& config;
  // Ends the application with this exit code (the window closes; the CLI exits).
  std::function<void(int)> request_exit;
  // Set when the application quits: a command that waits on the network or
  // on another program gives up at once instead of holding the exit.
  std::stop_token stop = {};
};

// An argument that is missing or of the wrong type; what() is the whole
// message sent to the caller.
struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Field names given more than once inside the object at a top-level key
// ("config" -> {"theme"}). The JSON value itself keeps only the last one.
using DuplicateFields = std::map<std::string, std::vector<std::string>, std::less<>>;

// The arguments of a call as sent, before any command reads them.
struct CallArgs {
  Json object = Json::object();
  DuplicateFields duplicates;
};

// Parses the arguments text of a call (one JSON value; trailing characters
// other than white space are an error) and notes the duplicated fields; or
// why the text is refused: not JSON, or past the bounds of
// json::parse_bounded (nesting, memory).
std::expected<CallArgs, json::ParseFault> read_call_args(std::string_view text);

// The arguments of one call. Reading a key runs before the command's body,
// so a bad argument never leaves work half done.
class Args {
 public:
  Args(std::string_view command, const Json& object, const DuplicateFields* duplicates = nullptr)
      : command_(command), object_(object), duplicates_(duplicates) {}

  template <class Read>
  auto get(std::string_view key, Read read) const -> std::invoke_result_t<Read, const Json&> {
    const Json* value = nullptr;
    if (object_.is_object()) {
      auto it = object_.find(key);
      if (it != object_.end()) value = &*it;
    }
    if (value == nullptr) {
      fail(key, "command " + command_ + " missing required key " + std::string(key));
    }
    try {
      return read(*value);
    } catch (const json::ReadError& e) {
      fail(key, e.what());
    }
  }

  // Nothing when the key is absent; a present key is read like any other.
  template <class Read>
  auto optional(std::string_view key, Read read) const -> std::optional<std::invoke_result_t<Read, const Json&>> {
    if (!object_.is_object() || !object_.contains(key)) return std::nullopt;
    return get(key, read);
  }

  // Every top-level text argument is a path or an address: a NUL inside
  // would cut it short at the system call and name another file.
  std::string string(std::string_view key) const { return get(key, json::read_path); }
  std::vector<std::string> strings(std::string_view key) const { return get(key, json::read_path_array); }

  // The fields given twice inside the object at `key`, in order of parsing.
  std::span<const std::string> duplicated_fields(std::string_view key) const {
    if (duplicates_ == nullptr) return {};
    auto it = duplicates_->find(key);
    return it == duplicates_->end() ? std::span<const std::string>() : std::span<const std::string>(it->second);
  }

  const std::string& command() const { return command_; }

 private:
  [[noreturn]] void fail(std::string_view key, const std::string& description) const {
    throw ArgError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + description);
  }

  std::string command_;
  const Json& object_;
  const DuplicateFields* duplicates_;
};

using CommandFn = std::function<CommandResult(const Args&, AppContext&)>;

struct CommandSpec {
  std::string name;
  CommandMode mode;
  CommandFn run;
  SettingsUse settings = SettingsUse::None;
};

}  // namespace tidelark
