/*
 * Pairs media files with the JSON sidecars that photo exporters write beside them, and reads the
 * capture time from such a sidecar. match builds a sorted Index of media names once, lets find
 * look up each sidecar name in it, and keeps the best-ranked sidecar per media file. Names alone
 * decide the pairing; no file is opened for it. Separately, capture_time_text reads one sidecar,
 * takes its timestamp through photo_taken_seconds and formats it as local time.
 */
#include "utils/export_sidecar.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "config/json_read.hpp"
#include "platform/whole_file.hpp"
#include "utils/date_time.hpp"

namespace tidelark::export_sidecar {
namespace {

constexpr std::string_view kSupplemental = "supplemental-metadata";
// An exporter cuts a sidecar's name, ".json" included, to this many bytes;
// some cut a few bytes earlier.
constexpr std::size_t kShortestCut = 46;
constexpr std::size_t kLongestCut = 51;

// Only `text` is folded to lower case, ASCII letters alone, so `tail` must be given in lower case.
bool ends_with_folded(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - static_cast<std::ptrdiff_t>(tail.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); });
}

// "(12)" at the end of `text`: the number, and `text` without it.
unsigned take_number(std::string_view& text) {
  // Returns 0 for "no number" and leaves `text` untouched then; "(1)" is the shortest form that
  // can pass.
  if (text.size() < 3 || text.back() != ')') return 0;
  const auto open = text.rfind('(');
  if (open == std::string_view::npos || open + 2 > text.size() - 1) return 0;
  unsigned n = 0;
  const char* first = text.data() + open + 1;
  const char* last = text.data() + text.size() - 1;
  auto [end, error] = std::from_chars(first, last, n);
  // Rejects overflow, stray characters and leading zeros, so "(0)", "(02)" and "(2a)" remain part
  // of the name.
  if (error != std::errc() || end != last || n == 0 || *first == '0') return 0;
  text = text.substr(0, open);
  return n;
}

// A media name as a sidecar names it: "IMG_1(2).JPG" is "IMG_1.JPG" number 2;
// every name is also itself with number 0.
struct Base {
  std::string text;
  unsigned number = 0;
  // Position in the caller's list of media names, which survives the sorting of the bases.
  std::size_t media = 0;
};

// Nothing for a name without an extension, one whose only dot comes first, or one such as
// "(2).JPG" that would have no stem left.
std::optional<Base> numbered_form(const std::string& name, std::size_t media) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string_view stem = std::string_view(name).substr(0, dot);
  const unsigned n = take_number(stem);
  if (n == 0 || stem.empty()) return std::nullopt;
  return Base{std::string(stem) + name.substr(dot), n, media};
}

// Media names sorted by text and then number, so that exact and prefix lookups are both a binary
// search followed by a short scan.
class Index {
 public:
  explicit Index(const std::vector<std::string>& media_names) {
    for (std::size_t i = 0; i < media_names.size(); ++i) {
      bases_.push_back({media_names[i], 0, i});
      if (auto numbered = numbered_form(media_names[i], i)) bases_.push_back(std::move(*numbered));
    }
    // lower_bound relies on this order; it also puts names sharing a prefix next to each other.
    std::sort(bases_.begin(), bases_.end(),
              [](const Base& a, const Base& b) { return std::tie(a.text, a.number) < std::tie(b.text, b.number); });
  }

  std::optional<std::size_t> exact(std::string_view text, unsigned number) const {
    auto it = lower_bound(text);
    for (; it != bases_.end() && it->text == text; ++it) {
      if (it->number == number) return it->media;
    }
    return std::nullopt;
  }

  // The one media name that `prefix` cuts short.
  std::optional<std::size_t> cut(std::string_view prefix, unsigned number) const {
    std::optional<std::size_t> found;
    // Names starting with the prefix sort directly from its lower bound on, so the first one that
    // does not ends the scan.
    for (auto it = lower_bound(prefix); it != bases_.end() && std::string_view(it->text).starts_with(prefix); ++it) {
      // A name equal to the prefix is not cut short; that case belongs to exact.
      if (it->number != number || it->text.size() == prefix.size()) continue;
      // Two different media files fit the same cut name, so neither is chosen rather than
      // guessing.
      if (found && *found != it->media) return std::nullopt;
      found = it->media;
    }
    return found;
  }

 private:
  std::vector<Base>::const_iterator lower_bound(std::string_view text) const {
    return std::lower_bound(bases_.begin(), bases_.end(), text,
                            [](const Base& b, std::string_view t) { return std::string_view(b.text) < t; });
  }

