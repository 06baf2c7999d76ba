/*
 * Works out new names for the media files of a folder without renaming anything. The listing is
 * first split into companion groups and export sidecars, then walked once: each main or single
 * file gets a stem from its times or its old name, and the namer makes it unique. Companions are
 * planned right after their main file, with the same stem and times. Files for which no stem can
 * be found are left out of the plan.
 */
#include "core/renamer.hpp"

#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "core/naming.hpp"
#include "platform/path_text.hpp"
#include "utils/companions.hpp"
#include "utils/export_sidecar.hpp"
#include "utils/folder_entries.hpp"
#include "utils/media_kinds.hpp"

namespace tidelark::core {
namespace {

namespace fs = std::filesystem;

// Turns a record's time text back into a value that can be compared with the capture time; no text
// means no time.
std::optional<LocalDateTime> read_back(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_time_text(*text);
}

// Files and links to files; with `recursive` the folders below too, never
// through a link.
void list_into(const fs::path& folder, bool recursive, std::vector<std::string>& out) {
  for_each_folder_entry(folder, [&](const FolderEntry& e) {
    if (e.file) {
      out.push_back(platform::narrow_name(e.path));
    } else if (e.folder && recursive) {
      list_into(e.path, recursive, out);
    }
  });
}

// Companions by main path, and the set of paths that are companions.
struct FolderGroups {
  std::unordered_map<std::string, std::vector<std::string>> members_of;
  std::unordered_set<std::string> members;
};

// Groups are sought per folder, so equal names in different folders never pair up. Positions in
// `names` match positions in `at`, which hold indexes into `paths`: if the folder's files are
// paths 4 and 7, group member 1 is paths[7].
FolderGroups group_listing(const std::vector<std::string>& paths, bool include_raw_files) {
  std::unordered_map<std::string, std::vector<std::size_t>> by_folder;
  std::vector<std::string> folder_order;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string folder = platform::narrow_name(platform::path_from_text(paths[i]).parent_path());
    auto [it, fresh] = by_folder.try_emplace(folder);
    // try_emplace was given a copy of the key, so the string can still be moved from here.
    if (fresh) folder_order.push_back(std::move(folder));
    it->second.push_back(i);
  }
  FolderGroups out;
  const auto listed = [include_raw_files](std::string_view name) {
    return is_media_file_name(name, include_raw_files);
  };
  for (const auto& folder : folder_order) {
    const auto& at = by_folder[folder];
    std::vector<std::string> names;
    names.reserve(at.size());
    for (std::size_t i : at) names.push_back(platform::narrow_name(platform::path_from_text(paths[i]).filename()));
    for (const auto& group : companions::find_groups(names, listed)) {
      auto& members = out.members_of[paths[at[group.main]]];
      for (std::size_t m : group.members) {
        members.push_back(paths[at[m]]);
        out.members.insert(paths[at[m]]);
      }
    }
  }
  return out;
}

// Each media path's export sidecar, folder by folder.
std::unordered_map<std::string, std::string> sidecars_of(const std::vector<std::string>& paths) {
  // Per folder, the media names first and the possible sidecar names second, the order in which
  // match() takes them.
  std::unordered_map<std::string, std::pair<std::vector<std::string>, std::vector<std::string>>> by_folder;
  for (const auto& path : paths) {
    const fs::path p = platform::path_from_text(path);
    const std::string name = platform::narrow_name(p.filename());
    auto& [media, sidecars] = by_folder[platform::narrow_name(p.parent_path())];
    (export_sidecar::may_be_sidecar(name) ? sidecars : media).push_back(name);
  }
  std::unordered_map<std::string, std::string> out;
  for (const auto& [folder, names] : by_folder) {
    for (const auto& [media, sidecar] : export_sidecar::match(names.first, names.second)) {
      const fs::path at = platform::path_from_text(folder);
      out.emplace(platform::narrow_name(at / platform::path_from_text(media)),
                  platform::narrow_name(at / platform::path_from_text(sidecar)));
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> list_files(const std::string& folder_path, bool recursive) {
  std::vector<std::string> out;
  list_into(platform::path_from_text(folder_path), recursive, out);
  return out;
}

std::vector<RenameOperation> plan_renames(const RenameParams& params, const FileTimesFn& read_times,
                                          const PlanOptions& options) {
  std::vector<RenameOperation> plan;
  // These views borrow the strings in `params`, which must stay unchanged while the plan is made.
  std::unordered_set<std::string_view> selected;
  if (params.selected_paths) {
    for (const auto& p : *params.selected_paths) selected.insert(p);
  }
  // One namer serves all folders of the run, so two files with the same time and extension get
  // different names even when they lie in different subfolders.
  DuplicateNamer namer({}, options.keep_companions);
  const auto paths = list_files(params.folder_path, params.recursive);
  const FolderGroups groups =
      options.keep_companions ? group_listing(paths, options.include_raw_files) : FolderGroups{};
  const auto sidecars =
      options.read_sidecar_times ? sidecars_of(paths) : std::unordered_map<std::string, std::string>();
  for (const std::string& path : paths) {
    // A companion is planned only together with its main file. If the main is not selected or gets
    // no stem, its companions stay out of the plan too, even when selected themselves.
    if (groups.members.contains(path)) continue;
    if (params.selected_paths && !selected.contains(path)) continue;
    std::string name = platform::narrow_name(platform::path_from_text(path).filename());
    auto extension = file_extension(name);
    if (!extension || !is_media_extension(*extension, options.include_raw_files)) continue;
    const std::string lower_extension = to_lower_ascii(*extension);
    const bool by_time = params.mode == RenameMode::ByDateTime;
    // Read in both modes, because the operation carries the record even when the stem comes from
    // the name.
    FileTimes times = read_times(path, by_time);
    const auto members = groups.members_of.find(path);
    const bool has_members = members != groups.members_of.end();
    if (has_members && by_time && !times.capture &&
        media_kinds::contains(media_kinds::List::CompanionPhoto, lower_extension)) {
      // The pair is one photo: a JPEG without a capture time takes its RAW's.
      for (const auto& member : members->second) {
        auto ext = file_extension(member);
        if (!ext || !media_kinds::contains(media_kinds::List::ScanRaw, *ext)) continue;
        FileTimes raw = read_times(member, true);
        if (!raw.capture) continue;
        times.capture = raw.capture;
        // The time now comes from the RAW, so choose_earliest() must not label it "video".
        times.has_movie_time = false;
        times.record.date_taken = std::move(raw.record.date_taken);
        times.record.date_taken_source = std::move(raw.record.date_taken_source);
        break;
      }
    }
    bool from_sidecar = false;
    // A date_taken text keeps the sidecar out even when there is no capture time to go with it.
    if (by_time && !times.capture && !times.record.date_taken) {
      // As the scan does: the file's own metadata and its RAW twin first.
      if (auto sidecar = sidecars.find(path); sidecar != sidecars.end()) {
        if (auto text = export_sidecar::capture_time_text(platform::path_from_text(sidecar->second))) {
          // Parsed before the text is moved into the record. A text that does not parse is still
          // recorded, but takes no part in choosing the time and leaves from_sidecar false.
          times.capture = parse_time_text(*text);
          times.record.date_taken = std::move(*text);
          times.record.date_taken_source = "sidecar";
          from_sidecar = times.capture.has_value();
        }
      }
    }

    std::optional<std::string> stem;
    std::optional<std::string> time_source;
    if (by_time) {
      auto chosen = choose_earliest(times.capture, read_back(times.record.date_created),
                                    read_back(times.record.date_modified), times.has_movie_time);
      if (chosen) {
        stem = format_stem_text(chosen->time);
        // choose_earliest() cannot tell where a capture time came from, so its "exif" is replaced
        // here. A created or modified time that wins keeps its own label.
        time_source = from_sidecar && chosen->label == "exif" ? "sidecar" : chosen->label;
      }
    } else {
      stem = date_stem_from_name(name);
    }
    if (!stem) continue;

    RenameOperation op;
    if (!has_members) {
      // The extension is written in lower case: "IMG_1.JPG" may become "2023-01-02 030405.jpg",
      // and the next file with that time "2023-01-02 030405(1).jpg".
      op.new_name = namer.take(*stem + "." + lower_extension);
      op.new_path =
          platform::narrow_name(platform::path_from_text(path).replace_filename(platform::path_from_text(op.new_name)));
    }
    op.old_path = path;
    op.times = std::move(times.record);
    op.time_source = std::move(time_source);
    if (!has_members) {
      op.old_name = std::move(name);
      plan.push_back(std::move(op));
      continue;
    }
    // The main's ending comes first, so rests[0] belongs to the main and rests[i + 1] to companion
    // i; the new names come back in the same order.
    std::vector<std::string> rests{"." + lower_extension};
    for (const auto& member : members->second) {
      rests.push_back(companions::member_new_name(platform::narrow_name(platform::path_from_text(member).filename()),
                                                  name, "", true));
    }
    auto new_names = namer.take_group(*stem, rests);
    op.new_name = std::move(new_names[0]);
    op.new_path =
        platform::narrow_name(platform::path_from_text(path).replace_filename(platform::path_from_text(op.new_name)));
    // Moved only now, since the companions' endings above are worked out from the main's old name.
    op.old_name = std::move(name);
    // Copied before `op` is moved into the plan. Each companion starts from this copy and so
    // shares the main's times and time source; only its paths and names are replaced.
    const RenameOperation main_op = op;
    plan.push_back(std::move(op));
    for (std::size_t i = 0; i < members->second.size(); ++i) {
      RenameOperation member = main_op;
      member.old_path = members->second[i];
      member.old_name = platform::narrow_name(platform::path_from_text(member.old_path).filename());
      member.new_name = std::move(new_names[i + 1]);
      member.new_path = platform::narrow_name(
          platform::path_from_text(member.old_path).replace_filename(platform::path_from_text(member.new_name)));
      plan.push_back(std::move(member));
    }
  }
  return plan;
}

}  // namespace tidelark::core
