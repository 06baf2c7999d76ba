#include "utils/companions.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "platform/path_text.hpp"
#include "utils/export_sidecar.hpp"
#include "utils/folder_entries.hpp"
#include "utils/media_files.hpp"
#include "utils/media_kinds.hpp"

namespace tidelark::companions {
namespace {

namespace fs = std::filesystem;
using media_kinds::List;

// Ranks of a main file, best first; Sidecar and None never lead a group.
enum class Kind { Photo, Raw, OtherPhoto, Movie, Sidecar, None };

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct Entry {
  Kind kind = Kind::None;
  bool listed = false;
  std::string_view stem;
};

Entry classify(std::string_view name, const std::function<bool(std::string_view)>& listed) {
  const auto ext = file_extension(name);
  if (!ext) return {};
  Entry entry;
  entry.stem = name.substr(0, name.size() - ext->size() - 1);
  if (media_kinds::contains(List::Sidecar, *ext)) {
    entry.kind = Kind::Sidecar;
    return entry;
  }
  entry.listed = listed(name);
  if (media_kinds::contains(List::ScanRaw, *ext)) {
    entry.kind = Kind::Raw;  // an unlisted RAW can still follow its JPEG
  } else if (!entry.listed) {
    entry.kind = Kind::None;
  } else if (media_kinds::contains(List::CompanionPhoto, *ext)) {
    entry.kind = Kind::Photo;
  } else if (media_kinds::contains(List::CompanionMovie, *ext)) {
    entry.kind = Kind::Movie;
  } else {
    entry.kind = Kind::OtherPhoto;
  }
  return entry;
}

constexpr std::size_t kAmbiguous = static_cast<std::size_t>(-1);

// Records `group` under `key`, or marks the key as naming two groups.
void note(std::unordered_map<std::string, std::size_t>& map, std::string key, std::size_t group) {
  auto [it, fresh] = map.try_emplace(std::move(key), group);
  if (!fresh && it->second != group) it->second = kAmbiguous;
}

std::optional<std::size_t> look_up(const std::unordered_map<std::string, std::size_t>& exact,
                                   const std::unordered_map<std::string, std::size_t>& folded, std::string_view key) {
  if (auto it = exact.find(std::string(key)); it != exact.end() && it->second != kAmbiguous) return it->second;
  if (auto it = folded.find(ascii_lower(key)); it != folded.end() && it->second != kAmbiguous) return it->second;
  return std::nullopt;
}

}  // namespace

std::vector<Group> find_groups(const std::vector<std::string>& names,
                               const std::function<bool(std::string_view)>& listed) {
  std::vector<Entry> entries;
  entries.reserve(names.size());
  // Files that may be in a group, by folded stem, in the order given.
  std::unordered_map<std::string, std::vector<std::size_t>> by_stem;
  std::size_t sidecars = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    entries.push_back(classify(names[i], listed));
    const Entry& e = entries.back();
    if (e.kind == Kind::Sidecar || (e.kind == Kind::None && export_sidecar::may_be_sidecar(names[i]))) ++sidecars;
    if (e.kind != Kind::None && e.kind != Kind::Sidecar) by_stem[ascii_lower(e.stem)].push_back(i);
  }

  std::vector<Group> groups;
  // The single main among `files` and the files it takes along; nothing when
  // no listed file or two of the best rank are there.
  auto resolve = [&](const std::vector<std::size_t>& files) -> std::optional<Group> {
    Kind best = Kind::Sidecar;
    std::size_t count = 0;
    Group group;
    for (std::size_t i : files) {
      const Entry& e = entries[i];
      if (!e.listed) continue;
      if (e.kind < best) {
        best = e.kind;
        count = 0;
      }
      if (e.kind == best && count++ == 0) group.main = i;
    }
    if (count != 1) return std::nullopt;
    if (best == Kind::Photo) {
      for (std::size_t i : files) {
        if (i != group.main && (entries[i].kind == Kind::Raw || entries[i].kind == Kind::Movie)) {
          group.members.push_back(i);
        }
      }
    }
    return group;
  };

