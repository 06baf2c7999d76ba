#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/json_read.hpp"

namespace tidelark {

// The settings record. Field order is the key order of config.json and of
// get_config, and must not change.
struct AppConfig {
  std::string exif_provider = "builtin";
  std::optional<std::string> exiftool_path;
  std::optional<std::string> last_folder;
  std::optional<std::string> last_selected_folder;
  std::vector<std::string> expanded_paths;
  std::vector<std::string> recent_folders;
  std::vector<std::string> favorite_folders;
  std::uint32_t time_tolerance_seconds = 2;
  bool prefer_date_taken = false;
  std::string date_format = "YYYY-MM-DD HHmmss";
  std::string duplicate_suffix = "(c)";
  bool old_3gp_utc = true;
  bool select_earlier = true;
  bool show_thumbnail = true;
  std::string thumbnail_size = "medium";
  std::string theme = "liubai";
  std::string update_mode = "dual";
  // Added later: older files without the key read as false.
  bool include_raw_files = false;
  // Older files without the key read as true: sidecars, RAW twins and Live
  // Photo movies follow their main file.
  bool keep_companions = true;
  // A file without a capture time of its own takes the one of its export
  // sidecar (utils/export_sidecar.hpp).
  bool read_sidecar_times = false;

  bool operator==(const AppConfig&) const = default;
};

json::Json to_json(const AppConfig& config);

// Reads a record from a JSON value: missing keys take the defaults, unknown
// keys are ignored, any type fault makes the whole value unreadable
// (json::ReadError). `duplicated` names the keys the text held more than
// once (the JSON value keeps one); a known one among them is a fault too.
AppConfig app_config_from_json(const json::Json& value, std::span<const std::string> duplicated = {});

// The exact file form: two-space indent, [] for empty arrays, no final newline.
std::string to_file_text(const AppConfig& config);

// The load rules for the file's content: a byte-order mark, invalid UTF-8,
// trailing characters, a known key given twice or any reading fault give
// nothing (the caller falls back to the defaults).
std::optional<AppConfig> parse_config_text(std::string_view text);

}  // namespace tidelark
