#pragma once

// Small media files built byte by byte, so each test shows the layout it is
// about: TIFF/EXIF blocks and the containers that carry them, and movie boxes.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.hpp"

namespace tidelark::test {

// Sets TZ for one scope and makes the C library read it again each way.
class ScopedZone {
 public:
  explicit ScopedZone(const std::string& zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone.c_str(), 1);
    tzset();
  }
  ~ScopedZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// --- TIFF blocks -----------------------------------------------------------

struct TiffIfd;

struct TiffEntry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::optional<std::uint32_t> count;       // default: from the value
  std::string bytes;                        // raw value (Ascii, Undefined, Byte)
  std::vector<std::uint32_t> numbers;       // Short / Long values
  std::shared_ptr<TiffIfd> sub;             // a sub-IFD pointer (Long)
  std::optional<std::uint32_t> raw_offset;  // value offset forced to this
};

struct TiffIfd {
  std::vector<TiffEntry> entries;
  std::optional<std::uint32_t> next_override;  // forced next-IFD offset
};

inline TiffEntry ascii(std::uint16_t tag, const std::string& text) {
  TiffEntry e;
  e.tag = tag;
  e.type = 2;
  e.bytes = text + std::string(1, '\0');
  return e;
}
inline TiffEntry ascii_raw(std::uint16_t tag, const std::string& bytes) {
  TiffEntry e;
  e.tag = tag;
  e.type = 2;
  e.bytes = bytes;
  return e;
}
inline TiffEntry undefined(std::uint16_t tag, const std::string& bytes) {
  TiffEntry e;
  e.tag = tag;
  e.type = 7;
  e.bytes = bytes;
  return e;
}
inline TiffEntry short_value(std::uint16_t tag, std::vector<std::uint32_t> values) {
  TiffEntry e;
  e.tag = tag;
  e.type = 3;
  e.numbers = std::move(values);
  return e;
}
inline TiffEntry long_value(std::uint16_t tag, std::vector<std::uint32_t> values) {
  TiffEntry e;
  e.tag = tag;
  e.type = 4;
  e.numbers = std::move(values);
  return e;
}
inline TiffEntry pointer(std::uint16_t tag, TiffIfd ifd) {
  TiffEntry e;
  e.tag = tag;
  e.type = 4;
  e.sub = std::make_shared<TiffIfd>(std::move(ifd));
  return e;
}
inline TiffIfd ifd(std::vector<TiffEntry> entries) {
  TiffIfd out;
  out.entries = std::move(entries);
  return out;
}
inline TiffEntry exif_ifd(std::vector<TiffEntry> entries) { return pointer(0x8769, ifd(std::move(entries))); }

class TiffWriter {
 public:
  explicit TiffWriter(bool little) : little_(little) {}

  std::string build(const std::vector<TiffIfd>& chain) {
    buf_ = little_ ? std::string("II*\0", 4) : std::string("MM\0*", 4);
    buf_.resize(8);
    std::size_t link = 4;
    for (const auto& ifd : chain) {
      std::size_t at = append_ifd(ifd);
      put32(link, static_cast<std::uint32_t>(at));
      link = at + 2 + 12 * ifd.entries.size();
      if (ifd.next_override) {
        put32(link, *ifd.next_override);
        break;
      }
    }
    return buf_;
  }

