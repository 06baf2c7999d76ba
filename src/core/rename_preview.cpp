/*
 * Plans a folder's renames by giving plan_renames a callback that reads one file's times on
 * demand; one capture-time reader, made up front, serves every call.
 */
#include "core/renamer.hpp"
#include "platform/path_text.hpp"
#include "utils/movie_reader.hpp"

namespace tidelark::core {

std::vector<RenameOperation> preview_rename(const RenameParams& params, const AppConfig& config, std::stop_token stop) {
  const auto reader = make_capture_time_reader(config, std::move(stop));
  const bool old_3gp_utc = config.old_3gp_utc;
  return plan_renames(
      params,
      [&](const std::string& path, bool with_candidates) {
        FileTimes times;
        times.record = fill_time_record(platform::path_from_text(path), *reader, old_3gp_utc);
        // Without candidates the record is enough, so the movie lookup and the capture_time call
        // are skipped.
        if (!with_candidates) return times;
        // Nothing is cached between sources: each opens the file itself.
        auto movie = movie_capture_time(platform::path_from_text(path), old_3gp_utc);
        times.has_movie_time = movie.has_value();
        times.capture = reader->capture_time(platform::path_from_text(path));
        // The reader's time wins; the movie time only fills a gap, though has_movie_time is set
        // either way.
        if (!times.capture && movie) times.capture = parse_time_text(movie->text);
        return times;
      },
      PlanOptions{.include_raw_files = config.include_raw_files,
                  .keep_companions = config.keep_companions,
                  .read_sidecar_times = config.read_sidecar_times});
}

}  // namespace tidelark::core