  std::vector<Base> bases_;
};

struct Found {
  std::size_t media = 0;
  int rank = 0;  // 0 a full name, 1 the supplemental part cut short, 2 cut to the length limit
};

// Tries the strictest reading first: the full media name, then one followed by the supplemental
// word or its beginning, and last a name cut to the length limit.
std::optional<Found> find(const Index& index, std::string_view json_name) {
  if (!may_be_sidecar(json_name)) return std::nullopt;
  std::string_view base = json_name.substr(0, json_name.size() - 5);
  // The number sits after the extension in a sidecar's name: "IMG_1.JPG(2).json" becomes
  // "IMG_1.JPG" with number 2, the form under which "IMG_1(2).JPG" is indexed.
  const unsigned number = take_number(base);
  if (base.empty()) return std::nullopt;
  if (auto media = index.exact(base, number)) return Found{*media, 0};
  const auto dot = base.rfind('.');
  if (dot != std::string_view::npos && dot > 0) {
    const std::string_view tail = base.substr(dot + 1);
    // Any beginning of the word counts: "IMG_1.JPG.suppl.json" finds "IMG_1.JPG" with rank 1,
    // while the whole word gives rank 0.
    if (!tail.empty() && kSupplemental.starts_with(tail)) {
      if (auto media = index.exact(base.substr(0, dot), number)) return Found{*media, tail == kSupplemental ? 0 : 1};
    }
  }
  // The 5 is for ".json", so a base of 41 to 46 bytes qualifies. A "(2)" was already taken off and
  // is not counted.
  const std::size_t length = base.size() + 5;
  if (length >= kShortestCut && length <= kLongestCut) {
    if (auto media = index.cut(base, number)) return Found{*media, 2};
  }
  return std::nullopt;
}

}  // namespace

bool may_be_sidecar(std::string_view name) { return name.size() > 5 && ends_with_folded(name, ".json"); }

// The result maps media name to sidecar name; media files without a match are absent, and each
// entry holds a single sidecar.
std::unordered_map<std::string, std::string> match(const std::vector<std::string>& media_names,
                                                   const std::vector<std::string>& sidecar_names) {
  std::unordered_map<std::string, std::string> out;
  if (sidecar_names.empty() || media_names.empty()) return out;
  const Index index(media_names);
  std::unordered_map<std::size_t, std::pair<int, std::size_t>> best;  // media -> rank, sidecar
  for (std::size_t s = 0; s < sidecar_names.size(); ++s) {
    auto found = find(index, sidecar_names[s]);
    if (!found) continue;
    auto [it, fresh] = best.try_emplace(found->media, found->rank, s);
    // A strictly lower rank replaces the earlier choice; on a tie the sidecar listed first stays.
    if (!fresh && found->rank < it->second.first) it->second = {found->rank, s};
  }
  for (const auto& [media, chosen] : best) out.emplace(media_names[media], sidecar_names[chosen.second]);
  return out;
}

// The timestamp may be a JSON string of digits or a JSON integer. Anything else, and any value of
// 0 or below, gives nothing.
std::optional<std::int64_t> photo_taken_seconds(std::string_view text) {
  auto value = json::parse_bounded(text);
  if (!value || !value->is_object()) return std::nullopt;
  auto taken = value->find("photoTakenTime");
  if (taken == value->end() || !taken->is_object()) return std::nullopt;
  auto stamp = taken->find("timestamp");
  if (stamp == taken->end()) return std::nullopt;
  std::int64_t seconds = 0;
  if (stamp->is_string()) {
    const auto& digits = stamp->get_ref<const std::string&>();
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
    // The whole string must be consumed, so "12a" is refused instead of being read as 12.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  } else if (stamp->is_number_integer()) {
    seconds = stamp->get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  // 0 is what exporters write when they know no time.
  if (seconds <= 0) return std::nullopt;
  return seconds;
}

// Gives nothing as soon as one step fails: reading within the size limit, finding a usable
// timestamp, or converting it to local time.
std::optional<std::string> capture_time_text(const std::filesystem::path& sidecar) {
  auto text = platform::read_whole_file(sidecar, kMaxSidecarBytes);
  if (!text) return std::nullopt;
  auto seconds = photo_taken_seconds(*text);
  if (!seconds) return std::nullopt;
  auto local = local_date_time(*seconds);
  if (!local) return std::nullopt;
  return format_time_text(*local);
}

}  // namespace tidelark::export_sidecar
