#include "utils/maker_raw.hpp"

#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "utils/date_time.hpp"
#include "utils/exif_reader.hpp"

namespace tidelark::raw {
namespace {

using exif::detail::ByteRange;

// Bounds on the work a hostile file can cause.
constexpr int kMaxHeapDepth = 8;
constexpr std::size_t kMaxRecords = 4096;  // CIFF records read in all heaps together
constexpr std::uint32_t kMaxSections = 256;
constexpr std::uint32_t kMaxProperties = 4096;
constexpr std::size_t kMaxJpegs = 16;

constexpr std::uint16_t kTimeStamp = 0x180E;
constexpr std::uint16_t kJpgFromRaw = 0x2007;
constexpr std::uint16_t kThumbnailImage = 0x2008;
constexpr std::uint32_t kX3fJpegFormat = 18;

bool has_text(ByteSource& file, std::uint64_t offset, std::string_view text) {
  std::array<std::uint8_t, 8> bytes{};
  return text.size() <= bytes.size() && file.read(offset, std::span(bytes).first(text.size())) &&
         std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

// ExifTool shows a zero time as all zeros, which is no time at all.
std::optional<std::string> exif_text(std::int64_t unix_seconds) {
  if (unix_seconds <= 0) return std::nullopt;
  auto t = utc_date_time(unix_seconds);
  if (!t) return std::nullopt;
  std::array<char, 24> text{};
  std::snprintf(text.data(), text.size(), "%04d:%02d:%02d %02d:%02d:%02d", t->year, t->month, t->day, t->hour,
                t->minute, t->second);
  return std::string(text.data());
}

// A part of a file seen as a file of its own.
class Window final : public ByteSource {
 public:
  Window(ByteSource& file, ByteRange range) : file_(file), range_(range) {}
  std::uint64_t size() const override { return range_.length; }
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) override {
    return contains(offset, out.size()) && file_.read(range_.offset + offset, out);
  }

 private:
  ByteSource& file_;
  ByteRange range_;
};

// --- CIFF (CRW) ---------------------------------------------------------------

// A heap: records (tag, size, offset from the heap start) in a table that the
// heap's last 4 bytes point to; some records are heaps themselves.
class Ciff {
 public:
  explicit Ciff(ByteSource& file) : file_(file) {}

  bool open() {
    std::array<std::uint8_t, 14> head{};
    if (!file_.read(0, head)) return false;
    const auto order = tiff_byte_order(head);
    if (!order) return false;
    order_ = *order;
    if (std::memcmp(&head[6], "HEAPCCDR", 8) != 0) return false;
    root_ = u32(head, 2);
    return root_ <= file_.size();
  }

  // Calls visit(tag id, data) for each record that is not a heap.
  template <class Visit>
  void walk(Visit&& visit) {
    heap(root_, file_.size() - root_, 0, visit);
  }

  std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t at = 0) const {
    return read_u32(bytes, at, order_);
  }

 private:
  std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t at = 0) const {
    return read_u16(bytes, at, order_);
  }

  template <class Visit>
  void heap(std::uint64_t start, std::uint64_t length, int depth, Visit& visit) {
    // The table's count and the trailing pointer need 6 bytes at least.
    if (length < 6 || depth > kMaxHeapDepth) return;
    std::array<std::uint8_t, 10> record{};
    if (!file_.read(start + length - 4, std::span(record).first(4))) return;
    const std::uint64_t table = u32(record);
    if (table > length - 6 || !file_.read(start + table, std::span(record).first(2))) return;
    const std::uint64_t count = u16(record);
    if (count > (length - 6 - table) / 10) return;
    for (std::uint64_t i = 0; i < count; ++i) {
      if (records_ >= kMaxRecords) return;
      ++records_;
      const std::uint64_t at = start + table + 2 + i * 10;
      if (!file_.read(at, record)) return;
      const std::uint16_t tag = u16(record);
      if ((tag & 0x8000) != 0) return;  // not a record; ExifTool stops the heap here too
      if ((tag & 0xC000) == 0x4000) {   // the value is the record's own 8 bytes
        visit(static_cast<std::uint16_t>(tag & 0x3FFF), ByteRange{at + 2, 8});
        continue;
      }
      const std::uint64_t size = u32(record, 2);
      const std::uint64_t offset = u32(record, 6);
      if (offset > length || size > length - offset) continue;
      const std::uint16_t kind = tag & 0x3800;
      if (kind == 0x2800 || kind == 0x3000) {
        // Strictly smaller than its parent, so nesting always ends.
        if (size < length) heap(start + offset, size, depth + 1, visit);
        continue;
      }
      visit(static_cast<std::uint16_t>(tag & 0x3FFF), ByteRange{start + offset, size});
    }
  }

