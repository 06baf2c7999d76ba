/*
 * Builds a file's time record from up to three sources in falling order: the photo's EXIF data,
 * the movie header, then the file system. With the built-in EXIF reader, one opened source serves
 * every step and also yields the camera name; with another reader, each step gets the path
 * instead. Both ways finish with the file-system times, which must come last because the birth
 * time only fills a created time still empty.
 */
#include "utils/time_record.hpp"

#include "utils/byte_source.hpp"
#include "utils/camera.hpp"
#include "utils/date_time.hpp"
#include "utils/exif_capture_time.hpp"
#include "utils/media_files.hpp"
#include "utils/media_kinds.hpp"
#include "utils/movie_reader.hpp"

namespace tidelark {
namespace {

bool is_movie_extension(const std::optional<std::string>& ext) {
  return ext && media_kinds::contains(media_kinds::List::MovieHeader, *ext);
}

// Created time is kept if already set, while modified time is always replaced. Without a status
// the record stays as it was.
void add_file_system_times(TimeRecord& record, const std::optional<platform::FileStatus>& status) {
  if (!status) return;
  if (!record.date_created) record.date_created = file_time_text(status->created);
  record.date_modified = file_time_text(status->modified);
}

}  // namespace

std::optional<std::string> file_time_text(const std::optional<platform::FileTimestamp>& time) {
  if (!time) return std::nullopt;
  auto local = local_date_time(time->seconds);
  if (!local) return std::nullopt;
  return format_time_text(*local);
}

BuiltinReading read_with_builtin_readers(const std::filesystem::path& file, bool old_3gp_utc) {
  BuiltinReading out;
  auto source = FileSource::open(file);
  if (!source) {
    // A file that cannot be opened may still answer a status query by path.
    out.status = platform::file_status(file);
    add_file_system_times(out.times, out.status);
    return out;
  }
  out.status = source->status();
  const auto ext = lower_extension(file);
  TimeRecord& record = out.times;
  bool item_known = false;  // whether the movie reader already looked for the creation-date item
  auto photo = exif::capture_time_and_camera(*source);
  // Taken from EXIF even when the photo has no capture time.
  out.camera = camera_name(photo.make, photo.model);
  if (photo.taken) {
    record.date_taken = format_time_text(photo.taken->time);
    record.date_taken_source = photo.taken->label;
  } else if (is_movie_extension(ext)) {
    // Set before the call, so a movie without an answer also counts as searched and is not
    // searched again below.
    item_known = true;
    if (auto movie = movie::capture_time(*source, old_3gp_utc)) {
      record.date_taken = movie->text;
      record.date_taken_source = movie->label;
      // The item, when there is one, is what the movie reader answered.
      if (movie->label == "media" && ext == "mov") record.date_created = movie->text;
    }
  }
  // Reached for a mov whose time came from EXIF, which skipped the movie reader above.
  if (ext == "mov" && !item_known) record.date_created = movie::creation_date_item(*source);
  // The movie's own items are read only when EXIF named no camera.
  if (!out.camera && is_movie_extension(ext)) {
    auto items = movie::make_and_model(*source);
    out.camera = camera_name(items.make, items.model);
  }
  add_file_system_times(record, out.status);
  return out;
}

TimeRecord fill_time_record(const std::filesystem::path& file, const CaptureTimeReader& reader, bool old_3gp_utc) {
  // The built-in reader is recognised by its type and is not called itself; the shared routine
  // does its work with a single open.
  if (dynamic_cast<const BuiltinExifReader*>(&reader) != nullptr) {
    return read_with_builtin_readers(file, old_3gp_utc).times;
  }
  TimeRecord record;
  if (auto taken = reader.capture_time_with_source(file)) {
    record.date_taken = format_time_text(taken->time);
    record.date_taken_source = taken->label;
  } else if (auto movie = movie_capture_time(file, old_3gp_utc)) {
    record.date_taken = movie->text;
    record.date_taken_source = movie->label;
  }
  // May assign nothing, in which case the next call puts in the birth time.
  if (lower_extension(file) == "mov") record.date_created = quicktime_creation_date(file);
  add_file_system_times(record, platform::file_status(file));
  return record;
}

}  // namespace tidelark