  void put16(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 2; ++i) buf_[at + i] = static_cast<char>(v >> (8 * (little_ ? i : 1 - i)));
  }
  void put32(std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) buf_[at + i] = static_cast<char>(v >> (8 * (little_ ? i : 3 - i)));
  }

 private:
  std::size_t append_ifd(const TiffIfd& ifd) {
    if (buf_.size() % 2) buf_ += '\0';
    const std::size_t at = buf_.size();
    buf_.resize(at + 2 + 12 * ifd.entries.size() + 4);
    put16(at, static_cast<std::uint32_t>(ifd.entries.size()));
    for (std::size_t i = 0; i < ifd.entries.size(); ++i) {
      const TiffEntry& e = ifd.entries[i];
      const std::size_t slot = at + 2 + 12 * i;
      std::string value = e.bytes;
      std::uint32_t count = static_cast<std::uint32_t>(e.bytes.size());
      if (!e.numbers.empty()) {
        count = static_cast<std::uint32_t>(e.numbers.size());
        const std::size_t width = e.type == 3 ? 2 : 4;
        value.assign(width * e.numbers.size(), '\0');
        for (std::size_t k = 0; k < e.numbers.size(); ++k) {
          for (std::size_t b = 0; b < width; ++b) {
            value[k * width + b] = static_cast<char>(e.numbers[k] >> (8 * (little_ ? b : width - 1 - b)));
          }
        }
      }
      if (e.sub) count = 1;
      put16(slot, e.tag);
      put16(slot + 2, e.type);
      put32(slot + 4, e.count.value_or(count));
      if (e.sub) {
        std::size_t child = append_ifd(*e.sub);
        put32(slot + 8, static_cast<std::uint32_t>(child));
      } else if (e.raw_offset) {
        put32(slot + 8, *e.raw_offset);
      } else if (value.size() <= 4) {
        for (std::size_t b = 0; b < value.size(); ++b) buf_[slot + 8 + b] = value[b];
      } else {
        if (buf_.size() % 2) buf_ += '\0';
        std::size_t v = buf_.size();
        buf_ += value;
        put32(slot + 8, static_cast<std::uint32_t>(v));
      }
    }
    return at;
  }

  bool little_;
  std::string buf_;
};

inline std::string tiff(const std::vector<TiffIfd>& chain, bool little = false) {
  return TiffWriter(little).build(chain);
}

// --- Containers --------------------------------------------------------------

inline std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string be64(std::uint64_t v) {
  return be32(static_cast<std::uint32_t>(v >> 32)) + be32(static_cast<std::uint32_t>(v));
}
inline std::string be16(std::uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
inline std::string le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

inline std::string jpeg_segment(unsigned marker, const std::string& payload) {
  return std::string{'\xFF', static_cast<char>(marker)} + be16(static_cast<std::uint32_t>(payload.size() + 2)) +
         payload;
}

// SOI, JFIF, the EXIF APP1, tables, start of scan with `scan_bytes` of data, EOI.
inline std::string jpeg_with_exif(const std::string& tiff_block, std::size_t scan_bytes = 64) {
  return std::string("\xFF\xD8", 2) + jpeg_segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14)) +
         jpeg_segment(0xE1, std::string("Exif\0\0", 6) + tiff_block) + jpeg_segment(0xDB, std::string(65, '\1')) +
         jpeg_segment(0xDA, std::string(10, '\0')) + std::string(scan_bytes, '\x55') + std::string("\xFF\xD9", 2);
}

inline std::string png_chunk(const std::string& type, const std::string& data) {
  std::string body = type + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
}

inline std::string zlib_compress(const std::string& text) {
  uLongf size = compressBound(text.size());
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), text.size());
  out.resize(size);
  return out;
}

// ImageMagick's form: name line, byte count, hex in lines of 72 digits.
inline std::string raw_profile_text(const std::string& bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string text =
      "\nexif\n" + std::string(8 - std::to_string(bytes.size()).size(), ' ') + std::to_string(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 36 == 0) text += '\n';
    text += kHex[static_cast<unsigned char>(bytes[i]) >> 4];
    text += kHex[static_cast<unsigned char>(bytes[i]) & 15];
  }
  return text + "\n";
}

inline std::string png_signature() { return std::string("\x89PNG\r\n\x1a\n", 8); }
inline std::string png_ihdr() { return png_chunk("IHDR", be32(1) + be32(1) + std::string("\x08\x02\0\0\0", 5)); }
inline std::string png_image() {
  return png_chunk("IDAT", zlib_compress(std::string(4, '\0'))) + png_chunk("IEND", "");
}

// The EXIF block placed before the image data, or after it.
inline std::string png_with_chunk(const std::string& chunk, bool after_image = false) {
  if (after_image) {
    return png_signature() + png_ihdr() + png_chunk("IDAT", zlib_compress(std::string(4, '\0'))) + chunk +
           png_chunk("IEND", "");
  }
  return png_signature() + png_ihdr() + chunk + png_image();
}

