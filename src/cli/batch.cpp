#include "cli/batch.hpp"

#include <filesystem>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/file_ops.hpp"
#include "platform/path_text.hpp"

namespace tidelark::cli {

using platform::base_name;

std::vector<Conflict> find_conflicts(const std::vector<Move>& moves) {
  std::unordered_set<std::string_view> sources;
  sources.reserve(moves.size());
  for (const auto& m : moves) sources.insert(m.from);
  std::unordered_map<std::string_view, const Move*> targets;
  targets.reserve(moves.size());
  std::vector<Conflict> conflicts;
  for (const auto& m : moves) {
    auto [earlier, fresh] = targets.try_emplace(m.to, &m);
    if (!fresh) {
      conflicts.push_back({m.from, m.to, "same target as " + std::string(base_name(earlier->second->from))});
    } else if (!sources.contains(m.to) && platform::entry_exists(m.to)) {
      conflicts.push_back({m.from, m.to, std::string(base_name(m.to)) + " already exists"});
    }
  }
  return conflicts;
}

std::string first_move_not_done(const std::vector<Move>& moves) {
  std::unordered_set<std::string_view> sources;
  for (const auto& m : moves) sources.insert(m.from);
  // Moves to free targets run first, in order; the rest go through
  // temporary names afterwards.
  for (const auto& m : moves) {
    if (!sources.contains(m.to) && (platform::entry_exists(m.from) || !platform::entry_exists(m.to))) {
      return m.from + " -> " + std::string(base_name(m.to));
    }
  }
  for (const auto& m : moves) {
    if (sources.contains(m.to) && !platform::entry_exists(m.to)) return m.from + " -> " + std::string(base_name(m.to));
  }
  return "";
}

std::vector<std::string> folders_to_visit(Backend& backend, const std::string& dir, bool recursive) {
  std::vector<std::string> folders{dir};
  if (!recursive) return folders;
  std::set<std::filesystem::path> seen;
  std::error_code ec;
  seen.insert(std::filesystem::weakly_canonical(dir, ec));
  std::function<void(const std::string&)> walk = [&](const std::string& parent) {
    auto children = backend.call("list_directories", Json{{"parentPath", parent}});
    if (!children) return;
    for (const auto& child : *children) {
      const std::string name = child.at("name");
      const std::string path = child.at("path");
      if (name.starts_with('.')) continue;
      std::error_code canonical_ec;
      if (!seen.insert(std::filesystem::weakly_canonical(path, canonical_ec)).second) continue;
      folders.push_back(path);
      walk(path);
    }
  };
  walk(dir);
  return folders;
}

}  // namespace tidelark::cli
