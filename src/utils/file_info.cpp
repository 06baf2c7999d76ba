/*
 * Turns a scan record into a JSON object in which an absent optional text becomes null, so the
 * same ten keys are present for each record.
 */
#include "utils/file_info.hpp"

namespace tidelark {
namespace {

json::Json optional_text(std::optional<std::string>&& text) {
  return text ? json::Json(std::move(*text)) : json::Json();
}

}  // namespace

json::Json file_info_json(FileInfo&& info) {
  json::Json out = json::Json::object();
  // Room for the ten keys set below, so adding them need not reallocate.
  out.get_ref<json::Json::object_t&>().reserve(10);
  out["path"] = std::move(info.path);
  out["name"] = std::move(info.name);
  out["size"] = info.size;
  out["ext"] = std::move(info.ext);
  out["date_taken"] = optional_text(std::move(info.times.date_taken));
  out["date_taken_source"] = optional_text(std::move(info.times.date_taken_source));
  out["date_created"] = optional_text(std::move(info.times.date_created));
  out["date_modified"] = optional_text(std::move(info.times.date_modified));
  out["companions"] = std::move(info.companions);
  out["camera"] = optional_text(std::move(info.camera));
  return out;
}

// Works on a copy, so the caller's record stays intact; the temporary selects the rvalue overload.
json::Json file_info_json(const FileInfo& info) { return file_info_json(FileInfo(info)); }

}  // namespace tidelark
