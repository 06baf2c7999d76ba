#pragma once

// Terminal output for people: colour only on a terminal (and never with
// NO_COLOR), aligned tables, and a progress line on stderr that is redrawn
// at most ten times a second and stays silent when stderr is not a terminal.

#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.hpp"

namespace tidelark::cli {

enum class Colour { None, Bold, Dim, Red, Green, Yellow, Cyan };

class Painter {
 public:
  explicit Painter(platform::OutputStream stream);
  // The text wrapped in the colour's escape codes, or as it is.
  std::string operator()(Colour colour, std::string_view text) const;
  bool enabled() const { return enabled_; }

 private:
  bool enabled_ = false;
};

// Columns a text takes on a terminal: code points, East Asian wide ones
// and emoji counting two.
std::size_t display_width(std::string_view text);

struct TableCell {
  std::string text;
  Colour colour = Colour::None;
};

// Left-aligned columns separated by two blanks; the header in bold.
void print_table(std::ostream& out, const Painter& paint, const std::vector<std::string>& header,
                 const std::vector<std::vector<TableCell>>& rows);

class Progress {
 public:
  // `total` 0: the amount of work is not known; the line shows the time spent.
  Progress(std::string label, std::size_t total);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void update(std::size_t done);
  // Redraws the time spent when nothing else changes.
  void tick() { update(done_); }
  // Clears the line.
  void finish();

 private:
  void draw();

  std::string label_;
  std::size_t total_;
  std::size_t done_ = 0;
  bool enabled_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
};

}  // namespace tidelark::cli
