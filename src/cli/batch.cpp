#include "cli/batch.hpp"

#include <filesystem>
#include <functional>
#include <set>

#include "core/renamer.hpp"
#include "platform/path_text.hpp"

namespace tidelark::cli {

namespace {

// The terminal's words for a conflict of the backend's check.
std::string reason_text(std::string_view kind, const std::string& other, const std::string& target,
                        const std::string& text) {
  if (kind == "same_target") return "same target as " + std::string(platform::base_name(other));
  if (kind == "target_exists") return std::string(platform::base_name(target)) + " already exists";
  if (kind == "bad_path") return "the path holds a NUL byte";
  if (kind == "bad_name") return "the new name cannot be a file name";
  if (kind == "source_missing") return "the file is gone";
  if (kind == "source_twice") return "listed twice";
  if (kind == "target_folder") return "the folder " + other + " cannot take it";
  if (kind == "temporary_taken") return "the temporary name " + std::string(platform::base_name(other)) + " is taken";
  if (kind == "waits_for_copy")
    return std::string(platform::base_name(target)) + " is free only after a copy to another drive";
  return text;
}

}  // namespace

std::expected<std::vector<Conflict>, std::string> batch_conflicts(Backend& backend, std::string_view kind,
                                                                  const Json& operations) {
  auto checked = backend.call("preflight_batch", Json{{"kind", std::string(kind)}, {"operations", operations}});
  if (!checked) return std::unexpected(checked.error());
  std::vector<Conflict> conflicts;
  for (const auto& c : checked->at("conflicts")) {
    const auto to = c.at("new_path").get<std::string>();
    const Json& other = c.at("other");
    conflicts.push_back({c.at("old_path").get<std::string>(), to,
                         reason_text(c.value("kind", std::string()), other.is_string() ? other.get<std::string>() : "",
                                     to, c.value("text", std::string()))});
  }
  return conflicts;
}

std::vector<Conflict> rename_conflicts(const std::vector<Move>& moves) {
  std::vector<core::RenameMove> typed;
  typed.reserve(moves.size());
  for (const auto& m : moves) typed.push_back({m.from, m.to, std::string(platform::base_name(m.to))});
  const auto checked = core::preflight_renames(typed);
  std::vector<Conflict> conflicts;
  for (const auto& p : checked.problems) {
    const auto& m = moves[p.index];
    conflicts.push_back({m.from, m.to, reason_text(core::conflict_kind_name(p.kind), p.other, m.to, p.text)});
  }
  return conflicts;
}

BatchRan batch_just_run(Backend& backend) {
  auto ran = backend.call("last_batch", Json::object());
  if (!ran || !ran->is_object()) return {};
  BatchRan out;
  if (const auto& id = ran->at("id"); id.is_string()) out.id = id.get<std::string>();
  if (const auto& stopped = ran->at("stopped_at"); stopped.is_object()) {
    out.stopped = stopped.at("old_path").get<std::string>() + " -> " +
                  std::string(platform::base_name(stopped.at("new_path").get<std::string>()));
  }
  return out;
}

std::vector<std::string> folders_to_visit(Backend& backend, const std::string& dir, bool recursive) {
  std::vector<std::string> folders{dir};
  if (!recursive) return folders;
  std::set<std::filesystem::path> seen;
  std::error_code ec;
  seen.insert(std::filesystem::weakly_canonical(platform::path_from_text(dir), ec));
  std::function<void(const std::string&)> walk = [&](const std::string& parent) {
    auto children = backend.call("list_directories", Json{{"parentPath", parent}});
    if (!children) return;
    for (const auto& child : *children) {
      const std::string name = child.at("name");
      const std::string path = child.at("path");
      if (name.starts_with('.')) continue;
      // A link to a folder would lead the walk out of the tree.
      std::error_code link_ec;
      if (std::filesystem::is_symlink(platform::path_from_text(path), link_ec)) continue;
      std::error_code canonical_ec;
      if (!seen.insert(std::filesystem::weakly_canonical(platform::path_from_text(path), canonical_ec)).second)
        continue;
      folders.push_back(path);
      walk(path);
    }
  };
  walk(dir);
  return folders;
}

}  // namespace tidelark::cli