  ByteSource& file_;
  ByteOrder order_ = ByteOrder::Big;
  std::uint64_t root_ = 0;
  std::size_t records_ = 0;
};

std::optional<std::string> crw_time(ByteSource& file, Ciff& ciff) {
  // The last TimeStamp wins, as in ExifTool.
  std::optional<std::string> found;
  ciff.walk([&](std::uint16_t tag, ByteRange data) {
    std::array<std::uint8_t, 4> seconds{};
    if (tag != kTimeStamp || data.length < seconds.size() || !file.read(data.offset, seconds)) return;
    found = exif_text(ciff.u32(seconds));
  });
  return found;
}

// --- X3F -------------------------------------------------------------------------

struct Section {
  ByteRange range;
  std::array<char, 4> type{};
  bool is(std::string_view name) const { return std::string_view(type.data(), type.size()) == name; }
};

// The directory that the file's last 4 bytes point to, in its order.
std::vector<Section> x3f_sections(ByteSource& file) {
  std::vector<Section> sections;
  std::array<std::uint8_t, 12> entry{};
  if (!has_text(file, 0, "FOVb") || file.size() < 8 || !file.read(file.size() - 4, std::span(entry).first(4))) {
    return sections;
  }
  const std::uint64_t directory = le32(entry);
  if (!file.read(directory, entry) || std::memcmp(entry.data(), "SECd", 4) != 0) return sections;
  const std::uint32_t count = le32(entry, 8);
  if (count > kMaxSections || !file.contains(directory + 12, std::uint64_t{count} * 12)) return sections;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!file.read(directory + 12 + std::uint64_t{i} * 12, entry)) break;
    Section s{{le32(entry), le32(entry, 4)}, {}};
    std::memcpy(s.type.data(), &entry[8], 4);
    if (file.contains(s.range.offset, s.range.length)) sections.push_back(s);
  }
  return sections;
}

// The properties section: entry pairs of name and value positions (in
// UTF-16LE characters) into the NUL-terminated strings that follow them.
class Properties {
 public:
  Properties(ByteSource& file, ByteRange section) : file_(file), section_(section) {}

  // The first TIME property as Unix seconds (ExifTool keeps the first too);
  // nothing when it is not a decimal number.
  std::optional<std::int64_t> time() {
    std::array<std::uint8_t, 24> head{};
    if (section_.length < head.size() || !file_.read(section_.offset, head) ||
        std::memcmp(head.data(), "SECp", 4) != 0) {
      return std::nullopt;
    }
    const std::uint32_t entries = le32(head, 8);
    chars_ = le32(head, 20);
    if (le32(head, 12) != 0 || entries > kMaxProperties) return std::nullopt;  // 0: UTF-16LE
    text_at_ = 24 + std::uint64_t{entries} * 8;
    if (text_at_ > section_.length || chars_ > (section_.length - text_at_) / 2) return std::nullopt;
    for (std::uint32_t i = 0; i < entries; ++i) {
      std::array<std::uint8_t, 8> pair{};
      if (!file_.read(section_.offset + 24 + std::uint64_t{i} * 8, pair)) break;
      const std::uint32_t name = le32(pair);
      const std::uint32_t value = le32(pair, 4);
      if (name >= chars_ || value >= chars_) break;  // ExifTool gives up on the rest too
      if (string_at(name, 4) == "TIME") return decimal(string_at(value, 12));
    }
    return std::nullopt;
  }

