#pragma once

// Export sidecars: the JSON file an online photo library writes beside each
// photo or movie it exports, with the capture time it knew. Found under the
// names exporters use: "IMG_1.JPG.json", "IMG_1.JPG.supplemental-metadata.json"
// and that name cut short, names cut to the exporter's length limit, and a
// numbered photo "IMG_1(1).JPG" whose sidecar reads "IMG_1.JPG(1).json".

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tidelark::export_sidecar {

// Sidecars larger than this are not read: the real ones hold a few KiB.
inline constexpr std::uint64_t kMaxSidecarBytes = 256ULL * 1024;

// Whether a name ends in ".json" (any letter case): it may be a sidecar.
bool may_be_sidecar(std::string_view name);

// Pairs sidecar names with the media names they describe, one folder's
// names at a time: media name -> sidecar name. A sidecar goes to at most one
// photo, a photo takes at most one sidecar (a full name before a cut one);
// a cut name that fits two photos goes to neither.
std::unordered_map<std::string, std::string> match(const std::vector<std::string>& media_names,
                                                   const std::vector<std::string>& sidecar_names);

// The UTC seconds of "photoTakenTime": {"timestamp": "1577880000"} in a
// sidecar's text (a number is taken too); nothing for malformed text.
std::optional<std::int64_t> photo_taken_seconds(std::string_view text);

// The capture time of a sidecar file as local time text; nothing when the
// file is missing, larger than kMaxSidecarBytes or malformed.
std::optional<std::string> capture_time_text(const std::filesystem::path& sidecar);

}  // namespace tidelark::export_sidecar