inline std::string webp_with_exif(const std::string& exif_payload) {
  std::string chunks = std::string("VP8X") + le32(10) + std::string("\x08\0\0\0\0\0\0\0\0\0", 10) +
                       std::string("VP8 ") + le32(5) + std::string(5, '\x11') + '\0' + std::string("EXIF") +
                       le32(static_cast<std::uint32_t>(exif_payload.size())) + exif_payload;
  if (exif_payload.size() % 2) chunks += '\0';
  return std::string("RIFF") + le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WEBP" + chunks;
}

// --- ISO boxes -------------------------------------------------------------------

inline std::string box(const std::string& type, const std::string& payload) {
  return be32(static_cast<std::uint32_t>(8 + payload.size())) + type + payload;
}
inline std::string full_box(const std::string& type, int version, const std::string& payload) {
  return box(type, std::string(1, static_cast<char>(version)) + std::string(3, '\0') + payload);
}
inline std::string ftyp(const std::string& major, const std::vector<std::string>& compatible = {}) {
  std::string payload = major + be32(0);
  for (const auto& b : compatible) payload += b;
  return box("ftyp", payload);
}

// A HEIF file whose Exif item (item 2) sits in mdat after `gap` bytes; the
// item starts with the 4-byte offset of the TIFF header ("Exif\0\0" first).
// With `extents` over 1, iloc lists the item's whole span that many times.
inline std::string heif_with_exif(const std::string& tiff_block, const std::string& brand = "heic",
                                  std::size_t gap = 32, std::uint16_t extents = 1) {
  const std::string item = be32(6) + std::string("Exif\0\0", 6) + tiff_block;
  const std::string infe_image = full_box("infe", 2, be16(1) + be16(0) + "hvc1" + std::string(1, '\0'));
  const std::string infe_exif = full_box("infe", 2, be16(2) + be16(0) + "Exif" + std::string(1, '\0'));
  const std::string iinf = full_box("iinf", 0, be16(2) + infe_image + infe_exif);
  const std::string hdlr = full_box("hdlr", 0, be32(0) + "pict" + std::string(12, '\0') + std::string(1, '\0'));
  const std::string head = ftyp(brand, {"mif1", brand});
  // iloc v0: offset and length 4 bytes, no base offset; filled in below.
  auto iloc_for = [&](std::uint32_t exif_offset) {
    std::string spans;
    for (int i = 0; i < extents; ++i) spans += be32(exif_offset) + be32(static_cast<std::uint32_t>(item.size()));
    return full_box("iloc", 0,
                    std::string("\x44\x00", 2) + be16(2) + be16(1) + be16(0) + be16(1) + be32(0) + be32(0) + be16(2) +
                        be16(0) + be16(extents) + spans);
  };
  const std::string meta_probe = full_box("meta", 0, hdlr + iinf + iloc_for(0));
  const std::uint32_t mdat_payload = static_cast<std::uint32_t>(head.size() + meta_probe.size() + 8);
  const std::string meta = full_box("meta", 0, hdlr + iinf + iloc_for(mdat_payload + static_cast<std::uint32_t>(gap)));
  return head + meta + box("mdat", std::string(gap, '\x22') + item);
}

inline std::string mvhd(int version, std::uint64_t creation) {
  std::string times = version == 1
                          ? be64(creation) + be64(creation)
                          : be32(static_cast<std::uint32_t>(creation)) + be32(static_cast<std::uint32_t>(creation));
  return full_box("mvhd", version,
                  times + be32(1000) + (version == 1 ? be64(5000) : be32(5000)) + std::string(80, '\0'));
}

