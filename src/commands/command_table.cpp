/*
 * Builds the name-to-command map, runs single commands and parses their argument text.
 * make_command_table lets each module add its entries, find hands out a spec, and run_command
 * wraps the arguments in Args and turns exceptions into error text. parse_call_args works before
 * that step, collecting the repeated field names that the finished JSON value can no longer show.
 */
#include "commands/command_table.hpp"

#include <algorithm>
#include <stdexcept>

namespace tidelark {

void CommandTable::add(std::string name, CommandMode mode, CommandFn run) {
  // A repeated name is a programming mistake, so it throws while the table is built instead of
  // quietly keeping one of the two.
  if (commands_.contains(name)) throw std::logic_error("command registered twice: " + name);
  // The name is needed twice, as map key and inside the spec, so it is copied before the original
  // is moved away.
  auto key = name;
  commands_.emplace(std::move(key), CommandSpec{std::move(name), mode, std::move(run)});
}

// The pointer leads into a map node, which later insertions do not move; it is valid as long as
// the table lives.
const CommandSpec* CommandTable::find(std::string_view name) const {
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

CommandTable make_command_table() {
  CommandTable table;
  register_config_commands(table);
  register_app_commands(table);
  register_scan_commands(table);
  register_folder_commands(table);
  register_file_commands(table);
  register_batch_commands(table);
  register_thumbnail_commands(table);
  register_update_commands(table);
  register_plan_commands(table);
  return table;
}

CommandResult run_command(const CommandSpec& spec, const Json& args, AppContext& context,
                          const DuplicateFields* duplicates) {
  try {
    // Args keeps a reference to the object and a pointer to the duplicates, so both must outlive
    // the run.
    return spec.run(Args(spec.name, args, duplicates), context);
  } catch (const ArgError& e) {
    return std::unexpected(std::string(e.what()));
  } catch (const std::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::optional<CallArgs> parse_call_args(std::string_view text) {
  // One frame per open object or array; only objects directly at a
  // top-level key keep their keys.
  struct Frame {
    bool object = false;
    std::vector<std::string> keys;
  };
  std::vector<Frame> frames;
  std::string top_key;
  CallArgs args;
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    using Event = Json::parse_event_t;
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        frames.push_back({event == Event::object_start, {}});
        break;
      case Event::object_end:
      case Event::array_end:
        if (!frames.empty()) frames.pop_back();
        break;
      case Event::key: {
        const auto& key = parsed.get_ref<const std::string&>();
        // Depth 1 is the top-level object, depth 2 a value at one of its keys. In
        // {"config":{"theme":1,"theme":2}} the second "theme" is already in seen, so
        // duplicates["config"] becomes ["theme"]; a third would add it again. Deeper keys are
        // ignored.
        if (frames.size() == 1) {
          top_key = key;
        } else if (frames.size() == 2 && frames[0].object && frames[1].object) {
          auto& seen = frames[1].keys;
          if (std::ranges::find(seen, key) != seen.end()) {
            args.duplicates[top_key].push_back(key);
          } else {
            seen.push_back(key);
          }
        }
        break;
      }
      case Event::value:
        break;
    }
    // Returning true keeps the parsed element; the callback watches and filters nothing out.
    return true;
  };
  // Without exceptions, a syntax error yields a discarded value, which is tested next.
  args.object = Json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (args.object.is_discarded()) return std::nullopt;
  return args;
}

std::string unknown_command_text(std::string_view name) { return "command " + std::string(name) + " not found"; }

}  // namespace tidelark