 private:
  // Up to `max` + 1 characters of the string at `position` (non-ASCII ones
  // as '?'), so that a longer string never equals a shorter name.
  std::string string_at(std::uint32_t position, std::size_t max) {
    std::string out;
    for (std::uint64_t at = position; at < chars_ && out.size() <= max; ++at) {
      std::array<std::uint8_t, 2> c{};
      if (!file_.read(section_.offset + text_at_ + at * 2, c)) break;
      const std::uint16_t code = le16(c);
      if (code == 0) break;
      out += code < 0x80 ? static_cast<char>(code) : '?';
    }
    return out;
  }

  static std::optional<std::int64_t> decimal(const std::string& text) {
    if (text.empty() || text.size() > 12) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return value;
  }

  ByteSource& file_;
  ByteRange section_;
  std::uint64_t chars_ = 0;
  std::uint64_t text_at_ = 0;
};

// An image section's head: "SECi", version, type, format, width, height, row
// bytes; the JPEG follows.
constexpr std::uint64_t kImageHead = 28;

std::optional<ByteRange> x3f_jpeg(ByteSource& file, const Section& s) {
  if (!s.is("IMAG") && !s.is("IMA2")) return std::nullopt;
  std::array<std::uint8_t, 16> head{};
  if (s.range.length <= kImageHead || !file.read(s.range.offset, head) || std::memcmp(head.data(), "SECi", 4) != 0 ||
      le32(head, 12) != kX3fJpegFormat) {
    return std::nullopt;
  }
  return ByteRange{s.range.offset + kImageHead, s.range.length - kImageHead};
}

// ExifTool reads EXIF only from an IMA2 section holding a version 2.0, type
// 2 JPEG that starts with an APP1 segment.
std::optional<std::string> x3f_exif_time(ByteSource& file, const Section& s) {
  auto jpeg = x3f_jpeg(file, s);
  std::array<std::uint8_t, 12> head{};
  if (!jpeg || !s.is("IMA2") || !file.read(s.range.offset + 4, head) || le32(head) != 0x00020000 ||
      le32(head, 4) != 2 || !has_text(file, jpeg->offset, "\xFF\xD8\xFF\xE1")) {
    return std::nullopt;
  }
  Window window(file, *jpeg);
  std::optional<std::string> found;
  static_cast<void>(exif::walk_fields(
      window, [](std::uint16_t tag, exif::Group group) { return tag == 0x9003 && group == exif::Group::Exif; },
      [&](exif::Field&& field) {
        if (field.tag != 0x9003 || field.group != exif::Group::Exif || field.ascii.empty()) return true;
        found = field.ascii.front();
        return false;
      }));
  return found;
}

std::optional<std::string> x3f_time(ByteSource& file, const std::vector<Section>& sections) {
  // As ExifTool ranks them: the EXIF time of the last JPEG that has one,
  // before the TIME of the first properties section that has one.
  std::optional<std::string> exif_time;
  std::optional<std::int64_t> property_time;
  for (const auto& s : sections) {
    if (s.is("PROP")) {
      if (!property_time) property_time = Properties(file, s.range).time();
    } else if (auto time = x3f_exif_time(file, s)) {
      exif_time = time;
    }
  }
  if (exif_time) return exif_time;
  return property_time ? exif_text(*property_time) : std::nullopt;
}

}  // namespace

std::optional<std::string> maker_capture_time(ByteSource& file) {
  Ciff ciff(file);
  if (ciff.open()) return crw_time(file, ciff);
  return x3f_time(file, x3f_sections(file));
}

std::vector<ByteRange> maker_jpegs(ByteSource& file) {
  std::vector<ByteRange> jpegs;
  Ciff ciff(file);
  if (ciff.open()) {
    ciff.walk([&](std::uint16_t tag, ByteRange data) {
      if ((tag == kJpgFromRaw || tag == kThumbnailImage) && jpegs.size() < kMaxJpegs) jpegs.push_back(data);
    });
    return jpegs;
  }
  for (const auto& s : x3f_sections(file)) {
    if (auto jpeg = x3f_jpeg(file, s); jpeg && jpegs.size() < kMaxJpegs) jpegs.push_back(*jpeg);
  }
  return jpegs;
}

}  // namespace tidelark::raw
