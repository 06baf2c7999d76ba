/*
 * Asks an outside ExifTool process for a file's capture time and turns its printed lines into a
 * date with a source label. Both public queries go through run, which first tries the remembered
 * last answer, then checks the time budget, starts the process and hands its output to
 * parse_output. The tag order in arguments and the labels in label_for_line must agree, because a
 * line's position is all that tells which tag it came from. The factory at the end picks between
 * this reader and the built-in one.
 */
#include "utils/exiftool_reader.hpp"

#include <algorithm>
#include <array>

#include "platform/path_text.hpp"
#include "platform/process.hpp"
#include "platform/text_utf8.hpp"
#include "utils/date_time.hpp"
#include "utils/exif_capture_time.hpp"

namespace tidelark {
namespace {

// Unicode White_Space, as UTF-8.
constexpr std::array<std::string_view, 18> kWideSpaces = {"\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002",
                                                          "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
                                                          "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F"};

// Byte length of the one white-space character at the start, or 0. Multi-byte spaces are compared
// whole, so trimming never splits a UTF-8 character.
std::size_t space_at_start(std::string_view s) {
  if (s.empty()) return 0;
  char c = s.front();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (s.starts_with("\u3000")) return 3;
  for (auto w : kWideSpaces) {
    if (s.starts_with(w)) return w.size();
  }
  return 0;
}

std::size_t space_at_end(std::string_view s) {
  if (s.empty()) return 0;
  char c = s.back();
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (s.ends_with("\u3000")) return 3;
  for (auto w : kWideSpaces) {
    if (s.ends_with(w)) return w.size();
  }
  return 0;
}

// Each pass takes off one character, until the helper returns 0.
std::string_view trim(std::string_view s) {
  while (std::size_t n = space_at_start(s)) s.remove_prefix(n);
  while (std::size_t n = space_at_end(s)) s.remove_suffix(n);
  return s;
}

// Exactly "YYYY:MM:DD HH:MM:SS", a real calendar date and time of day.
std::optional<LocalDateTime> parse_exiftool_date(std::string_view s) {
  // A mask: 'd' stands for a digit, any other character must match exactly. The "-" of a missing
  // tag fails on length alone.
  static constexpr std::string_view kShape = "dddd:dd:dd dd:dd:dd";
  if (s.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool digit = s[i] >= '0' && s[i] <= '9';
    if (kShape[i] == 'd' ? !digit : s[i] != kShape[i]) return std::nullopt;
  }
  // Needs no checks of its own, since the mask has already shown that these places hold digits.
  auto number = [&](std::size_t at, std::size_t width) {
    int v = 0;
    for (std::size_t i = at; i < at + width; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  LocalDateTime t{number(0, 4), number(5, 2), number(8, 2), number(11, 2), number(14, 2), number(17, 2)};
  if (!is_valid_date_time(t)) return std::nullopt;
  return t;
}

// Positions follow the order of the date tags in arguments; changing one without the other would
// mislabel times.
const char* label_for_line(std::size_t position) {
  switch (position) {
    case 0:
      return "original";
    case 1:
      return "digitized";
    case 2:
      return "mediacreate";
    default:
      return "exif";
  }
}

}  // namespace

ExifToolReader::ExifToolReader(std::string program, std::chrono::milliseconds time_limit,
                               std::chrono::milliseconds call_budget, std::stop_token stop)
    : program_(std::move(program)),
      time_limit_(time_limit),
      call_deadline_(std::chrono::steady_clock::now() + call_budget),
      stop_(std::move(stop)) {}

std::vector<std::string> ExifToolReader::arguments(const std::filesystem::path& file) {
  std::string path = platform::narrow_name(file);
  // ExifTool reads a leading "-" as an option, and it has no end-of-options
  // marker: name such a relative path through "./" so it stays a file.
  if (path.starts_with("-")) path.insert(0, "./");
  // -f prints "-" for a missing tag, so each date keeps the line, and the
  // label, of its tag. QuickTime stores its times in UTC, and ExifTool
  // prints them as stored unless told so: local time, as the movie reader gives.
  return {"-api", "QuickTimeUTC", "-DateTimeOriginal", "-CreateDate", "-MediaCreateDate", "-s3",
          "-f",   "-d",           "%Y:%m:%d %H:%M:%S", path};
}

std::optional<CaptureTime> ExifToolReader::parse_output(std::string_view output) {
  std::size_t position = 0;
  while (!output.empty()) {
    auto end = output.find('\n');
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    if (auto time = parse_exiftool_date(trim(line))) return CaptureTime{*time, label_for_line(position)};
    // Lines that are no date still count, which keeps the labels right: "-" followed by a valid
    // date gives "digitized".
    ++position;
  }
  return std::nullopt;
}

// The mutex guards last_ and gave_up_ but is not held while the process runs, so a slow run does
// not block other callers on the lock.
std::optional<CaptureTime> ExifToolReader::run(const std::filesystem::path& file) const {
  {
    std::lock_guard lock(last_mutex_);
    if (last_ && last_->first == platform::narrow_name(file)) {
      auto answer = std::move(last_->second);
      // The answer serves one repeat only; a third question about the same file starts the program
      // again.
      last_.reset();
      return answer;
    }
  }
  if (!utf8::is_valid(platform::narrow_name(file))) return std::nullopt;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(call_deadline_ - std::chrono::steady_clock::now());
  {
    std::lock_guard lock(last_mutex_);
    if (gave_up_ || left.count() <= 0 || stop_.stop_requested()) return std::nullopt;
  }
  // The shorter limit wins: with 4 seconds of the budget left, a run gets 4 seconds instead of the
  // usual 30.
  auto result = platform::run_and_capture(program_, arguments(file), std::min(time_limit_, left), kMaxOutput, stop_);
  std::optional<CaptureTime> answer;
  if (result.status == platform::RunStatus::Finished) {
    answer = parse_output(result.out);
  } else if (result.status == platform::RunStatus::TooMuchOutput) {
    // The last line may be cut short; only whole lines count.
    auto end = result.out.rfind('\n');
    // The newline is kept and everything after it dropped; output without a newline gives no
    // answer.
    if (end != std::string::npos) answer = parse_output(std::string_view(result.out).substr(0, end + 1));
  }
  std::lock_guard lock(last_mutex_);
  // Only a timeout has this effect; a run that fails in another way leaves later files to be
  // tried.
  if (result.status == platform::RunStatus::TimedOut) gave_up_ = true;
  // An empty answer is remembered too, so the second question about a file without a date does not
  // start another process.
  last_.emplace(platform::narrow_name(file), answer);
  return answer;
}

std::optional<CaptureTime> ExifToolReader::capture_time_with_source(const std::filesystem::path& file) const {
  return run(file);
}

std::optional<LocalDateTime> ExifToolReader::capture_time(const std::filesystem::path& file) const {
  if (auto found = run(file)) return found->time;
  return std::nullopt;
}

// Any provider name other than "exiftool" selects the built-in reader, which makes no use of the
// stop token. Without a configured path the bare name "exiftool" is used.
std::unique_ptr<CaptureTimeReader> make_capture_time_reader(const AppConfig& config, std::stop_token stop) {
  if (config.exif_provider == "exiftool")
    return std::make_unique<ExifToolReader>(config.exiftool_path.value_or("exiftool"),
                                            ExifToolReader::kDefaultTimeLimit, ExifToolReader::kDefaultCallBudget,
                                            std::move(stop));
  return std::make_unique<BuiltinExifReader>();
}

}  // namespace tidelark
