/*
 * Works out when a movie was captured by walking its boxes, and reads the make and model stored
 * beside that date. capture_time first tries the creation-date item: the meta box inside moov is
 * loaded, the key's position is found in "keys", and the item at the same position in "ilst" is
 * parsed as a date. If any of these steps yields nothing, it falls back to the creation time in
 * mvhd. Both searches share one HeaderMemo for the top-level boxes. The path-based functions at
 * the end check the extension before they open the file.
 */
#include "utils/movie_reader.hpp"

#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "utils/byte_source.hpp"
#include "utils/date_time.hpp"
#include "utils/iso_boxes.hpp"
#include "utils/media_files.hpp"
#include "utils/media_kinds.hpp"

namespace tidelark {
namespace movie {
namespace {

constexpr std::string_view kCreationDateKey = "com.apple.quicktime.creationdate";

// Part of the walk rules of each read: the creation-date search refuses a
// box of size 0 or one running past the file; the movie-header search looks
// at a moov or mvhd whatever its size, and passes over children too small to
// hold their header.
boxes::Rules top_level_rules(boxes::HeaderMemo* memo) {
  boxes::Rules rules;
  rules.zero_runs_to_end = false;
  rules.memo = memo;
  return rules;
}

// Children searched by 32-bit sizes only: a child too small or running past
// its parent ends the search.
boxes::Rules plain_child_rules() {
  boxes::Rules rules;
  rules.large_sizes = false;
  rules.zero_runs_to_end = false;
  return rules;
}

std::optional<std::span<const std::uint8_t>> find_child(std::span<const std::uint8_t> payload, std::string_view type) {
  return boxes::find_child(payload, type, plain_child_rules());
}

std::string_view trim_nuls(std::string_view text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The payload of the first "meta" among the direct children of the first
// top-level "moov". Children are walked by their headers, so only the meta
// box is read into memory.
std::optional<std::vector<std::uint8_t>> read_moov_meta(ByteSource& s, boxes::HeaderMemo* memo) {
  auto moov = boxes::find_if(s, 0, s.size(), top_level_rules(memo), [](const boxes::Box& b) { return b.is("moov"); });
  if (!moov) return std::nullopt;
  auto meta = boxes::find_if(s, moov->payload(), moov->start + moov->size, plain_child_rules(),
                             [](const boxes::Box& b) { return b.is("meta"); });
  if (!meta) return std::nullopt;
  return s.read_vector(meta->payload(), meta->length(), kMaxMetaBytes);
}

// Indexes without a bounds check, so the caller must have made sure that `text` holds at + count
// characters.
bool is_digits(std::string_view text, std::size_t at, std::size_t count) {
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Expects characters already passed by is_digits; the fields read here have at most four digits,
// so the int cannot overflow.
int number(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// "YYYY-MM-DDTHH:MM:SS" at the start of `v` (its length already checked).
bool date_time_shape(std::string_view v) {
  return is_digits(v, 0, 4) && v[4] == '-' && is_digits(v, 5, 2) && v[7] == '-' && is_digits(v, 8, 2) && v[10] == 'T' &&
         is_digits(v, 11, 2) && v[13] == ':' && is_digits(v, 14, 2) && v[16] == ':' && is_digits(v, 17, 2);
}

LocalDateTime date_time_fields(std::string_view v) {
  return {number(v, 0, 4), number(v, 5, 2), number(v, 8, 2), number(v, 11, 2), number(v, 14, 2), number(v, 17, 2)};
}

}  // namespace

// Lengths are matched exactly: fractional seconds or a trailing "Z" (20 characters) give nothing.
std::optional<std::string> creation_date_text(std::string_view v) {
  // With zone: "+0800" or "+08:00" after the seconds.
  const bool zone_shape = (v.size() == 24 || v.size() == 25) && date_time_shape(v) && (v[19] == '+' || v[19] == '-') &&
                          is_digits(v, 20, 2) &&
                          (v.size() == 24 ? is_digits(v, 22, 2) : (v[22] == ':' && is_digits(v, 23, 2)));
  if (zone_shape) {
    LocalDateTime wall = date_time_fields(v);
    if (!is_valid_date_time(wall)) return std::nullopt;
    // The minutes are the last two characters in both zone forms, so counting from the end skips
    // the optional colon.
    const int minutes = number(v, 20, 2) * 60 + number(v, v.size() - 2, 2);
    const std::int64_t offset = (v[19] == '-' ? -minutes : minutes) * std::int64_t{60};
    // Subtracting the offset turns the wall time into UTC: 07:08:09 with "+0800" is 28800 seconds
    // ahead, so it becomes 23:08:09 of the day before, which is then shown in the local zone.
    auto local = local_date_time(unix_seconds_of(wall) - offset);
    if (!local) return std::nullopt;
    return format_time_text(*local);
  }
  if (v.size() == 19 && date_time_shape(v)) {
    LocalDateTime wall = date_time_fields(v);
    if (!is_valid_date_time(wall)) return std::nullopt;
    return format_time_text(wall);
  }
  return std::nullopt;
}

namespace {

// The "keys" and "ilst" children of moov's meta, read once.
struct MetaItems {
  // Owns the memory that `keys` and `ilst` point into. Moving the struct keeps the views valid,
  // but a copy's views would still point into the original's bytes.
  std::vector<std::uint8_t> bytes;
  std::span<const std::uint8_t> keys;
  std::span<const std::uint8_t> ilst;
};

std::optional<MetaItems> read_meta_items(ByteSource& file, boxes::HeaderMemo* memo) {
  auto meta_bytes = read_moov_meta(file, memo);
  if (!meta_bytes) return std::nullopt;
  // The bytes are moved in before any span is taken, so the spans refer to the buffer that is
  // returned.
  MetaItems out{std::move(*meta_bytes), {}, {}};
  std::span<const std::uint8_t> meta(out.bytes);

  // Plain container, or a full box with version and flags first.
  auto keys = find_child(meta, "keys");
  auto ilst = find_child(meta, "ilst");
  // In a full box the children start 4 bytes later. A hit there replaces one from the plain
  // reading, and a miss leaves that one in place.
  if ((!keys || !ilst) && meta.size() >= 4) {
    if (auto again = find_child(meta.subspan(4), "keys")) keys = again;
    if (auto again = find_child(meta.subspan(4), "ilst")) ilst = again;
  }
  // item_value reads the entry count at bytes 4 to 7 of "keys" without a check of its own and
  // relies on these 8 bytes.
  if (!keys || !ilst || keys->size() < 8) return std::nullopt;
  out.keys = *keys;
  out.ilst = *ilst;
  return out;
}

// The value of the item stored for `key`, trailing NULs removed.
std::optional<std::string_view> item_value(const MetaItems& items, std::string_view key) {
  const auto keys = items.keys;
  const auto ilst = items.ilst;
  // The 1-based position of the key; the entry count is only an upper bound.
  const std::uint32_t entries = be32(keys, 4);
  std::size_t at = 8;
  std::uint32_t position = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    // `at` never passes the end, because each size is checked against what remains, so this
    // subtraction cannot wrap.
    if (keys.size() - at < 8) return std::nullopt;
    const std::uint32_t size = be32(keys, at);
    // A size under 8 would make size - 8 wrap below, and a size of 0 would keep the walk on the
    // same entry.
    if (size < 8 || size > keys.size() - at) return std::nullopt;
    // The name starts after the size and 4 further bytes, which are not compared.
    if (trim_nuls(as_text(keys.subspan(at + 8, size - 8))) == key) {
      position = i + 1;
      break;
    }
    at += size;
  }
  if (position == 0) return std::nullopt;

  // The item at that position, whatever key index it carries.
  std::size_t item = 0;
  for (std::uint32_t i = 1;; ++i) {
    if (ilst.size() - item < 8) return std::nullopt;
    const std::uint32_t size = be32(ilst, item);
    if (size < 8 || size > ilst.size() - item) return std::nullopt;
    // Tested after the size check, so the item's size can be used below without checking it again.
    if (i == position) break;
    item += size;
  }
  const std::uint32_t item_size = be32(ilst, item);
  auto payload = ilst.subspan(item + 8, item_size - 8);
  // The value sits in a nested "data" box behind 16 bytes: size, type and two 4-byte fields that
  // are skipped. A five-letter value thus has a data_size of 21.
  if (payload.size() < 16 || std::memcmp(payload.data() + 4, "data", 4) != 0) return std::nullopt;
  const std::uint32_t data_size = be32(payload);
  if (data_size < 16 || data_size > payload.size()) return std::nullopt;
  // This is a view into items.bytes, so the result must not outlive `items`.
  std::string_view value = trim_nuls(as_text(payload.subspan(16, data_size - 16)));
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> creation_date_item(ByteSource& file, boxes::HeaderMemo* memo) {
  auto items = read_meta_items(file, memo);
  if (!items) return std::nullopt;
  auto value = item_value(*items, kCreationDateKey);
  if (!value) return std::nullopt;
  return creation_date_text(*value);
}

std::optional<std::uint64_t> header_creation_time(ByteSource& file, boxes::HeaderMemo* memo) {
  // The first payload byte is the version: 1 stores the time in 64 bits, 0 in 32 bits, both
  // starting 4 bytes in. Other versions give nothing.
  auto creation_time = [&](std::uint64_t payload) -> std::optional<std::uint64_t> {
    std::array<std::uint8_t, 8> bytes{};
    if (!file.read(payload, std::span(bytes).first(4))) return std::nullopt;
    if (bytes[0] == 1) {
      if (!file.read(payload + 4, bytes)) return std::nullopt;
      return be64(bytes);
    }
    if (bytes[0] == 0) {
      if (!file.read(payload + 4, std::span(bytes).first(4))) return std::nullopt;
      return be32(bytes);
    }
    return std::nullopt;
  };
  boxes::Rules top = top_level_rules(memo);
  top.visit_unsound = true;
  // Whichever comes first decides: an mvhd at the top level is accepted without a moov around it.
  auto found =
      boxes::find_if(file, 0, file.size(), top, [](const boxes::Box& b) { return b.is("moov") || b.is("mvhd"); });
  if (!found) return std::nullopt;
  if (found->is("mvhd")) return creation_time(found->payload());
  // A moov too small for its header has no children.
  if (found->size < found->header) return std::nullopt;
  // A box of unsound size can get here, so start + size could wrap; the end is held at the largest
  // value instead.
  const std::uint64_t end = found->size > UINT64_MAX - found->start ? UINT64_MAX : found->start + found->size;
  boxes::Rules children = top_level_rules(nullptr);
  children.visit_unsound = true;
  children.undersized_as_empty = true;
  auto mvhd = boxes::find_if(file, found->payload(), end, children, [](const boxes::Box& b) { return b.is("mvhd"); });
  if (!mvhd) return std::nullopt;
  return creation_time(mvhd->payload());
}

}  // namespace

bool has_3gp_brand(ByteSource& file) {
  std::array<std::uint8_t, 12> head{};
  // Bytes 0 to 3 are the box size, which is not looked at; the major brand follows "ftyp" at byte
  // 8. Compatible brands are not read.
  if (!file.read(0, head) || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return false;
  std::string_view brand(reinterpret_cast<const char*>(head.data() + 8), 4);
  return brand == "3gp4" || brand == "3gp5" || brand == "3gp6" || brand == "3gp7";
}

std::optional<std::string> creation_date_item(ByteSource& file) { return creation_date_item(file, nullptr); }

MakeModel make_and_model(ByteSource& file) {
  MakeModel out;
  auto items = read_meta_items(file, nullptr);
  if (!items) return out;
  // Copied into strings because the views die with `items`. Make and model are looked up
  // separately, so one can be present without the other.
  if (auto make = item_value(*items, "com.apple.quicktime.make")) out.make = std::string(*make);
  if (auto model = item_value(*items, "com.apple.quicktime.model")) out.model = std::string(*model);
  return out;
}

std::optional<std::uint64_t> header_creation_time(ByteSource& file) { return header_creation_time(file, nullptr); }

std::optional<MovieTime> capture_time(ByteSource& file, bool old_3gp_utc) {
  // Lives for both searches, so that the second can use the top-level headers noted by the first.
  boxes::HeaderMemo memo;
  // A creation-date item that is present but cannot be parsed also leads on to the movie header.
  if (auto text = creation_date_item(file, &memo)) return MovieTime{*text, "media"};
  auto created = header_creation_time(file, &memo);
  // Zero (unset) and anything before 1970 count as no time.
  if (!created || *created < kMacEpochOffset) return std::nullopt;
  const std::uint64_t seconds = *created - kMacEpochOffset;
  // A 64-bit header time can exceed what the signed type holds, so it is refused before the cast.
  if (seconds > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  const auto unix_seconds = static_cast<std::int64_t>(seconds);
  if (!old_3gp_utc && has_3gp_brand(file)) {
    // Splitting the seconds as UTC applies no zone shift, so the clock reading stored in the file
    // comes out unchanged.
    auto wall = utc_date_time(unix_seconds);
    if (!wall) return std::nullopt;
    return MovieTime{format_time_text(*wall), "3gp"};
  }
  auto local = local_date_time(unix_seconds);
  if (!local) return std::nullopt;
  return MovieTime{format_time_text(*local), "mvhd"};
}

}  // namespace movie

std::optional<MovieTime> movie_capture_time(const std::filesystem::path& file, bool old_3gp_utc) {
  auto extension = lower_extension(file);
  if (!extension || !media_kinds::contains(media_kinds::List::MovieHeader, *extension)) return std::nullopt;
  auto source = FileSource::open(file);
  if (!source) return std::nullopt;
  return movie::capture_time(*source, old_3gp_utc);
}

std::optional<std::string> quicktime_creation_date(const std::filesystem::path& file) {
  auto extension = lower_extension(file);
  // Stricter than movie_capture_time: other movie extensions are turned away, and there is no
  // fallback to the header time.
  if (!extension || *extension != "mov") return std::nullopt;
  auto source = FileSource::open(file);
  if (!source) return std::nullopt;
  return movie::creation_date_item(*source);
}

}  // namespace tidelark
