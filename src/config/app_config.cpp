/*
 * Turns the settings record into JSON and back. Writing goes through to_json and an indented dump.
 * Loading goes through parse_config_text, which collects repeated top-level keys while parsing and
 * hands them with the value to app_config_from_json. Reading faults travel as json::ReadError and
 * end there as an empty result, the same as a syntax fault. A new setting needs its key in the
 * list, the writer and the reader alike.
 */
#include "config/app_config.hpp"

#include <array>

namespace tidelark {
namespace {

// Consulted only for repeated keys: a key missing here would still be read and written, but giving
// it twice would pass unnoticed.
constexpr std::array<std::string_view, 20> kKeys = {
    "exif_provider",     "exiftool_path",     "last_folder",      "last_selected_folder",
    "expanded_paths",    "recent_folders",    "favorite_folders", "time_tolerance_seconds",
    "prefer_date_taken", "date_format",       "duplicate_suffix", "old_3gp_utc",
    "select_earlier",    "show_thumbnail",    "thumbnail_size",   "theme",
    "update_mode",       "include_raw_files", "keep_companions",  "read_sidecar_times"};

bool is_known_key(std::string_view key) {
  for (auto known : kKeys) {
    if (known == key) return true;
  }
  return false;
}

// An unset value is written as null rather than left out, so its key is still in the file.
json::Json optional_text(const std::optional<std::string>& value) {
  return value ? json::Json(*value) : json::Json(nullptr);
}

}  // namespace

json::Json to_json(const AppConfig& c) {
  json::Json j = json::Json::object();
  // The JSON object keeps insertion order, so the order of these lines decides the order of the
  // keys in the file.
  j["exif_provider"] = c.exif_provider;
  j["exiftool_path"] = optional_text(c.exiftool_path);
  j["last_folder"] = optional_text(c.last_folder);
  j["last_selected_folder"] = optional_text(c.last_selected_folder);
  j["expanded_paths"] = c.expanded_paths;
  j["recent_folders"] = c.recent_folders;
  j["favorite_folders"] = c.favorite_folders;
  j["time_tolerance_seconds"] = c.time_tolerance_seconds;
  j["prefer_date_taken"] = c.prefer_date_taken;
  j["date_format"] = c.date_format;
  j["duplicate_suffix"] = c.duplicate_suffix;
  j["old_3gp_utc"] = c.old_3gp_utc;
  j["select_earlier"] = c.select_earlier;
  j["show_thumbnail"] = c.show_thumbnail;
  j["thumbnail_size"] = c.thumbnail_size;
  j["theme"] = c.theme;
  j["update_mode"] = c.update_mode;
  j["include_raw_files"] = c.include_raw_files;
  j["keep_companions"] = c.keep_companions;
  j["read_sidecar_times"] = c.read_sidecar_times;
  return j;
}

AppConfig app_config_from_json(const json::Json& value, std::span<const std::string> duplicated) {
  using namespace json;
  ObjectReader r(value, "AppConfig");
  // The value holds just one of the repeated entries, so the clash shows only through
  // `duplicated`. Repeats of unknown keys are passed over.
  for (const auto& key : duplicated) {
    if (is_known_key(key)) throw ReadError("duplicate field `" + key + "`");
  }
  // A default-built record supplies the fallbacks, so the defaults are stated only in the struct.
  AppConfig d;
  AppConfig c;
  c.exif_provider = r.optional("exif_provider", read_string, d.exif_provider);
  c.exiftool_path = r.optional("exiftool_path", read_optional_string, d.exiftool_path);
  c.last_folder = r.optional("last_folder", read_optional_string, d.last_folder);
  c.last_selected_folder = r.optional("last_selected_folder", read_optional_string, d.last_selected_folder);
  c.expanded_paths = r.optional("expanded_paths", read_string_array, d.expanded_paths);
  c.recent_folders = r.optional("recent_folders", read_string_array, d.recent_folders);
  c.favorite_folders = r.optional("favorite_folders", read_string_array, d.favorite_folders);
  c.time_tolerance_seconds = r.optional("time_tolerance_seconds", read_u32, d.time_tolerance_seconds);
  c.prefer_date_taken = r.optional("prefer_date_taken", read_bool, d.prefer_date_taken);
  c.date_format = r.optional("date_format", read_string, d.date_format);
  c.duplicate_suffix = r.optional("duplicate_suffix", read_string, d.duplicate_suffix);
  c.old_3gp_utc = r.optional("old_3gp_utc", read_bool, d.old_3gp_utc);
  c.select_earlier = r.optional("select_earlier", read_bool, d.select_earlier);
  c.show_thumbnail = r.optional("show_thumbnail", read_bool, d.show_thumbnail);
  c.thumbnail_size = r.optional("thumbnail_size", read_string, d.thumbnail_size);
  c.theme = r.optional("theme", read_string, d.theme);
  c.update_mode = r.optional("update_mode", read_string, d.update_mode);
  c.include_raw_files = r.optional("include_raw_files", read_bool, d.include_raw_files);
  c.keep_companions = r.optional("keep_companions", read_bool, d.keep_companions);
  c.read_sidecar_times = r.optional("read_sidecar_times", read_bool, d.read_sidecar_times);
  return c;
}

std::string to_file_text(const AppConfig& config) { return json::dump(to_json(config), 2); }

std::optional<AppConfig> parse_config_text(std::string_view text) {
  // The JSON reader would skip a byte-order mark; the file format does not allow one.
  if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
  std::vector<std::string> duplicated;
  // Depth 1 is the outermost container, so keys of nested objects are not recorded. For example,
  // "theme" given twice at the top is noted and makes the whole text unreadable, while a key
  // repeated inside the value of an unknown key does no harm.
  auto note = [&](std::size_t depth, std::optional<std::string_view>, const std::string& key) {
    if (depth == 1) duplicated.push_back(key);
  };
  auto value = json::parse_bounded(text, note);
  if (!value) return std::nullopt;
  try {
    return app_config_from_json(*value, duplicated);
  } catch (const json::ReadError&) {
    return std::nullopt;
  }
}

}  // namespace tidelark
