// The EXIF reader on small files built byte by byte.

#include <gtest/gtest.h>

#include <sstream>

#include "support/test_support.hpp"
#include "unit/utils/media_builders.hpp"
#include "utils/byte_source.hpp"
#include "utils/exif_reader.hpp"

namespace tidelark::test {
namespace {

namespace fs = std::filesystem;
using exif::Field;
using exif::Group;

// Without a default label, a compiler that checks enum switches can report an enumerator added to
// Group. The "?" after the switch covers values that match no case.
const char* group_name(Group g) {
  switch (g) {
    case Group::Tiff:
      return "Tiff";
    case Group::Exif:
      return "Exif";
    case Group::Gps:
      return "Gps";
    case Group::Interop:
      return "Interop";
  }
  return "?";
}

// "tag/group/ifd=value" per field, in the order listed.
std::string describe(const std::optional<std::vector<Field>>& fields) {
  // Keeps "no EXIF found" apart from an empty field list, which would come out as an empty string.
  if (!fields) return "nothing";
  std::ostringstream out;
  for (const auto& f : *fields) {
    // Only the tag is hexadecimal. The stream keeps its base until told otherwise, so std::dec
    // must come before the IFD number and the values: tag 0x010F in IFD0 starts "10f/Tiff/0=".
    out << std::hex << f.tag << std::dec << "/" << group_name(f.group) << "/" << f.ifd << "=";
    // Quotes separate an empty string, shown as '', from a field with no string. A field with
    // neither text nor numbers ends right after the equals sign, as in "9999/Tiff/0= ".
    for (const auto& s : f.ascii) out << "'" << s << "'";
    for (auto n : f.numbers) out << n << ",";
    out << " ";
  }
  return out.str();
}

// Goes through a real file, so opening and recognising the content are tested along with the
// parsing. A name used twice in the same directory is overwritten.
std::optional<std::vector<Field>> read_bytes(const TempDir& dir, const std::string& name, const std::string& bytes) {
  write_file(dir / name, bytes);
  return exif::read_fields(dir / name);
}

// IFD0: Make, Orientation, the Exif pointer; Exif: DateTimeOriginal;
// IFD1: DateTime.
std::string sample_block(bool little = false) {
  // The Exif pointer is the last entry of IFD0, so the Exif date is listed after Orientation and
  // before the DateTime of IFD1.
  return tiff(
      {ifd({ascii(0x010F, "Maker"), short_value(0x0112, {6}), exif_ifd({ascii(0x9003, "2023:05:06 07:08:09")})}),
       ifd({ascii(0x0132, "2024:01:01 10:00:00")})},
      little);
}
// What describe() gives for sample_block() in either byte order. The Exif field carries IFD number
// 0 because its pointer sits in IFD0. The space at the end belongs to the text, since describe()
// writes one after every field.
const std::string kSampleFields =
    "10f/Tiff/0='Maker' 112/Tiff/0=6, 9003/Exif/0='2023:05:06 07:08:09' 132/Tiff/1='2024:01:01 10:00:00' ";

// Wraps the block as hex text in one of three PNG text chunks. A chunk_type other than tEXt or
// zTXt is built as iTXt.
std::string png_raw_profile(const std::string& chunk_type, const std::string& block) {
  // The explicit length 6 keeps the two NUL bytes; built from the literal alone, the string would
  // stop after "Exif". The byte count written into the profile covers these 6 bytes as well as the
  // block.
  const std::string text = raw_profile_text(std::string("Exif\0\0", 6) + block);
  const std::string keyword = std::string("Raw profile type exif") + '\0';
  if (chunk_type == "tEXt") return png_chunk("tEXt", keyword + text);
  // The extra NUL is the compression method byte, where 0 means zlib. It comes after the NUL that
  // ends the keyword.
  if (chunk_type == "zTXt") return png_chunk("zTXt", keyword + '\0' + zlib_compress(text));
  // After the keyword come the compression flag (1) and method (0), the language "en" with its
  // NUL, and an empty translated keyword that is only a NUL. The compressed text starts after
  // these.
  return png_chunk("iTXt", keyword + std::string("\1\0", 2) + "en" + '\0' + '\0' + zlib_compress(text));
}

TEST(ExifContainers, EveryContainerGivesTheSameFields) {
  TempDir dir;
  const std::string block = sample_block();
  // All entries carry the same fields, so a single expected string serves for each. A block may
  // start at its TIFF header or with the 6-byte "Exif" head in front, and the position of the EXIF
  // data may vary.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"jpeg", jpeg_with_exif(block)},
      {"tiff big-endian", sample_block(false)},
      {"tiff little-endian", sample_block(true)},
      {"png eXIf", png_with_chunk(png_chunk("eXIf", block))},
      {"png eXIf after the image data", png_with_chunk(png_chunk("eXIf", block), true)},
      {"png eXIf with Exif head", png_with_chunk(png_chunk("eXIf", std::string("Exif\0\0", 6) + block))},
      {"png tEXt raw profile", png_with_chunk(png_raw_profile("tEXt", block))},
      {"png zTXt raw profile", png_with_chunk(png_raw_profile("zTXt", block))},
      {"png iTXt raw profile", png_with_chunk(png_raw_profile("iTXt", block))},
      {"webp", webp_with_exif(block)},
      {"webp with Exif head", webp_with_exif(std::string("Exif\0\0", 6) + block)},
      {"heic", heif_with_exif(block)},
      {"avif", heif_with_exif(block, "avif")},
      {"heic with the item far behind", heif_with_exif(block, "heic", 100000)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    // The name says nothing: the content decides.
    EXPECT_EQ(describe(read_bytes(dir, "file.bin", bytes)), kSampleFields);
  }
}

// Both names carry the extension of another format, so a reader that chose its parser by extension
// would fail here.
TEST(ExifContainers, RecognisedByContentNotByName) {
  TempDir dir;
  EXPECT_EQ(describe(read_bytes(dir, "raw-as.jpg", sample_block())), kSampleFields);
  EXPECT_EQ(describe(read_bytes(dir, "jpeg-as.png", jpeg_with_exif(sample_block()))), kSampleFields);
}

TEST(ExifContainers, FilesWithoutExifGiveNothing) {
  TempDir dir;
  // The WebP entry is cut after 44 bytes: 12 for the RIFF head, 18 for VP8X (8 + 10) and 14 for
  // VP8 (8 + 5 and a padding byte). That drops the empty EXIF chunk which the builder always
  // appends.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"empty", ""},
      {"three bytes", "\xFF\xD8\xFF"},
      {"gif", "GIF89a" + std::string(40, '\0')},
      {"bmp", "BM" + std::string(60, '\0')},
      {"jpeg without APP1", std::string("\xFF\xD8", 2) + jpeg_segment(0xE0, "JFIF") + jpeg_segment(0xDA, "x") + "data"},
      {"jpeg with XMP only",
       std::string("\xFF\xD8", 2) + jpeg_segment(0xE1, "http://ns.adobe.com/xap/1.0/") + jpeg_segment(0xDA, "x")},
      {"png without EXIF", png_signature() + png_ihdr() + png_chunk("tEXt", std::string("Title\0x", 7)) + png_image()},
      {"webp without EXIF", webp_with_exif("").substr(0, 12 + 18 + 14)},
      {"mp4", ftyp("isom", {"mp41"}) + box("moov", mvhd(0, 3000000000u))},
      {"heic without Exif item", ftyp("heic", {"mif1"}) + full_box("meta", 0, box("hdlr", std::string(20, '\0')))},
      {"text", "hello, world"},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(describe(read_bytes(dir, "file", bytes)), "nothing");
  }
  // Calls the reader directly, because read_bytes would create the file first.
  EXPECT_FALSE(exif::read_fields(dir / "missing.jpg").has_value());
}

// Sub-IFDs are listed depth first: the walk enters one at its pointer, lists it, then goes on with
// the parent's next entry. The first readable date in this list therefore depends on where the
// pointer is stored.
TEST(ExifFields, SubIfdFieldsStandWhereTheirPointerIs) {
  TempDir dir;
  // Four bytes of type 7 (undefined) come back as one number per byte, hence "2,3,0,0," in the
  // expected text.
  TiffIfd gps = ifd({undefined(0x0000, std::string("\2\3\0\0", 4))});
  TiffIfd interop = ifd({ascii(0x0001, "R98")});
  const std::string block =
      tiff({ifd({ascii(0x010F, "Maker"),
                 exif_ifd({ascii(0x9003, "2023:05:06 07:08:09"), pointer(0xA005, interop), ascii(0x9004, "x")}),
                 ascii(0x0132, "2024:01:01 10:00:00"), pointer(0x8825, gps)}),
            ifd({ascii(0x0132, "thumb")}), ifd({short_value(0x0112, {3})})});
  // Tag 9004 after the Interop field shows the return to the Exif IFD, and 132/Tiff/0 the return
  // to IFD0. Interop and Gps fields keep the number 0 of the main IFD they hang from; only the
  // next-IFD chain counts up to 1 and 2. Followed pointers are not listed themselves.
  EXPECT_EQ(describe(read_bytes(dir, "f.tif", block)),
            "10f/Tiff/0='Maker' 9003/Exif/0='2023:05:06 07:08:09' 1/Interop/0='R98' 9004/Exif/0='x' "
            "132/Tiff/0='2024:01:01 10:00:00' 0/Gps/0=2,3,0,0, 132/Tiff/1='thumb' 112/Tiff/2=3, ");
}

TEST(ExifFields, PointerTagsOutsideTheirPlaceAreOrdinaryFields) {
  TempDir dir;
  // An Interop pointer in IFD0 and an Exif pointer in the Exif IFD are not
  // followed; the GPS pointer with two values is no pointer either.
  TiffEntry gps_two = long_value(0x8825, {8, 8});
  // Offset 8 is where TiffWriter places IFD0, so following any of these would land on a real IFD
  // and change the list. Unfollowed, each tag appears with its number, unlike a pointer in its
  // proper place.
  const std::string block = tiff({ifd({long_value(0xA005, {8}), exif_ifd({long_value(0x8769, {8})}), gps_two})});
  EXPECT_EQ(describe(read_bytes(dir, "f.tif", block)), "a005/Tiff/0=8, 8769/Exif/0=8, 8825/Tiff/0=8,8, ");
}

TEST(ExifFields, ValuesAreDecodedByType) {
  TempDir dir;
  // Built by hand because no helper makes this type. The count is set to 1 since the writer would
  // otherwise use the byte length, 8. One rational gives two numbers, numerator and denominator:
  // the big-endian bytes 00 00 00 48 and 00 00 00 01 become 72 and 1.
  TiffEntry rational;
  rational.tag = 0x011A;
  rational.type = 5;
  rational.bytes = std::string("\0\0\0\x48\0\0\0\1", 8);
  rational.count = 1;
  // Type 8 is a signed short, here 0xFFFE in big-endian order, which is -2. The count is 1 for the
  // same reason as above: two bytes hold a single value.
  TiffEntry sshort;
  sshort.tag = 0x9204;
  sshort.type = 8;
  sshort.bytes = std::string("\xFF\xFE", 2);
  sshort.count = 1;
  TiffEntry many = short_value(0x0111, std::vector<std::uint32_t>(100, 7));
  // The ASCII entries cover the NUL rules. "one" and "two" are split at the NUL between them,
  // "abc" is accepted without a closing NUL, a lone NUL is one empty string, and a value of count
  // 0 has no string at all.
  const std::string block = tiff({ifd({ascii_raw(0x010E, std::string("one\0two\0", 8)), ascii_raw(0x010F, "abc"),
                                       ascii_raw(0x0110, std::string("\0", 1)), ascii_raw(0x0131, ""), rational, sshort,
                                       long_value(0x0100, {70000, 1}), many})});
  auto fields = read_bytes(dir, "f.tif", block);
  ASSERT_TRUE(fields.has_value());
  // Stops the test before the indexing below could run past the end of a shorter list.
  ASSERT_EQ(fields->size(), 8u);
  EXPECT_EQ((*fields)[0].ascii, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ((*fields)[1].ascii, (std::vector<std::string>{"abc"}));
  EXPECT_EQ((*fields)[2].ascii, (std::vector<std::string>{""}));
  EXPECT_TRUE((*fields)[3].ascii.empty());
  EXPECT_EQ((*fields)[4].numbers, (std::vector<std::uint64_t>{72, 1}));
  // Numbers are kept as unsigned 64-bit values, so a negative one must be sign-extended when
  // stored. Only then does the cast give -2; without the extension it would be 65534.
  EXPECT_EQ(static_cast<std::int64_t>((*fields)[5].numbers.at(0)), -2);
  EXPECT_EQ((*fields)[6].numbers, (std::vector<std::uint64_t>{70000, 1}));
  // The count stays as the file states it, 100, while the stored numbers stop at kMaxNumbers. Code
  // that uses count as an index limit for numbers would read too far.
  EXPECT_EQ((*fields)[7].count, 100u);
  EXPECT_EQ((*fields)[7].numbers.size(), exif::kMaxNumbers);
}

TEST(ExifFields, AsciiAboveTheLimitIsListedWithoutText) {
  TempDir dir;
  // ascii() adds a NUL, so kMaxAsciiBytes characters make a value one byte over the limit. The
  // count keeps that full size while the text is left out whole, not shortened.
  auto fields = read_bytes(dir, "f.tif", tiff({ifd({ascii(0x010E, std::string(exif::kMaxAsciiBytes, 'x'))})}));
  ASSERT_TRUE(fields.has_value());
  ASSERT_EQ(fields->size(), 1u);
  EXPECT_EQ((*fields)[0].count, exif::kMaxAsciiBytes + 1);
  EXPECT_TRUE((*fields)[0].ascii.empty());
}

TEST(ExifFields, BigTiff) {
  TempDir dir;
  auto le16 = [](unsigned v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; };
  // Appends the lowest byte first, which matches the "II" byte order of the header below.
  auto le64 = [](std::uint64_t v) {
    std::string s;
    for (int i = 0; i < 8; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
  };
  // Header, then one IFD at 16 with two 20-byte entries, then the date.
  const std::string date = std::string("2020:01:02 03:04:05") + '\0';
  // 16 bytes of header, 8 for the entry count, two entries of 20 and 8 for the next-IFD offset put
  // the date at 72.
  const std::uint64_t date_at = 16 + 8 + 2 * 20 + 8;
  // After the magic "+" (43) come the offset size 8, a zero and the first IFD's offset 16. The
  // 20-byte date is too long for an entry's 8-byte value field and is stored by offset; the
  // Orientation value fits, so it stands in the field, padded with 6 zeros.
  const std::string file = std::string("II+\0", 4) + le16(8) + le16(0) + le64(16) + le64(2) +   //
                           le16(0x0132) + le16(2) + le64(date.size()) + le64(date_at) +         //
                           le16(0x0112) + le16(3) + le64(1) + le16(8) + std::string(6, '\0') +  //
                           le64(0) + date;
  EXPECT_EQ(describe(read_bytes(dir, "big.tif", file)), "132/Tiff/0='2020:01:02 03:04:05' 112/Tiff/0=8, ");
}

// Hostile layouts: each read ends at once with what is sound, or nothing.
TEST(ExifHostile, BrokenStructuresAreCutNotFollowed) {
  TempDir dir;
  TiffIfd self_loop = ifd({ascii(0x010F, "Maker")});
  self_loop.next_override = 8;  // IFD0 lists itself as the next IFD
  // The writer puts IFD0 straight after the 8-byte header, so this pointer leads back to the IFD
  // that holds it. Followed, it would list Maker a second time.
  TiffEntry exif_to_ifd0 = long_value(0x8769, {8});
  TiffEntry bad_offset = ascii(0x010E, "a description that lives out of the block");
  // With a forced offset the writer stores this number and leaves the text out of the block.
  bad_offset.raw_offset = 0x7FFFFFF0;
  TiffEntry huge_count = ascii(0x010E, "x");
  // The stated count no longer matches the two bytes stored in the entry. A reader that reserved
  // memory by the count would ask for almost 4 GiB.
  huge_count.count = 0xFFFFFFFF;
  TiffEntry exif_zero = long_value(0x8769, {0});
  TiffEntry unknown_type = long_value(0x9999, {1});
  // The size of a value of type 99 is unknown, so the field is listed with its tag but without
  // text or numbers.
  unknown_type.type = 99;

  struct Case {
    std::string name;
    std::string bytes;
    std::string expected;
  };
  // Bytes 8 and 9 are IFD0's entry count, as the IFD starts at offset 8.
  std::string many_entries = tiff({ifd({ascii(0x010F, "Maker")})});
  many_entries[8] = '\xFF';  // IFD0 claims 65535 entries (big-endian count)
  many_entries[9] = '\xFF';
  std::string ifd_past_end = tiff({ifd({ascii(0x010F, "Maker")})});
  ifd_past_end[4] = '\x7F';  // first IFD far outside the block
  std::string not_tiff = sample_block();
  not_tiff[3] = 43;  // MM 0x002B without the BigTIFF header after it
  std::string truncated_app1 = jpeg_with_exif(sample_block());
  // IFD1's entry table comes before its value, so the table survives the cut and only the DateTime
  // text is missing. The fields of IFD0 and the Exif IFD lie wholly before the cut and must still
  // be listed, although the segment states a longer length.
  truncated_app1.resize(truncated_app1.find("2024:01:01"));  // file ends inside IFD1's value

  const std::vector<Case> cases = {
      {"next IFD is itself", tiff({self_loop}), "10f/Tiff/0='Maker' "},
      {"Exif pointer back to IFD0", tiff({ifd({ascii(0x010F, "Maker"), exif_to_ifd0})}), "10f/Tiff/0='Maker' "},
      {"value out of the block", tiff({ifd({bad_offset, ascii(0x010F, "Maker")})}), "10f/Tiff/0='Maker' "},
      {"count larger than the block", tiff({ifd({huge_count, ascii(0x010F, "Maker")})}), "10f/Tiff/0='Maker' "},
      {"Exif pointer to the header", tiff({ifd({exif_zero, ascii(0x0132, "2024:01:01 10:00:00")})}),
       "132/Tiff/0='2024:01:01 10:00:00' "},
      {"unknown field type", tiff({ifd({unknown_type})}), "9999/Tiff/0= "},
      {"IFD0 entry table beyond the block", many_entries, "nothing"},
      {"IFD0 offset beyond the block", ifd_past_end, "nothing"},
      {"bad magic", not_tiff, "nothing"},
      {"APP1 cut short by the end of the file", truncated_app1,
       "10f/Tiff/0='Maker' 112/Tiff/0=6, 9003/Exif/0='2023:05:06 07:08:09' "},
      {"JPEG marker garbage", std::string("\xFF\xD8\xFF\xE1\x00", 5), "nothing"},
      {"APP1 length below 2", std::string("\xFF\xD8\xFF\xE1\x00\x01Exif\0\0", 12), "nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(read_bytes(dir, "f", c.bytes)), c.expected);
  }
}

TEST(ExifHostile, BrokenContainersGiveNothing) {
  TempDir dir;
  const std::string block = sample_block();
  std::string heif_bad_extent = heif_with_exif(block);
  // The item is the last thing in the file, so the cut removes half the block while iloc still
  // gives the full length.
  heif_bad_extent.resize(heif_bad_extent.size() - block.size() / 2);  // item runs past the end
  std::string heif_huge_meta = heif_with_exif(block);
  // A box's 32-bit size stands in the 4 bytes before its type, hence the step back from "meta".
  heif_huge_meta.replace(heif_huge_meta.find("meta") - 4, 4, be32(0x7FFFFFFF));
  std::string raw_short = raw_profile_text(std::string("Exif\0\0", 6) + block);
  // The sample block has 132 bytes, so the profile states 138 with the "Exif" head. That number
  // becomes 528, while the hex still holds 138 bytes.
  raw_short.replace(raw_short.find(std::to_string(block.size() + 6)), std::to_string(block.size() + 6).size(),
                    std::to_string(block.size() * 4));  // claims more bytes than its hex holds
  const std::string keyword = std::string("Raw profile type exif") + '\0';

  // Here a sound part does not save the rest: the PNG profile has valid hex for the whole block,
  // and the overlapping extents each span the complete item, yet both must be refused.
  const std::vector<std::pair<std::string, std::string>> files = {
      {"heif item past the end", heif_bad_extent},
      {"heif meta larger than the file", heif_huge_meta},
      {"heif item listed in overlapping extents", heif_with_exif(block, "heic", 32, 8)},
      {"heif brand but no boxes", ftyp("heic", {"mif1"})},
      {"png raw profile shorter than it says", png_with_chunk(png_chunk("tEXt", keyword + raw_short))},
      {"png zTXt that does not inflate", png_with_chunk(png_chunk("zTXt", keyword + '\0' + "not zlib"))},
      {"png chunk length over 2^31", png_signature() + be32(0x80000000u) + "eXIf" + block},
      {"png eXIf past the end", png_signature() + png_ihdr() + be32(100000) + "eXIf" + block},
      {"webp chunk size past the end", std::string("RIFF") + le32(4000) + "WEBPVP8 " + le32(0xFFFFFFF0u) + "xx"},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_EQ(describe(read_bytes(dir, "f", bytes)), "nothing");
  }
}

// Every IFD has its own offset, so a check for offsets already visited cannot end this walk; a
// separate limit has to.
TEST(ExifHostile, LongIfdChainsAndManyEntriesStayBounded) {
  TempDir dir;
  // 5000 IFDs in a chain, each with one entry: the walk stops at its limit.
  std::vector<TiffIfd> chain(5000, ifd({short_value(0x0112, {1})}));
  auto fields = read_bytes(dir, "chain.tif", tiff(chain));
  ASSERT_TRUE(fields.has_value());
  // With one entry per IFD, the field count equals the number of IFDs read. The two bounds leave
  // the limit free to change between them: more than 100 and fewer than 5000.
  EXPECT_LT(fields->size(), chain.size());
  EXPECT_GT(fields->size(), 100u);
}

// Reads stop at the metadata: image data is never fetched.
TEST(ExifReads, OnlyTheMetadataIsFetched) {
  TempDir dir;
  const std::string block = sample_block();
  // 4 MiB of filler stands before the EXIF data in the PNG, HEIC and WebP files and after it in
  // the JPEG and TIFF ones, so both skipping forward and stopping early are covered.
  const std::size_t big = 4 * 1024 * 1024;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"jpeg", jpeg_with_exif(block, big)},
      {"tiff with its strip after the IFDs", block + std::string(big, '\x33')},
      {"png with EXIF after a large IDAT", png_signature() + png_ihdr() + png_chunk("IDAT", std::string(big, '\x44')) +
                                               png_chunk("eXIf", block) + png_chunk("IEND", "")},
      {"heic with the item after a large gap", heif_with_exif(block, "heic", big)},
      {"webp with EXIF after a large image chunk",
       std::string("RIFF") + le32(static_cast<std::uint32_t>(4 + 8 + big + 8 + block.size())) + "WEBP" + "VP8L" +
           le32(static_cast<std::uint32_t>(big)) + std::string(big, '\x55') + "EXIF" +
           le32(static_cast<std::uint32_t>(block.size())) + block},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    write_file(dir / "f", bytes);
    // Opened here instead of by path because the count of fetched bytes belongs to the source
    // object.
    auto source = FileSource::open(dir / "f");
    ASSERT_TRUE(source.has_value());
    // The fields are compared as well, since a reader that gave up early would also stay under the
    // byte limit.
    EXPECT_EQ(describe(exif::read_fields(*source)), kSampleFields);
    // The allowance is counted in the source's own buffers, so it moves with kBufferSize. It
    // leaves room for several fetches, as the file's head and its EXIF data can lie far apart.
    EXPECT_LE(source->bytes_fetched(), 4 * FileSource::kBufferSize);
  }
}

}  // namespace
}  // namespace tidelark::test