// A QuickTime metadata box with the given key names and item values (item i
// carries key index i+1 unless `indexes` says otherwise).
inline std::string quicktime_meta(const std::vector<std::string>& keys, const std::vector<std::string>& values,
                                  bool with_version = false, std::vector<std::uint32_t> indexes = {}) {
  std::string key_entries;
  for (const auto& k : keys) key_entries += be32(static_cast<std::uint32_t>(8 + k.size())) + "mdta" + k;
  std::string items;
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::string data = box("data", be32(1) + be32(0) + values[i]);
    std::uint32_t index = i < indexes.size() ? indexes[i] : static_cast<std::uint32_t>(i + 1);
    items += be32(static_cast<std::uint32_t>(8 + data.size())) + be32(index) + data;
  }
  std::string children = full_box("hdlr", 0, be32(0) + "mdta" + std::string(12, '\0') + std::string(1, '\0')) +
                         full_box("keys", 0, be32(static_cast<std::uint32_t>(keys.size())) + key_entries) +
                         box("ilst", items);
  return box("meta", (with_version ? std::string(4, '\0') : std::string()) + children);
}

// Seconds since 1904 for a UTC date and time.
inline std::uint64_t mac_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return static_cast<std::uint64_t>(timegm(&t)) + 2082844800ULL;
}

// --- RAW containers ---------------------------------------------------------------

// A TIFF block whose magic number is a RAW maker's: "RO" or "RS" (ORF), "U\0"
// (RW2), little-endian.
inline std::string with_magic(std::string tiff_block, const std::string& magic) {
  tiff_block.replace(2, 2, magic);
  return tiff_block;
}

inline const std::string kCanonUuid("\x85\xc0\xb6\x87\x82\x0f\x11\xe0\x81\x11\xf4\xce\x46\x2b\x6a\x48", 16);

// A CR3 file: ftyp "crx ", moov holding Canon's uuid box with CMT1 (primary
// IFD) and CMT2 (the Exif IFD as first IFD), each a whole TIFF block; an
// empty CMT box is left out. `extra` goes into the uuid box after them.
inline std::string cr3(const std::string& cmt1, const std::string& cmt2, const std::string& extra = "",
                       const std::string& uuid = kCanonUuid) {
  std::string children = box("CNCV", "CanonCR3_001/00.09.00/00.00.00");
  if (!cmt1.empty()) children += box("CMT1", cmt1);
  if (!cmt2.empty()) children += box("CMT2", cmt2);
  children += extra;
  return ftyp("crx ", {"crx ", "isom"}) + box("moov", box("uuid", uuid + children) + mvhd(0, 0)) +
         box("mdat", std::string(64, '\x33'));
}

// A RAF file: the 84-byte head, the JPEG's offset and length, the rest of the
// directory, then the JPEG and some sensor data.
inline std::string raf(const std::string& jpeg, std::optional<std::uint32_t> forced_offset = std::nullopt,
                       std::optional<std::uint32_t> forced_length = std::nullopt) {
  std::string head = "FUJIFILMCCD-RAW 0201FF383501" + std::string(32, '\0');
  head.replace(28, 10, std::string("X-T3 test\0", 10));
  head += "0100" + std::string(20, '\0');
  const std::uint32_t offset = 160;
  head += be32(forced_offset.value_or(offset)) + be32(forced_length.value_or(static_cast<std::uint32_t>(jpeg.size())));
  head += std::string(offset - head.size(), '\0');
  return head + jpeg + std::string(48, '\x44');
}

// A Minolta MRW file: "\0MRM", then the PRD and TTW blocks, then image data.
inline std::string mrw(const std::string& tiff_block) {
  std::string blocks = std::string("\0PRD", 4) + be32(24) + std::string(24, '\x01') + std::string("\0TTW", 4) +
                       be32(static_cast<std::uint32_t>(tiff_block.size())) + tiff_block;
  return std::string("\0MRM", 4) + be32(static_cast<std::uint32_t>(blocks.size())) + blocks + std::string(32, '\x55');
}

// Seconds since 1970 for a UTC date and time.
inline std::uint32_t unix_time(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<std::uint32_t>(mac_time(year, month, day, hour, minute, second) - 2082844800ULL);
}

inline std::string u16_in(std::uint32_t v, bool little) {
  return little ? std::string{static_cast<char>(v), static_cast<char>(v >> 8)} : be16(v);
}
inline std::string u32_in(std::uint32_t v, bool little) { return little ? le32(v) : be32(v); }

