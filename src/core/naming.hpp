#pragma once

// Name helpers shared by the rename, archive and move code.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/name_rules.hpp"
#include "utils/capture_time_reader.hpp"
#include "utils/media_files.hpp"

namespace tidelark::core {

// The name without its file_extension():
// "a.tar.gz" -> "a.tar", ".bashrc" -> ".bashrc", "a." -> "a".
std::string_view file_stem(std::string_view name);

std::string to_lower_ascii(std::string_view text);

// stem + "_" + n + ("." + extension, when the name has one):
// numbered_name("a.jpg", 2) == "a_2.jpg", numbered_name("README", 1) == "README_1".
std::string numbered_name(std::string_view name, unsigned long n);

// The last component of a path, as a user would read it: "a/b.jpg/" and
// "a/b.jpg/." give "b.jpg"; "", "/", "." and "a/.." have none.
std::optional<std::string> path_file_name(std::string_view path);

// The first run in `name` of four digits, then five groups of two, each
// group optionally led by one character that is not a digit
// ("IMG_20230102_030405" -> "2023-01-02 030405"). Digits are ASCII 0-9; the
// name is read as UTF-8, so a separator may be any one character.
std::optional<std::string> date_stem_from_name(std::string_view name);

struct ChosenTime {
  LocalDateTime time;
  std::string label;
};

// The earliest of the capture, created and modified times; a later source
// replaces the choice only when strictly earlier. A capture-time winner of
// a file with a movie time is labelled "video".
std::optional<ChosenTime> choose_earliest(const std::optional<LocalDateTime>& capture,
                                          const std::optional<LocalDateTime>& created,
                                          const std::optional<LocalDateTime>& modified, bool has_movie_time);

// Numbers a group of names together: answers the first n (0 meaning no
// number) for which every part's name is free, and claims those names.
// `plain(i)` is part i's name without a number, `numbered(i, n)` its name
// with number n. Names are never given back, so each part's search resumes
// in `next` where it last stopped and a folder of groups stays linear.
template <class Plain, class Numbered>
unsigned long claim_numbered_group(std::unordered_set<std::string>& taken,
                                   std::unordered_map<std::string, unsigned long>& next, std::size_t count, Plain plain,
                                   Numbered numbered) {
  std::vector<std::string> plains(count);
  bool free = true;
  for (std::size_t i = 0; i < count; ++i) {
    plains[i] = plain(i);
    free = free && !taken.contains(plains[i]);
  }
  if (free) {
    for (auto& name : plains) taken.insert(std::move(name));
    return 0;
  }
  std::vector<unsigned long> first_free(count);
  unsigned long n = 1;
  for (std::size_t i = 0; i < count; ++i) {
    auto it = next.find(plains[i]);
    unsigned long k = it == next.end() ? 1 : it->second;
    while (taken.contains(numbered(i, k))) ++k;
    first_free[i] = k;
    n = std::max(n, k);
  }
  std::vector<std::string> names(count);
  for (;; ++n) {
    bool all_free = true;
    for (std::size_t i = 0; i < count && all_free; ++i) {
      names[i] = numbered(i, n);
      all_free = !taken.contains(names[i]);
    }
    if (!all_free) continue;
    for (std::size_t i = 0; i < count; ++i) {
      taken.insert(std::move(names[i]));
      next[plains[i]] = first_free[i] == n ? n + 1 : first_free[i];
    }
    return n;
  }
}

// The n-th duplicate suffix: every "c" becomes n; a suffix without "c" is
// followed by "(n)" from the second duplicate on. An empty suffix is "(c)".
std::string duplicate_suffix_text(std::string_view suffix, unsigned long n);

// Hands out file names once per run: a name already given becomes stem +
// the first duplicate suffix (duplicate_suffix_text) not yet given + ext,
// "a(1).jpg" with the default suffix. Names are claimed by their system
// key (platform::name_key): "a.JPG" and "a.jpg" are one name on Windows.
// With `whole_stems` a stem handed to one file or group is taken for every
// other too: with companions kept, camera A's "x.jpg" and camera B's "x.cr2"
// would be read back as one group.
class DuplicateNamer {
 public:
  explicit DuplicateNamer(std::string suffix = {}, bool whole_stems = false)
      : suffix_(std::move(suffix)), whole_stems_(whole_stems) {}

  std::string take(const std::string& candidate);

  // Names for a main file and its companions, numbered together: the first
  // of stem + rest, stem(1) + rest, ... free for every rest. The first rest
  // is the main's.
  std::vector<std::string> take_group(const std::string& stem, const std::vector<std::string>& rests);

  // The same for `count` names made by name_of(i, stem): the stem they share.
  template <class NameOf>
  std::string take_group_stem(const std::string& stem, std::size_t count, NameOf name_of) {
    // The stem itself is one more part, under a key no file name can have.
    auto key = [&](std::size_t i, const std::string& with) {
      return i == count ? with + '/' : platform::name_key(name_of(i, with));
    };
    const unsigned long n = claim_numbered_group(
        given_, next_, whole_stems_ ? count + 1 : count, [&](std::size_t i) { return key(i, stem); },
        [&](std::size_t i, unsigned long k) { return key(i, numbered_stem(stem, k)); });
    return numbered_stem(stem, n);
  }

 private:
  std::string numbered_stem(const std::string& stem, unsigned long n) const {
    return n == 0 ? stem : stem + duplicate_suffix_text(suffix_, n);
  }

  std::string suffix_;
  bool whole_stems_ = false;
  std::unordered_set<std::string> given_;
  // Per candidate, the number to try next: names are never given back, so
  // every number below it is still taken and need not be tried again.
  std::unordered_map<std::string, unsigned long> next_;
};

}  // namespace tidelark::core
