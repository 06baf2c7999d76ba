/*
 * Turns the TIFF structure behind a file's EXIF into a stream of Field values handed to a sink.
 * walk locates the block, or falls back to a maker-specific time, and runs one TiffWalker per
 * block of the chain. Inside a walker, run must read the header first, because byte order and
 * entry width decide how later bytes are read; then directory passes entries to field, which
 * either descends into a sub-IFD through directory or fills the values and calls the sink. The
 * visited offsets, the entry total and the stop flag are shared by that whole recursion.
 * read_fields is a sink that collects everything.
 */
#include "utils/exif_reader.hpp"

#include <algorithm>
#include <array>

#include "utils/byte_source.hpp"
#include "utils/exif_container.hpp"
#include "utils/maker_raw.hpp"

namespace tidelark::exif {
namespace detail {
namespace {

// Bounds on the work a hostile block can cause: IFDs visited (main chain and
// sub-IFDs together) and directory entries read in total.
constexpr std::size_t kMaxIfds = 1024;
constexpr std::uint64_t kMaxEntries = 1 << 17;

constexpr std::uint16_t kExifPointer = 0x8769;
constexpr std::uint16_t kGpsPointer = 0x8825;
constexpr std::uint16_t kInteropPointer = 0xA005;

// Bytes per single value of a field type. 0 marks an unknown type: field then skips the bounds
// checks and the decoding but still lists the entry.
std::size_t type_size(std::uint16_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
      return 8;
    default:
      return 0;
  }
}

// Walks one TiffBlock once. Offsets are relative to the block's base, and order_ and big_ hold
// their real values only after run has read the header.
class TiffWalker {
 public:
  TiffWalker(const TiffBlock& block, ValueFilter decode, FieldSink& sink)
      : source_(*block.source),
        base_(block.base),
        length_(block.length),
        decode_(decode),
        sink_(sink),
        root_(block.root == RootIfd::Exif ? Group::Exif : Group::Tiff),
        raw_magic_(block.raw_magic) {}

  bool stopped() const { return stopped_; }

  // False when the header is unusable or the first IFD cannot be read. A later broken IFD just
  // ends the chain, since fields from earlier ones were already delivered.
  bool run() {
    std::array<std::uint8_t, 16> header{};
    if (!read(0, std::span(header).first(8))) return false;
    const auto order = tiff_byte_order(header);
    if (!order) return false;
    order_ = *order;
    std::uint64_t first;
    const std::uint16_t magic = u16(header, 2);
    // These other magic numbers count only when the block was marked for them; the rest of the
    // header is then read like a classic one, with a 32-bit first offset.
    const bool raw_classic = raw_magic_ && (magic == 0x4F52 || magic == 0x5352 || magic == 0x0055);
    if (magic == 42 || raw_classic) {
      first = u32(header, 4);
    } else if (magic == 43) {
      // BigTIFF states its offset size, which must be 8, then a zero word; the 64-bit first offset
      // fills the second half of the 16-byte header.
      if (u16(header, 4) != 8 || u16(header, 6) != 0 || !read(8, std::span(header).subspan(8, 8))) return false;
      big_ = true;
      first = u64(header, 8);
    } else {
      return false;
    }
    std::uint64_t offset = first;
    // number counts main-chain IFDs only, and sub-IFDs inherit it. A chain that links back to
    // itself ends here because directory refuses an offset it has seen.
    for (std::uint32_t number = 0; offset != 0 && !stopped_; ++number) {
      std::uint64_t next = 0;
      if (!directory(offset, root_, number, &next)) return number > 0;
      offset = next;
    }
    return true;
  }

 private:
  bool read(std::uint64_t offset, std::span<std::uint8_t> out) {
    // The offset is compared first so that length_ - offset cannot wrap; every read of the walker
    // goes through this check and stays inside the block.
    return offset <= length_ && out.size() <= length_ - offset && source_.read(base_ + offset, out);
  }
  using Bytes = std::span<const std::uint8_t>;
  std::uint16_t u16(Bytes bytes, std::size_t at = 0) const { return read_u16(bytes, at, order_); }
  std::uint32_t u32(Bytes bytes, std::size_t at = 0) const { return read_u32(bytes, at, order_); }
  std::uint64_t u64(Bytes bytes, std::size_t at = 0) const { return read_u64(bytes, at, order_); }

