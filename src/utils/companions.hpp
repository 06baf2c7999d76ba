#pragma once

// Companions: files that belong to a main file and go wherever it goes.
// Sidecars (IMG_1.xmp, IMG_1.JPG.xmp, IMG_1.aae, IMG_1.THM), export JSON
// sidecars under the names utils/export_sidecar.hpp knows, the RAW twin of
// a JPEG or HEIC, and the movie of a Live Photo. Every front door groups a
// folder through this file, so the window, the CLI and preview_rename always
// agree on which files travel together.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tidelark::companions {

struct Group {
  std::size_t main = 0;              // index into the names given
  std::vector<std::size_t> members;  // the companions, in the order given
};

// Groups one folder's file names (every regular file, listed or not).
// `listed` says whether a name is a media file the scan lists: only those
// can be a main file. Stems (the text before the last ".") match without
// regard to ASCII letter case. Per stem the main is the one JPEG or HEIC,
// else the one RAW, else the one other photo, else the one movie; a JPEG or
// HEIC takes RAWs and MOV/MP4s of its stem along, every main takes the
// sidecars of its stem and those named after a member's whole name. When
// two files could be the main (IMG_1.JPG and img_1.jpg), only files whose
// stems are equal byte for byte are grouped; if that is still ambiguous the
// stem is not grouped at all. No file is in two groups, and no two members
// of a group differ only by the letter case of what follows the stem.
std::vector<Group> find_groups(const std::vector<std::string>& names,
                               const std::function<bool(std::string_view)>& listed);

// The groups of the folder on disk, by the main's name: companion names in
// listing order. `include_raw_files` is the scan's setting.
std::unordered_map<std::string, std::vector<std::string>> folder_groups(const std::string& folder,
                                                                        bool include_raw_files);

// Whether a file that is not listed may still follow a main file: a sidecar
// or a RAW photo (listed only with include_raw_files).
bool may_follow(std::string_view name);

// Bytes of a main's name before its last "." (the whole name without one).
std::size_t stem_length(std::string_view main_name);

// What follows the main's stem in a member's name. An export sidecar named
// otherwise (cut short, or "IMG_1.JPG(1).json" for "IMG_1(1).JPG") takes the
// main's own rest and ".json", so it keeps a name the sidecar lookup finds.
std::string member_rest(std::string_view member_name, std::string_view main_name);

// A member's new name: the group's new stem followed by member_rest
// ("IMG_1.CR2.xmp" of "IMG_1.JPG" with "2024" gives "2024.CR2.xmp");
// `lower_rest` writes that rest in lower case.
std::string member_new_name(std::string_view member_name, std::string_view main_name, std::string_view new_stem,
                            bool lower_rest);

}  // namespace tidelark::companions
