#include "core/renamer.hpp"

#include <filesystem>
#include <unordered_set>

#include "core/naming.hpp"

namespace tidelark::core {
namespace {

namespace fs = std::filesystem;

std::optional<LocalDateTime> read_back(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_time_text(*text);
}

void list_into(const fs::path& folder, bool recursive, std::vector<std::string>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::error_code type_ec;
    if (it->is_symlink(type_ec)) {
      if (it->is_regular_file(type_ec)) out.push_back(it->path().string());
    } else if (it->is_directory(type_ec)) {
      if (recursive) list_into(it->path(), recursive, out);
    } else if (it->is_regular_file(type_ec)) {
      out.push_back(it->path().string());
    }
  }
}

}  // namespace

std::vector<std::string> list_files(const std::string& folder_path, bool recursive) {
  std::vector<std::string> out;
  list_into(fs::path(folder_path), recursive, out);
  return out;
}

std::vector<RenameOperation> plan_renames(const RenameParams& params, const FileTimesFn& read_times) {
  std::vector<RenameOperation> plan;
  std::unordered_set<std::string_view> selected;
  if (params.selected_paths) {
    for (const auto& p : *params.selected_paths) selected.insert(p);
  }
  DuplicateNamer namer;
  for (const std::string& path : list_files(params.folder_path, params.recursive)) {
    if (params.selected_paths && !selected.contains(path)) continue;
    std::string name = fs::path(path).filename().string();
    auto extension = file_extension(name);
    if (!extension || !is_media_extension(*extension)) continue;
    const std::string lower_extension = to_lower_ascii(*extension);
    const bool by_time = params.mode == RenameMode::ByDateTime;
    FileTimes times = read_times(path, by_time);

    std::optional<std::string> stem;
    std::optional<std::string> time_source;
    if (by_time) {
      auto chosen = choose_earliest(times.capture, read_back(times.record.date_created),
                                    read_back(times.record.date_modified), times.has_movie_time);
      if (chosen) {
        stem = fixed_pattern_stem(chosen->time);
        time_source = chosen->label;
      }
    } else {
      stem = date_stem_from_name(name);
    }
    if (!stem) continue;

    RenameOperation op;
    op.new_name = namer.take(*stem + "." + lower_extension);
    op.new_path = fs::path(path).replace_filename(op.new_name).string();
    op.old_path = path;
    op.old_name = std::move(name);
    op.times = std::move(times.record);
    op.time_source = std::move(time_source);
    plan.push_back(std::move(op));
  }
  return plan;
}

}  // namespace tidelark::core
