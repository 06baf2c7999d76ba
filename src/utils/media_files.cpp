/*
 * Decides by extension which file names the scan lists, and gives names a natural order. A name is
 * cut by file_extension and the result looked up in the shared media_kinds lists; lower_extension
 * makes the same cut for a path and hands back a lower-case copy. natural_compare stands apart
 * from this and splits names at the first dot, not the last. Nothing here opens a file or keeps
 * state between calls.
 */
#include "utils/media_files.hpp"

#include "platform/path_text.hpp"
#include "platform/text_utf8.hpp"
#include "utils/media_kinds.hpp"

namespace tidelark {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Compares two runs of ASCII digits by value, whatever their length.
int compare_digit_runs(std::string_view a, std::string_view b) {
  // A run of zeros alone becomes empty, so "0" equals "000" and sorts before "1".
  auto strip = [](std::string_view run) {
    std::size_t zeros = run.find_first_not_of('0');
    return zeros == std::string_view::npos ? std::string_view() : run.substr(zeros);
  };
  a = strip(a);
  b = strip(b);
  // With leading zeros gone the longer run is the larger number ("10" over "9"), so nothing is
  // converted and no length can overflow.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

std::optional<std::string_view> file_extension(std::string_view name) {
  // The last dot of ".." is at index 1, so the test for a leading dot would let it through with an
  // empty extension.
  if (name == "..") return std::nullopt;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::optional<std::string> lower_extension(const std::filesystem::path& file) {
  const std::string name = platform::narrow_name(file.filename());
  auto extension = file_extension(name);
  if (!extension || !utf8::is_valid(*extension)) return std::nullopt;
  return ascii_lower(*extension);
}

bool is_media_extension(std::string_view extension, bool include_raw) {
  using media_kinds::List;
  if (media_kinds::contains(List::Scan, extension)) return true;
  return include_raw &&
         (media_kinds::contains(List::ScanRaw, extension) || media_kinds::contains(List::ScanHeif, extension));
}

bool is_media_file_name(std::string_view file_name, bool include_raw) {
  auto extension = file_extension(file_name);
  return extension && is_media_extension(*extension, include_raw);
}

int natural_compare(std::string_view a, std::string_view b) {
  const std::size_t a_dot = a.find('.');
  const std::size_t b_dot = b.find('.');
  std::string_view a_stem = a.substr(0, a_dot);
  std::string_view b_stem = b.substr(0, b_dot);
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    if (i >= a_stem.size()) {
      if (j < b_stem.size()) return -1;
      break;
    }
    if (j >= b_stem.size()) return 1;
    if (is_digit(a_stem[i]) && is_digit(b_stem[j])) {
      std::size_t i_end = i;
      std::size_t j_end = j;
      while (i_end < a_stem.size() && is_digit(a_stem[i_end])) ++i_end;
      while (j_end < b_stem.size() && is_digit(b_stem[j_end])) ++j_end;
      if (int c = compare_digit_runs(a_stem.substr(i, i_end - i), b_stem.substr(j, j_end - j)); c != 0) return c;
      // The runs may differ in length ("007" and "7"), so each index moves on its own.
      i = i_end;
      j = j_end;
      continue;
    }
    char32_t ca = utf8::decode(a_stem, i);
    char32_t cb = utf8::decode(b_stem, j);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // A missing dot and a trailing one both leave an empty rest, so "a" and "a." compare as 0, as do
  // "007.jpg" and "7.jpg"; 0 does not mean the names are identical.
  std::string_view a_rest = a_dot == std::string_view::npos ? std::string_view() : a.substr(a_dot + 1);
  std::string_view b_rest = b_dot == std::string_view::npos ? std::string_view() : b.substr(b_dot + 1);
  int c = a_rest.compare(b_rest);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace tidelark
