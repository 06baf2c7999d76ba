#pragma once

// One media file of a folder scan.

#include <cstdint>
#include <string>
#include <vector>

#include "config/json_read.hpp"
#include "utils/time_record.hpp"

namespace tidelark {

struct FileInfo {
  std::string path;  // the folder as given (system separators), one separator, the name
  std::string name;  // UTF-8; invalid parts of the OS name replaced by U+FFFD
  std::uint64_t size = 0;
  std::string ext;  // as written in the name, without the dot
  TimeRecord times;
  std::vector<std::string> companions;  // paths of the files that go with this one
  std::optional<std::string> camera;    // make and model, tidied (utils/camera.hpp)
};

// {path, name, size, ext, date_taken, date_taken_source, date_created,
// date_modified, companions, camera}, in that order, absent times as null.
json::Json file_info_json(const FileInfo& info);
json::Json file_info_json(FileInfo&& info);

}  // namespace tidelark
