#pragma once

// Capture times read by ExifTool, an outside program the user installs. One
// ExifTool process per question; a missing, failing or stuck program gives
// nothing.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/capture_time_reader.hpp"

namespace tidelark {

class ExifToolReader : public CaptureTimeReader {
 public:
  // Long enough for a large video on a slow disk; a run past it is taken
  // to be stuck and killed.
  static constexpr std::chrono::milliseconds kDefaultTimeLimit{30'000};
  // Three date lines need a few dozen bytes; a program printing on and on
  // is stopped here and only the lines before are read.
  static constexpr std::size_t kMaxOutput = std::size_t{64} * 1024;
  // All runs of one reader together (one planning call over a folder): a
  // few hundred files at ExifTool's usual quarter second each fit easily.
  // Past it, and after the first run that had to be killed, ExifTool is not
  // started again and the other readers answer instead.
  static constexpr std::chrono::milliseconds kDefaultCallBudget{300'000};

  explicit ExifToolReader(std::string program, std::chrono::milliseconds time_limit = kDefaultTimeLimit,
                          std::chrono::milliseconds call_budget = kDefaultCallBudget, std::stop_token stop = {});

  std::optional<CaptureTime> capture_time_with_source(const std::filesystem::path& file) const override;
  std::optional<LocalDateTime> capture_time(const std::filesystem::path& file) const override;

  const std::string& program() const { return program_; }

  // The arguments after the program name.
  static std::vector<std::string> arguments(const std::filesystem::path& file);

  // The first line of `output` that is a date "YYYY:MM:DD HH:MM:SS" (blanks
  // around it allowed), labelled by its line number: "original",
  // "digitized", "mediacreate", then "exif".
  static std::optional<CaptureTime> parse_output(std::string_view output);

 private:
  std::optional<CaptureTime> run(const std::filesystem::path& file) const;

  std::string program_;
  std::chrono::milliseconds time_limit_;
  std::chrono::steady_clock::time_point call_deadline_;
  std::stop_token stop_;
  // Set once a run was killed at its time limit: ExifTool is taken to be
  // stuck for the rest of the call.
  mutable bool gave_up_ = false;
  // The answer of the last run, kept for the one next question about the
  // same file: a planner asks both operations of each file in turn.
  mutable std::mutex last_mutex_;
  mutable std::optional<std::pair<std::string, std::optional<CaptureTime>>> last_;
};

}  // namespace tidelark
