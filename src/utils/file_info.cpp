#include "utils/file_info.hpp"

namespace tidelark {
namespace {

json::Json optional_text(const std::optional<std::string>& text) { return text ? json::Json(*text) : json::Json(); }

}  // namespace

json::Json file_info_json(const FileInfo& info) {
  json::Json out = json::Json::object();
  out["path"] = info.path;
  out["name"] = info.name;
  out["size"] = info.size;
  out["ext"] = info.ext;
  out["date_taken"] = optional_text(info.times.date_taken);
  out["date_taken_source"] = optional_text(info.times.date_taken_source);
  out["date_created"] = optional_text(info.times.date_created);
  out["date_modified"] = optional_text(info.times.date_modified);
  return out;
}

}  // namespace tidelark
