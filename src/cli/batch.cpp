/*
 * Turns the backend's findings about a batch into the plain structs and wording the terminal uses,
 * and lists the folders of a recursive run. Conflicts arrive by two ways, as JSON from a command
 * or as typed problems from an in-process check, and both go through the same wording function, so
 * a conflict reads the same either way.
 */
#include "cli/batch.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>

#include "core/renamer.hpp"
#include "platform/folder_listing.hpp"
#include "platform/path_text.hpp"

namespace tidelark::cli {

namespace {

// The terminal's words for a conflict of the backend's check.
std::string reason_text(std::string_view kind, const std::string& other, const std::string& target,
                        const std::string& text) {
  // What `other` holds depends on the kind: another move's path for same_target, a folder for
  // target_folder, a temporary path for temporary_taken. A kind not listed here falls through to
  // the backend's own text, so a new kind still gets a message.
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
  // at() throws when a field is absent, so old_path, new_path and other must be present; kind and
  // text may be missing and then count as empty. `other` may also be null, which becomes "".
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
  // One typed move for each input move, in the same order: the check reports problems by index,
  // and that index is used on `moves` below.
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
  // Both fields stay empty when the command fails or has no batch to tell of, so callers need only
  // test for "".
  if (!ran || !ran->is_object()) return {};
  BatchRan out;
  if (const auto& id = ran->at("id"); id.is_string()) out.id = id.get<std::string>();
  if (const auto& stopped = ran->at("stopped_at"); stopped.is_object()) {
    out.stopped = stopped.at("old_path").get<std::string>() + " -> " +
                  std::string(platform::base_name(stopped.at("new_path").get<std::string>()));
  }
  return out;
}

std::vector<std::string> folders_to_visit(const std::string& dir, bool recursive) {
  std::vector<std::string> folders{dir};
  if (!recursive) return folders;
  // Through the platform's listing, which sees past MAX_PATH and tells a
  // link (or junction) from a folder: a link would lead the walk out of the
  // tree, and with none followed no folder is reached twice.
  std::function<void(const std::string&)> walk = [&](const std::string& parent) {
    const std::filesystem::path at = platform::path_from_text(parent);
    std::vector<std::pair<std::string, std::string>> children;  // name, path
    for (const auto& item : platform::list_folder(at)) {
      if (item.kind != platform::EntryKind::Folder || item.link) continue;
      std::string name = platform::path_text(platform::narrow_name(item.name));
      if (name.starts_with('.')) continue;
      children.emplace_back(std::move(name), platform::path_text(platform::narrow_name(at / item.name)));
    }
    // Pairs compare by name first, byte by byte, so "B" comes before "a".
    std::ranges::sort(children);
    for (const auto& [name, path] : children) {
      // A folder is listed before its own sub-folders, and these before its next sibling: with a,
      // a/c and b below DIR the order is DIR, a, a/c, b.
      folders.push_back(path);
      walk(path);
    }
  };
  walk(dir);
  return folders;
}

}  // namespace tidelark::cli
