#pragma once

// The command boundary: one JSON object in, one JSON value or one error text out.

#include <expected>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "config/config_manager.hpp"
#include "config/json_read.hpp"

namespace tidelark {

using Json = json::Json;
using CommandResult = std::expected<Json, std::string>;

enum class CommandMode { Sync, Async };

// What every command can reach besides its arguments.
struct AppContext {
  ConfigManager& config;
  // Ends the application with this exit code (the window closes; the CLI exits).
  std::function<void(int)> request_exit;
};

// An argument that is missing or of the wrong type; what() is the whole
// message sent to the caller.
struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The arguments of one call. Reading a key runs before the command's body,
// so a bad argument never leaves work half done.
class Args {
 public:
  Args(std::string_view command, const Json& object) : command_(command), object_(object) {}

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

  std::string string(std::string_view key) const { return get(key, json::read_string); }
  std::vector<std::string> strings(std::string_view key) const { return get(key, json::read_string_array); }

  const std::string& command() const { return command_; }

 private:
  [[noreturn]] void fail(std::string_view key, const std::string& description) const {
    throw ArgError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + description);
  }

  std::string command_;
  const Json& object_;
};

using CommandFn = std::function<CommandResult(const Args&, AppContext&)>;

struct CommandSpec {
  std::string name;
  CommandMode mode;
  CommandFn run;
};

}  // namespace tidelark
