/*
 * Turns text into coloured cells, aligned columns and a progress line that rewrites itself.
 * Painter decides once whether escape codes are written, and print_table measures cells with
 * display_width so that wide characters and colour codes do not disturb the columns. Progress
 * writes to stderr only: update stores the count and decides whether to redraw, draw builds a line
 * that fits the terminal, and finish erases it.
 */
#include "cli/terminal.hpp"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "platform/text_utf8.hpp"

namespace tidelark::cli {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

const char* escape(Colour colour) {
  switch (colour) {
    case Colour::Bold:
      return "\x1b[1m";
    case Colour::Dim:
      return "\x1b[2m";
    case Colour::Red:
      return "\x1b[31m";
    case Colour::Green:
      return "\x1b[32m";
    case Colour::Yellow:
      return "\x1b[33m";
    case Colour::Cyan:
      return "\x1b[36m";
    case Colour::None:
      break;
  }
  return "";
}

// Both ends of each range belong to it; whatever lies outside these blocks counts as one column.
bool is_wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

// Settled at construction, so a later change of the environment has no effect on this painter.
Painter::Painter(platform::OutputStream stream)
    : enabled_(platform::is_terminal(stream) && !platform::colour_refused_by_environment()) {}

std::string Painter::operator()(Colour colour, std::string_view text) const {
  if (!enabled_ || colour == Colour::None) return std::string(text);
  return std::string(escape(colour)) + std::string(text) + "\x1b[0m";
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  // The loop has no step of its own because decode moves pos past the character it reads. An "a"
  // followed by one Hangul syllable gives 1 + 2 = 3.
  for (std::size_t pos = 0; pos < text.size();) width += is_wide(utf8::decode(text, pos)) ? 2 : 1;
  return width;
}

void print_table(std::ostream& out, const Painter& paint, const std::vector<std::string>& header,
                 const std::vector<std::vector<TableCell>>& rows) {
  std::vector<std::size_t> widths(header.size());
  for (std::size_t c = 0; c < header.size(); ++c) widths[c] = display_width(header[c]);
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
      widths[c] = std::max(widths[c], display_width(row[c].text));
    }
  }
  auto line = [&](auto cell_count, auto cell) {
    std::string text;
    for (std::size_t c = 0; c < cell_count; ++c) {
      auto [content, colour] = cell(c);
      const bool last = c + 1 == cell_count;
      text += paint(colour, content);
      // The padding is measured on the bare content, since escape codes take bytes but no columns.
      // "NAME" in a column 10 wide gets 10 - 4 + 2 = 8 blanks; the last cell gets none, so lines
      // carry no padding at the end.
      if (!last) text.append(widths[c] - display_width(content) + 2, ' ');
    }
    out << text << '\n';
  };
  line(header.size(), [&](std::size_t c) { return TableCell{header[c], Colour::Bold}; });
  for (const auto& row : rows) {
    line(row.size(), [&](std::size_t c) { return row[c]; });
  }
}

Progress::Progress(std::string label, std::size_t total)
    : label_(std::move(label)),
      total_(total),
      enabled_(platform::is_terminal(platform::OutputStream::Err)),
      start_(Clock::now()) {}

Progress::~Progress() { finish(); }

void Progress::update(std::size_t done) {
  // Stored before any return, so a later tick shows the latest count even if this call draws
  // nothing.
  done_ = done;
  if (!enabled_) return;
  // The first line waits 3 x 100 ms from construction. last_draw_ is consulted only while a line
  // is on screen.
  const auto now = Clock::now();
  // Short work never shows a line; after that, at most ten redraws a second.
  if (now - start_ < kRedrawInterval * 3 || (drawn_ && now - last_draw_ < kRedrawInterval)) return;
  last_draw_ = now;
  draw();
}

void Progress::draw() {
  const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
  const int columns = platform::terminal_columns(platform::OutputStream::Err);
  std::string line = label_;
  char numbers[64];
  if (total_ > 0) {
    // The cap at 1.0 keeps filled within 24; a larger value would make kBar - filled negative and
    // its cast to size_t huge. With 5 of 10 done the share is 0.5, giving 12 '#' and 12 '.'.
    const double share = std::min(1.0, static_cast<double>(done_) / static_cast<double>(total_));
    constexpr int kBar = 24;
    const int filled = static_cast<int>(share * kBar);
    line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(kBar - filled), '.') + "]";
    std::snprintf(numbers, sizeof numbers, " %zu/%zu  %.1f s", done_, total_, seconds);
  } else {
    std::snprintf(numbers, sizeof numbers, " %.1f s", seconds);
  }
  line += numbers;
  // Keep to one terminal line so "\r" can redraw it, dropping whole
  // characters from the front.
  while (columns > 1 && !line.empty() && display_width(line) >= static_cast<std::size_t>(columns)) {
    // UTF-8 continuation bytes have the form 10xxxxxx and go with their lead byte: for a
    // three-byte character cut grows from 1 to 3.
    std::size_t cut = 1;
    while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) ++cut;
    line.erase(0, cut);
  }
  // Erasing the whole line first keeps the tail of a longer earlier line from staying behind.
  std::fprintf(stderr, "\r\x1b[2K%s", line.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

// Does nothing when no line is up, so the destructor can follow an explicit call without writing
// again.
void Progress::finish() {
  if (!drawn_) return;
  std::fprintf(stderr, "\r\x1b[2K");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace tidelark::cli