  // Where sidecars go: by stem and by a member's whole name, exact first.
  std::unordered_map<std::string, std::size_t> exact_stem, folded_stem, exact_name, folded_name;
  auto add = [&](Group&& group) {
    // A lone file with no sidecar in the folder to take it along: no group.
    // (A camera roll is mostly such files; its lookups would cost more than the rest.)
    if (group.members.empty() && sidecars == 0) return;
    const std::size_t id = groups.size();
    auto remember = [&](std::size_t i) {
      note(exact_name, names[i], id);
      note(folded_name, ascii_lower(names[i]), id);
    };
    remember(group.main);
    for (std::size_t i : group.members) remember(i);
    note(exact_stem, std::string(entries[group.main].stem), id);
    note(folded_stem, ascii_lower(entries[group.main].stem), id);
    groups.push_back(std::move(group));
  };
  for (auto& [folded, files] : by_stem) {
    if (auto group = resolve(files)) {
      add(std::move(*group));
      continue;
    }
    // IMG_1.JPG beside img_1.jpg: group by the stem as written instead.
    std::unordered_map<std::string_view, std::vector<std::size_t>> by_exact;
    for (std::size_t i : files) by_exact[entries[i].stem].push_back(i);
    if (by_exact.size() < 2) continue;
    for (auto& [stem, same] : by_exact) {
      if (auto group = resolve(same)) add(std::move(*group));
    }
    // The folded stem now names several groups (or one of several): a sidecar
    // must match one of them as written.
    folded_stem[folded] = kAmbiguous;
  }

  for (std::size_t i = 0; i < names.size(); ++i) {
    if (entries[i].kind != Kind::Sidecar) continue;
    const std::string_view stem = entries[i].stem;
    auto group = look_up(exact_name, folded_name, stem);
    if (!group) group = look_up(exact_stem, folded_stem, stem);
    if (group) groups[*group].members.push_back(i);
  }

  // Export sidecars go to the file their name describes, never by stem alone.
  std::vector<std::string> media_names;
  std::vector<std::string> sidecar_names;
  std::unordered_map<std::string_view, std::size_t> sidecar_at;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (entries[i].listed) {
      media_names.push_back(names[i]);
    } else if (entries[i].kind == Kind::None && export_sidecar::may_be_sidecar(names[i])) {
      sidecar_names.push_back(names[i]);
      sidecar_at.emplace(names[i], i);
    }
  }
  for (const auto& [media, sidecar] : export_sidecar::match(media_names, sidecar_names)) {
    auto it = exact_name.find(media);
    if (it != exact_name.end() && it->second != kAmbiguous)
      groups[it->second].members.push_back(sidecar_at.at(sidecar));
  }

  for (Group& g : groups) {
    std::sort(g.members.begin(), g.members.end());
    // Two members whose new names would be equal (IMG_1.xmp beside img_1.XMP):
    // only the first one follows, the other stays where it is.
    const std::string& main = names[g.main];
    std::unordered_set<std::string> rests{ascii_lower(member_rest(main, main))};
    std::erase_if(g.members,
                  [&](std::size_t i) { return !rests.insert(ascii_lower(member_rest(names[i], main))).second; });
  }
  std::erase_if(groups, [](const Group& g) { return g.members.empty(); });
  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.main < b.main; });
  return groups;
}

std::unordered_map<std::string, std::vector<std::string>> folder_groups(const std::string& folder,
                                                                        bool include_raw_files) {
  std::vector<std::string> names;
  for_each_folder_entry(platform::path_from_text(folder), [&names](const FolderEntry& e) {
    if (e.file) names.push_back(platform::narrow_name(e.name));
  });
  std::sort(names.begin(), names.end(), natural_less);
  std::unordered_map<std::string, std::vector<std::string>> out;
  const auto listed = [include_raw_files](std::string_view name) {
    return is_media_file_name(name, include_raw_files);
  };
  for (const Group& group : find_groups(names, listed)) {
    auto& members = out[names[group.main]];
    for (std::size_t i : group.members) members.push_back(names[i]);
  }
  return out;
}

bool may_follow(std::string_view name) {
  const auto ext = file_extension(name);
  return ext && (media_kinds::contains(List::Sidecar, *ext) || media_kinds::contains(List::ScanRaw, *ext) ||
                 export_sidecar::may_be_sidecar(name));
}

std::size_t stem_length(std::string_view main_name) {
  const auto ext = file_extension(main_name);
  return ext ? main_name.size() - ext->size() - 1 : main_name.size();
}

std::string member_rest(std::string_view member_name, std::string_view main_name) {
  const std::size_t stem = stem_length(main_name);
  if (export_sidecar::may_be_sidecar(member_name)) {
    const bool extends_stem = member_name.size() > stem && member_name[stem] == '.' &&
                              ascii_lower(member_name.substr(0, stem)) == ascii_lower(main_name.substr(0, stem));
    if (!extends_stem) return std::string(main_name.substr(stem)) + ".json";
  }
  return std::string(member_name.substr(std::min(stem, member_name.size())));
}

std::string member_new_name(std::string_view member_name, std::string_view main_name, std::string_view new_stem,
                            bool lower_rest) {
  std::string out(new_stem);
  const std::string rest = member_rest(member_name, main_name);
  out += lower_rest ? ascii_lower(rest) : rest;
  return out;
}

}  // namespace tidelark::companions