  // Reads one IFD and its sub-IFDs; false when the IFD itself is unusable
  // (out of the block, seen before, over the limits).
  bool directory(std::uint64_t offset, Group group, std::uint32_t number, std::uint64_t* next) {
    // Refusing repeated offsets stops loops between IFDs, and the cap on visited ones also bounds
    // the recursion depth through sub-IFDs.
    if (visited_.size() >= kMaxIfds || std::ranges::find(visited_, offset) != visited_.end()) return false;
    visited_.push_back(offset);
    const std::size_t count_size = big_ ? 8 : 2;
    const std::size_t entry_size = big_ ? 20 : 12;
    std::array<std::uint8_t, 20> entry{};
    if (!read(offset, std::span(entry).first(count_size))) return false;
    const std::uint64_t count = big_ ? u64(entry) : u16(entry);
    const std::uint64_t table = offset + count_size;
    // Dividing the room left avoids overflow in count * entry_size, as a BigTIFF count has 64
    // bits. With 100 bytes left and 12-byte entries, 8 entries pass and 9 do not.
    if (count > (length_ - std::min(table, length_)) / entry_size) return false;
    // entries_ never exceeds kMaxEntries, so the subtraction cannot wrap; the total spans all
    // directories of this walker.
    if (count > kMaxEntries - entries_) return false;
    entries_ += count;
    for (std::uint64_t i = 0; i < count && !stopped_; ++i) {
      const std::uint64_t at = table + i * entry_size;
      if (!read(at, std::span(entry).first(entry_size))) return false;
      field(entry, at, group, number);
    }
    // Sub-IFDs pass a null next, so a link stored after their table is not followed.
    if (next != nullptr) {
      std::array<std::uint8_t, 8> link{};
      const std::uint64_t at = table + count * entry_size;
      // A block cut right after the table simply ends the chain.
      *next = read(at, std::span(link).first(big_ ? 8 : 4)) ? (big_ ? u64(link) : u32(link)) : 0;
    }
    return true;
  }

  // Handles one directory entry: works out where its value lies, follows it if it points to a
  // known sub-IFD, otherwise lists it. An entry whose value would fall outside the block is
  // dropped without being listed.
  void field(Bytes entry, std::uint64_t at, Group group, std::uint32_t number) {
    const std::uint16_t tag = u16(entry);
    const std::uint16_t type = u16(entry, 2);
    const std::uint64_t count = big_ ? u64(entry, 4) : u32(entry, 4);
    const Bytes value_field = entry.subspan(big_ ? 12 : 8);
    const std::size_t inline_size = big_ ? 8 : 4;
    const std::size_t unit = type_size(type);

    // Starts as the position of the value field itself and is replaced by the stored offset when
    // the value does not fit. In a classic file two Shorts (4 bytes) stay inline, while three (6
    // bytes) lie elsewhere.
    std::uint64_t value_offset = at + (big_ ? 12 : 8);
    std::uint64_t value_size = 0;
    if (unit != 0) {
      // Checked before the multiplication below, which therefore cannot overflow.
      if (count > length_ / unit) return;  // cannot lie within the block
      value_size = count * unit;
      if (value_size > inline_size) value_offset = big_ ? u64(value_field) : u32(value_field);
      if (value_offset > length_ || value_size > length_ - value_offset) return;
    }

    const bool pointer_type = type == 4 || type == 13 || type == 16 || type == 18;
    if (pointer_type && count == 1) {
      std::optional<Group> child;
      // A pointer tag is followed only from the group it belongs to; in another group the same tag
      // is listed as an ordinary field.
      if (group == Group::Tiff && tag == kExifPointer) child = Group::Exif;
      if (group == Group::Tiff && tag == kGpsPointer) child = Group::Gps;
      if (group == Group::Exif && tag == kInteropPointer) child = Group::Interop;
      if (child) {
        const std::uint64_t target = type == 16 || type == 18 ? u64(value_field) : u32(value_field);
        // A broken sub-IFD is dropped; the rest of the block still counts.
        directory(target, *child, number, nullptr);
        // The pointer entry itself never reaches the sink, whether or not its directory could be
        // read.
        return;
      }
    }

    Field f;
    f.tag = tag;
    f.group = group;
    f.ifd = number;
    f.type = static_cast<Type>(type);
    f.count = count;
    // Without decoding, the field still goes out with its tag, type and count but empty values.
    if (unit != 0 && (decode_ == nullptr || decode_(tag, group))) values(f, type, unit, value_offset, value_size);
    // The flag ends the loops in directory and run at every level, and walk then skips the
    // remaining blocks.
    if (!sink_.take(std::move(f))) stopped_ = true;
  }

