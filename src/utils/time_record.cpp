#include "utils/time_record.hpp"

#include "utils/date_time.hpp"
#include "utils/media_files.hpp"
#include "utils/movie_reader.hpp"

namespace tidelark {

std::optional<std::string> file_time_text(const std::optional<platform::FileTimestamp>& time) {
  if (!time) return std::nullopt;
  auto local = local_date_time(time->seconds);
  if (!local) return std::nullopt;
  return format_time_text(*local);
}

TimeRecord fill_time_record(const std::filesystem::path& file, const CaptureTimeReader& reader, bool old_3gp_utc,
                            const std::optional<platform::FileStatus>& status) {
  TimeRecord record;
  if (auto taken = reader.capture_time_with_source(file)) {
    record.date_taken = format_time_text(taken->time);
    record.date_taken_source = taken->label;
  } else if (auto movie = movie_capture_time(file, old_3gp_utc)) {
    record.date_taken = movie->text;
    record.date_taken_source = movie->label;
  }
  if (lower_extension(file) == "mov") record.date_created = quicktime_creation_date(file);
  if (status) {
    if (!record.date_created) record.date_created = file_time_text(status->created);
    record.date_modified = file_time_text(status->modified);
  }
  return record;
}

TimeRecord fill_time_record(const std::filesystem::path& file, const CaptureTimeReader& reader, bool old_3gp_utc) {
  return fill_time_record(file, reader, old_3gp_utc, platform::file_status(file));
}

}  // namespace tidelark