// One record of a CIFF heap. A record whose tag has 0x4000 set keeps its 8
// bytes of data in the record itself; one of data type 0x2800 or 0x3000
// holds a heap built by ciff_heap.
struct CiffRecord {
  std::uint16_t tag = 0;
  std::string data;
};

// The values first, then the table (count and 10-byte records with offsets
// from the heap start), then the table's offset in the last 4 bytes.
inline std::string ciff_heap(const std::vector<CiffRecord>& records, bool little = true) {
  std::string values;
  std::string table = u16_in(static_cast<std::uint32_t>(records.size()), little);
  for (const auto& r : records) {
    table += u16_in(r.tag, little);
    if ((r.tag & 0xC000) == 0x4000) {
      table += (r.data + std::string(8, '\0')).substr(0, 8);
    } else {
      table += u32_in(static_cast<std::uint32_t>(r.data.size()), little) +
               u32_in(static_cast<std::uint32_t>(values.size()), little);
      values += r.data;
    }
  }
  return values + table + u32_in(static_cast<std::uint32_t>(values.size()), little);
}

// A CRW file: byte order, header length 26, "HEAPCCDR", version, then the
// root heap up to the end of the file.
inline std::string crw(const std::string& root_heap, bool little = true) {
  return std::string(little ? "II" : "MM") + u32_in(26, little) + "HEAPCCDR" + u32_in(0x00010002, little) +
         std::string(8, '\0') + root_heap;
}

// A CRW's TimeStamp value: seconds, time zone code, time zone info.
inline std::string ciff_time_stamp(std::uint32_t seconds, bool little = true) {
  return u32_in(seconds, little) + u32_in(0, little) + u32_in(0x80000000, little);
}

// An X3F file: the 40-byte header, the sections, the directory ("SECd") and
// its offset in the last 4 bytes; all little-endian.
struct X3fSection {
  std::string type;
  std::string body;
};
inline std::string x3f(const std::vector<X3fSection>& sections) {
  std::string out = "FOVb" + le32(0x00020000) + std::string(16, '\x07') + le32(0) + le32(2640) + le32(1760) + le32(0);
  std::string entries;
  for (const auto& s : sections) {
    entries += le32(static_cast<std::uint32_t>(out.size())) + le32(static_cast<std::uint32_t>(s.body.size())) + s.type;
    out += s.body;
  }
  const auto directory = static_cast<std::uint32_t>(out.size());
  return out + "SECd" + le32(0x00020000) + le32(static_cast<std::uint32_t>(sections.size())) + entries +
         le32(directory);
}

// A properties section: name/value pairs as NUL-terminated UTF-16LE strings,
// found by their positions in characters. `format` 0 is UTF-16LE.
inline std::string x3f_properties(const std::vector<std::pair<std::string, std::string>>& pairs,
                                  std::uint32_t format = 0) {
  std::string positions, chars;
  auto add = [&](const std::string& text) {
    positions += le32(static_cast<std::uint32_t>(chars.size() / 2));
    for (char c : text) chars += std::string{c, '\0'};
    chars += std::string(2, '\0');
  };
  for (const auto& [name, value] : pairs) {
    add(name);
    add(value);
  }
  return "SECp" + le32(0x00020000) + le32(static_cast<std::uint32_t>(pairs.size())) + le32(format) + le32(0) +
         le32(static_cast<std::uint32_t>(chars.size() / 2)) + positions + chars;
}

// An image section: "SECi", version 2.0, type 2, `format` (18: JPEG),
// width, height, row bytes, then the data.
inline std::string x3f_image(const std::string& data, std::uint32_t format = 18, std::uint32_t width = 640,
                             std::uint32_t height = 480) {
  return "SECi" + le32(0x00020000) + le32(2) + le32(format) + le32(width) + le32(height) + le32(0) + data;
}

inline const std::string kCreationDateKey = "com.apple.quicktime.creationdate";

}  // namespace tidelark::test
