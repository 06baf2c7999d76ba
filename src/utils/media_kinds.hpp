#pragma once

// Every extension list of the program in one place. The lists come from
// media_kinds.json, which the interface's build reads as well; each list keeps
// its own meaning, so they are not merged.

#include <span>
#include <string_view>

namespace tidelark::media_kinds {

enum class List {
  Scan,                // what scan_files always lists (11)
  ScanRaw,             // RAW photos, listed only with include_raw_files
  ScanHeif,            // heif, hif and avif, listed with include_raw_files too
  MovieHeader,         // files the movie header reader opens
  ThumbnailVideo,      // thumbnails only from a frame extractor
  ThumbnailDecodable,  // thumbnails from our own decoders
  ThumbnailHeif,       // thumbnails through libheif
  Sidecar,             // files that only describe another file
  CompanionPhoto,      // photos that take a RAW twin or a Live Photo movie along
  CompanionMovie,      // the movie half of a Live Photo
  UiImage,             // the interface's image kind (RAW lists are added to it there)
  UiVideo,             // the interface's video kind
};

// The list's extensions, lower case, without the dot.
std::span<const std::string_view> extensions(List list);

// Whether `ext` (any ASCII letter case, no dot) is in the list.
bool contains(List list, std::string_view ext);

}  // namespace tidelark::media_kinds
