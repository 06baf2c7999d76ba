#include <unordered_set>

#include "core/renamer.hpp"
#include "platform/file_ops.hpp"
#include "platform/process.hpp"

namespace tidelark::core {

std::string temporary_suffix() { return ".tmp_rename_" + std::to_string(platform::current_process_id()); }

std::expected<void, std::string> execute_renames(const std::vector<RenameMove>& moves) {
  if (moves.empty()) return {};
  std::unordered_set<std::string_view> sources;
  sources.reserve(moves.size());
  for (const auto& m : moves) sources.insert(m.old_path);

  std::vector<const RenameMove*> two_phase;
  // Targets that are no source of the batch go first: they may free names
  // that the two-phase group needs.
  for (const auto& m : moves) {
    if (sources.contains(m.new_path)) {
      two_phase.push_back(&m);
      continue;
    }
    if (auto done = platform::rename_no_replace(m.old_path, m.new_path); !done) return done;
  }
  if (two_phase.empty()) return {};
  const std::string suffix = temporary_suffix();
  for (const RenameMove* m : two_phase) {
    if (auto done = platform::rename_no_replace(m->old_path, m->old_path + suffix); !done) return done;
  }
  for (const RenameMove* m : two_phase) {
    if (auto done = platform::rename_no_replace(m->old_path + suffix, m->new_path); !done) return done;
  }
  return {};
}

}  // namespace tidelark::core