  void values(Field& f, std::uint16_t type, std::size_t unit, std::uint64_t offset, std::uint64_t size) {
    if (type == 2) {
      if (size > kMaxAsciiBytes) return;
      std::string text(static_cast<std::size_t>(size), '\0');
      if (!read(offset, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()))) return;
      // Several NUL-terminated strings may share one value.
      std::size_t start = 0;
      // "A\0B\0" gives "A" and "B"; "A\0\0" gives "A" and an empty string. Text without a final
      // NUL is taken up to its end.
      while (start < text.size()) {
        std::size_t nul = text.find('\0', start);
        if (nul == std::string::npos) nul = text.size();
        f.ascii.push_back(text.substr(start, nul - start));
        start = nul + 1;
      }
      return;
    }
    if (type == 11 || type == 12) return;
    const bool rational = type == 5 || type == 10;
    // A rational adds two numbers, so 32 of them already fill the 64 places.
    const std::uint64_t limit = rational ? kMaxNumbers / 2 : kMaxNumbers;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(f.count, limit));
    // Room for the largest case, 64 values of 8 bytes, so n * unit always fits.
    std::array<std::uint8_t, kMaxNumbers * 8> raw{};
    if (!read(offset, std::span(raw).first(n * unit))) return;
    (void)size;
    for (std::size_t i = 0; i < n; ++i) {
      const Bytes p = std::span(raw).subspan(i * unit, unit);
      switch (type) {
        case 1:
        case 7:
          f.numbers.push_back(p[0]);
          break;
        case 6:
          // Sign-extended to 64 bits before the cast: byte 0xFF is stored as the two's complement
          // of -1, not as 255.
          f.numbers.push_back(static_cast<std::uint64_t>(std::int64_t{static_cast<std::int8_t>(p[0])}));
          break;
        case 3:
          f.numbers.push_back(u16(p));
          break;
        case 8:
          f.numbers.push_back(static_cast<std::uint64_t>(std::int64_t{static_cast<std::int16_t>(u16(p))}));
          break;
        case 4:
        case 13:
          f.numbers.push_back(u32(p));
          break;
        case 9:
          f.numbers.push_back(static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(u32(p))}));
          break;
        case 16:
        case 17:
        case 18:
          f.numbers.push_back(u64(p));
          break;
        case 5:
          f.numbers.push_back(u32(p));
          f.numbers.push_back(u32(p, 4));
          break;
        case 10:
          f.numbers.push_back(static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(u32(p))}));
          f.numbers.push_back(static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(u32(p, 4))}));
          break;
        default:
          break;
      }
    }
  }

  ByteSource& source_;
  std::uint64_t base_;
  std::uint64_t length_;
  ValueFilter decode_;
  FieldSink& sink_;
  Group root_;
  bool raw_magic_;
  ByteOrder order_ = ByteOrder::Big;
  bool big_ = false;
  bool stopped_ = false;
  std::vector<std::uint64_t> visited_;
  std::uint64_t entries_ = 0;
};

}  // namespace

bool walk(ByteSource& source, ValueFilter decode, FieldSink& sink) {
  TiffBlock block;
  if (!locate_tiff_block(source, block)) {
    // CRW and X3F keep their time outside any TIFF block; it is passed on as
    // the DateTimeOriginal it stands for.
    auto time = raw::maker_capture_time(source);
    if (!time) return false;
    Field f;
    f.tag = 0x9003;
    f.group = Group::Exif;
    f.type = Type::Ascii;
    // The ASCII count includes the closing NUL, as it would in a stored field.
    f.count = time->size() + 1;
    if (decode == nullptr || decode(f.tag, f.group)) f.ascii.push_back(*time);
    static_cast<void>(sink.take(std::move(f)));
    return true;
  }
  bool found = false;
  for (const TiffBlock* at = &block; at != nullptr; at = at->next.get()) {
    TiffWalker walker(*at, decode, sink);
    // run stands left of the || so that each block is walked even after an earlier one succeeded.
    found = walker.run() || found;
    if (walker.stopped()) break;
  }
  return found;
}

}  // namespace detail

// The visitor never stops the walk, so the list is complete. An empty list means a block without
// listed fields, unlike nullopt, which means none was found.
std::optional<std::vector<Field>> read_fields(ByteSource& source, ValueFilter decode) {
  std::vector<Field> fields;
  if (!walk_fields(source, decode, [&](Field&& f) {
        fields.push_back(std::move(f));
        return true;
      })) {
    return std::nullopt;
  }
  return fields;
}

std::optional<std::vector<Field>> read_fields(const std::filesystem::path& file) {
  auto source = FileSource::open(file);
  if (!source) return std::nullopt;
  return read_fields(*source);
}

}  // namespace tidelark::exif
