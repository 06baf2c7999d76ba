/*
 * Joins a make and a model into one camera text without repeating the make. Both inputs are
 * trimmed to views first; then the result is whichever text is alone, the model by itself when it
 * already begins with the make, or the two joined by a space.
 */
#include "utils/camera.hpp"

#include <string_view>

namespace tidelark {
namespace {

// The view points into the caller's string, so it must not outlive that string.
std::string_view trimmed(const std::optional<std::string>& text) {
  if (!text) return {};
  std::string_view v(*text);
  auto blank = [](char c) { return c == ' ' || c == '\0' || c == '\t' || c == '\r' || c == '\n'; };
  while (!v.empty() && blank(v.front())) v.remove_prefix(1);
  while (!v.empty() && blank(v.back())) v.remove_suffix(1);
  return v;
}

char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` starts with the word `word` (ASCII letter case ignored).
bool starts_with_word(std::string_view text, std::string_view word) {
  if (word.empty() || text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (folded(text[i]) != folded(word[i])) return false;
  }
  // The word must end here: "Canon" does not match "Canonet", so that pair becomes "Canon
  // Canonet".
  return text.size() == word.size() || text[word.size()] == ' ' || text[word.size()] == '-' || text[word.size()] == '_';
}

}  // namespace

std::optional<std::string> camera_name(const std::optional<std::string>& make,
                                       const std::optional<std::string>& model) {
  const std::string_view m = trimmed(make);
  const std::string_view n = trimmed(model);
  if (m.empty() && n.empty()) return std::nullopt;
  if (m.empty()) return std::string(n);
  if (n.empty()) return std::string(m);
  const std::string_view first_word = m.substr(0, m.find(' '));
  if (starts_with_word(n, m) || starts_with_word(n, first_word)) return std::string(n);
  std::string out(m);
  out += ' ';
  out += n;
  return out;
}

}  // namespace tidelark
