/*
 * Picks names that collide with nothing in a folder, for a main file and its companions as one
 * group or for a single file that has to give way. TakenNames holds lower-case paths and stems:
 * read() fills it from disk, add() puts in names a plan hands out, and take_group() does both
 * around its search. One object should serve a whole plan, so that later groups see the names
 * given to earlier ones.
 */
#include "core/batch_plan.hpp"

#include <filesystem>

#include "core/naming.hpp"
#include "platform/folder_listing.hpp"
#include "platform/path_text.hpp"
#include "utils/companions.hpp"

namespace tidelark::core {

const char* batch_kind_name(BatchKind kind) {
  switch (kind) {
    case BatchKind::Rename:
      return "rename";
    case BatchKind::Archive:
      return "archive";
    case BatchKind::Move:
      return "move";
    case BatchKind::Trash:
      return "trash";
    case BatchKind::Undo:
      return "undo";
  }
  return "rename";
}

std::string shown_name(const std::string& path) { return std::string(platform::base_name(path)); }

namespace {

// Changes ASCII letters only; the bytes of other UTF-8 characters pass through untouched.
std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Folder and stem (the name up to its last "."), in lower case.
std::string stem_key(const std::string& path) {
  std::string text = lower(path);
  const std::size_t name_at = platform::folder_prefix(text).size();
  auto dot = text.rfind('.');
  // The dot must lie beyond the first character of the name: "/p/IMG_1.JPG" gives "/p/img_1",
  // while "/p/.hidden" and "/p.x/readme" keep their full text.
  if (dot != std::string::npos && dot > name_at) text.resize(dot);
  return text;
}

}  // namespace

void TakenNames::read(const std::string& folder) {
  // The first read counts; files that appear in the folder later are not noticed.
  if (!read_.insert(folder).second) return;
  const std::filesystem::path at = platform::path_from_text(folder);
  for (const auto& item : platform::list_folder(at)) add(platform::narrow_name(at / item.name));
}

void TakenNames::add(const std::string& path) {
  names_.insert(lower(path));
  stems_.insert(stem_key(path));
}

bool TakenNames::clashes(const std::string& path) const {
  // Beside IMG_1.CR2, "IMG_1.JPG" clashes by its stem. Beside IMG_1.JPG.xmp it clashes by its
  // whole name, which is that file's stem.
  return names_.contains(lower(path)) || stems_.contains(stem_key(path)) || stems_.contains(lower(path));
}

std::vector<std::string> TakenNames::take_group(const std::string& folder, const std::string& main_name,
                                                const std::vector<std::string>& member_names) {
  namespace fs = std::filesystem;
  read(folder);
  const std::size_t stem_length = companions::stem_length(main_name);
  const std::string stem = main_name.substr(0, stem_length);
  std::vector<std::string> targets(1 + member_names.size());
  // Round 0 tries the names unchanged. From 1 on, main file and members get the same number, and
  // one clash sends the whole group to the next.
  for (unsigned long n = 0;; ++n) {
    const std::string new_stem = n == 0 ? stem : stem + "_" + std::to_string(n);
    targets[0] = platform::narrow_name(platform::path_from_text(folder) /
                                       platform::path_from_text(n == 0 ? main_name : numbered_name(main_name, n)));
    bool free = !clashes(targets[0]);
    for (std::size_t k = 0; k < member_names.size() && free; ++k) {
      targets[k + 1] =
          platform::narrow_name(platform::path_from_text(folder) / platform::path_from_text(companions::member_new_name(
                                                                       member_names[k], main_name, new_stem, false)));
      free = !clashes(targets[k + 1]);
    }
    if (free) break;
  }
  // Added once the whole group is free; added one by one, the main file's stem would make its own
  // companions clash.
  for (const auto& t : targets) add(t);
  return targets;
}

std::string move_to_free_name(const std::string& from, const std::string& beside,
                              const platform::ReservationNotice& reserving) {
  namespace fs = std::filesystem;
  const fs::path folder = platform::path_from_text(beside).parent_path();
  const std::string name = platform::narrow_name(platform::path_from_text(beside).filename());
  // Gives up after 9999, and an empty result tells the caller that the file has not moved.
  for (unsigned long n = 1; n < 10000; ++n) {
    fs::path candidate = folder / platform::path_from_text(numbered_name(name, n));
    if (platform::entry_exists(candidate)) continue;
    if (platform::rename_no_replace(platform::path_from_text(from), candidate, reserving))
      return platform::narrow_name(candidate);
    // Refused for another reason than a name taken meanwhile: no other name helps.
    if (!platform::entry_exists(candidate)) break;
  }
  return {};
}

}  // namespace tidelark::core
