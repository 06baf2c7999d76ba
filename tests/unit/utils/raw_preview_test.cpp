// Finding the JPEG previews a RAW photo carries, in files built byte by byte.

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "unit/utils/media_builders.hpp"
#include "utils/byte_source.hpp"
#include "utils/raw_preview.hpp"

namespace tidelark::test {
namespace {

// A JPEG head with a frame header of the given size, then scan data.
std::string fake_jpeg(int width, int height, std::size_t scan_bytes = 32) {
  return std::string("\xFF\xD8", 2) + jpeg_segment(0xDB, std::string(65, '\1')) +
         jpeg_segment(0xC0, std::string("\x08", 1) + be16(height) + be16(width) + std::string("\x01\x01\x11\x00", 4)) +
         jpeg_segment(0xDA, std::string(6, '\0')) + std::string(scan_bytes, '\x55') + std::string("\xFF\xD9", 2);
}

std::string describe(const std::string& bytes) {
  MemorySource source({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  auto preview = raw::largest_jpeg_preview(source);
  if (!preview) return "nothing";
  return std::to_string(preview->width) + "x" + std::to_string(preview->height) + " at " +
         std::to_string(preview->offset) + "+" + std::to_string(preview->length);
}

// A little-endian TIFF RAW whose previews are appended after the IFDs; the
// offsets are filled in once the IFDs' size is known.
struct TiffRaw {
  std::string small = fake_jpeg(160, 120);
  std::string large = fake_jpeg(1620, 1080, 256);
  std::string rw2_jpeg = fake_jpeg(1920, 1080, 64);
  std::string magic = std::string("*\0", 2);
  bool large_in_sub_ifd = true;
  bool with_rw2 = false;

  std::string build() const {
    auto make = [&](std::uint32_t small_at, std::uint32_t large_at, std::uint32_t rw2_at) {
      TiffEntry jpeg_at = long_value(0x0201, {small_at});
      TiffEntry jpeg_length = long_value(0x0202, {static_cast<std::uint32_t>(small.size())});
      TiffIfd large_ifd = ifd({short_value(0x0103, {7}), long_value(0x0111, {large_at}),
                               long_value(0x0117, {static_cast<std::uint32_t>(large.size())})});
      std::vector<TiffEntry> primary = {short_value(0x0112, {6}), jpeg_at, jpeg_length};
      if (with_rw2) {
        TiffEntry raw_jpeg = undefined(0x002E, std::string(4, '\0'));
        raw_jpeg.count = static_cast<std::uint32_t>(rw2_jpeg.size());
        raw_jpeg.raw_offset = rw2_at;
        primary.push_back(raw_jpeg);
      }
      std::vector<TiffIfd> chain;
      if (large_in_sub_ifd) {
        TiffEntry sub = pointer(0x014A, large_ifd);
        primary.push_back(sub);
        chain = {ifd(primary)};
      } else {
        chain = {ifd(primary), large_ifd};
      }
      std::string block = tiff(chain, true);
      block.replace(2, 2, magic);
      return block;
    };
    const auto size = static_cast<std::uint32_t>(make(0, 0, 0).size());
    const std::uint32_t small_at = size;
    const auto large_at = static_cast<std::uint32_t>(small_at + small.size());
    const auto rw2_at = static_cast<std::uint32_t>(large_at + large.size());
    return make(small_at, large_at, rw2_at) + small + large + rw2_jpeg;
  }
};

TEST(RawPreview, TakesTheLargestJpegOfEachContainer) {
  TiffRaw nef;
  const std::string nef_bytes = nef.build();
  const auto large_at = nef_bytes.size() - nef.rw2_jpeg.size() - nef.large.size();
  EXPECT_EQ(describe(nef_bytes), "1620x1080 at " + std::to_string(large_at) + "+" + std::to_string(nef.large.size()));

  TiffRaw cr2 = nef;  // the large JPEG as a second IFD of the chain
  cr2.large_in_sub_ifd = false;
  EXPECT_EQ(describe(cr2.build()).substr(0, 9), "1620x1080");

  TiffRaw rw2 = nef;
  rw2.magic = std::string("U\0", 2);
  rw2.with_rw2 = true;
  EXPECT_EQ(describe(rw2.build()).substr(0, 9), "1920x1080");

  TiffRaw orf = nef;
  orf.magic = "RO";
  EXPECT_EQ(describe(orf.build()).substr(0, 9), "1620x1080");

  const std::string jpeg = fake_jpeg(1920, 1280);
  EXPECT_EQ(describe(raf(jpeg)), "1920x1280 at 160+" + std::to_string(jpeg.size()));

  // CR3: the THMB box (160x120) and the PRVW box of the preview uuid.
  const std::string thmb =
      box("THMB", be32(0) + be16(160) + be16(120) + be32(0) + std::string(4, '\0') + fake_jpeg(160, 120));
  const std::string prvw_uuid =
      box("uuid",
          std::string("\xea\xf4\x2b\x5e\x1c\x98\x4b\x88\xb9\xfb\xb7\xdc\x40\x6e\x4d\x16", 16) + std::string(8, '\0') +
              box("PRVW", be32(0) + be16(1) + be16(1620) + be16(1080) + be16(1) + be32(0) + fake_jpeg(1620, 1080)));
  const std::string cmt1 = tiff({ifd({short_value(0x0112, {1})})}, true);
  EXPECT_EQ(describe(cr3(cmt1, "", thmb) + prvw_uuid).substr(0, 9), "1620x1080");
  EXPECT_EQ(describe(cr3(cmt1, "", thmb)).substr(0, 7), "160x120");
}

// CRW: JpgFromRaw and ThumbnailImage records, wherever their heap is; X3F:
// the image sections of JPEG format.
struct MakerCase {
  std::string name;
  std::string bytes;
  std::string expected;  // width x height, or "nothing"
};

std::vector<MakerCase> maker_cases() {
  const std::string thumb = fake_jpeg(160, 120);
  const std::string large = fake_jpeg(2048, 1360, 128);
  const CiffRecord time{0x300A, ciff_heap({{0x180E, ciff_time_stamp(1683356889)}})};
  return {
      {"crw_both", crw(ciff_heap({time, {0x2008, thumb}, {0x2007, large}})), "2048x1360"},
      {"crw_large_first_big_endian", crw(ciff_heap({{0x2007, large}, {0x2008, thumb}}, false), false), "2048x1360"},
      {"crw_thumbnail_in_sub_heap", crw(ciff_heap({{0x300B, ciff_heap({{0x2008, thumb}})}})), "160x120"},
      {"crw_other_tag_holds_jpeg", crw(ciff_heap({{0x2005, large}, {0x2008, thumb}})), "160x120"},
      {"crw_not_a_jpeg", crw(ciff_heap({{0x2007, std::string(64, '\x55')}})), "nothing"},
      {"x3f_ima2_and_imag", x3f({{"IMA2", x3f_image(thumb)}, {"IMAG", x3f_image(large)}}), "2048x1360"},
      {"x3f_raw_format_skipped", x3f({{"IMA2", x3f_image(thumb)}, {"IMAG", x3f_image(large, 3)}}), "160x120"},
      {"x3f_other_section_skipped", x3f({{"IMA2", x3f_image(thumb)}, {"CAMF", x3f_image(large)}}), "160x120"},
      {"x3f_no_image", x3f({{"PROP", x3f_properties({{"TIME", "1683356889"}})}}), "nothing"},
  };
}

TEST(RawPreview, CrwAndX3fGiveTheirLargestJpeg) {
  for (const auto& c : maker_cases()) {
    const std::string got = describe(c.bytes);
    EXPECT_EQ(got.substr(0, got.find(' ')), c.expected) << c.name;
  }
  // The range is the JPEG itself: past the X3F image head, up to its end.
  const std::string jpeg = fake_jpeg(2048, 1360, 128);
  const std::string bytes = x3f({{"IMAG", x3f_image(jpeg)}});
  EXPECT_EQ(describe(bytes), "2048x1360 at " + std::to_string(40 + 28) + "+" + std::to_string(jpeg.size()));
}

TEST(RawPreview, BrokenPointersGiveNothing) {
  TiffRaw nef;
  std::string bytes = nef.build();
  // Previews cut off: the pointers run past the end.
  EXPECT_EQ(describe(bytes.substr(0, bytes.size() - nef.rw2_jpeg.size() - nef.large.size() - 10)), "nothing");
  EXPECT_EQ(describe(raf(fake_jpeg(10, 10), 1u << 31)), "nothing");
  EXPECT_EQ(describe(raf(std::string(64, 'x'))), "nothing");  // not a JPEG where it points
  EXPECT_EQ(describe(tiff({ifd({ascii(0x0132, "2024:01:01 10:00:00")})}, true)), "nothing");  // no preview
  EXPECT_EQ(describe(""), "nothing");
}

// Every prefix of a RAW with previews is read safely.
TEST(RawPreview, EveryCutIsSafe) {
  TiffRaw rw2;
  rw2.with_rw2 = true;
  const std::string bytes = rw2.build();
  for (std::size_t length = 0; length <= bytes.size(); ++length) {
    const std::string got = describe(bytes.substr(0, length));
    EXPECT_TRUE(got == "nothing" || got.starts_with("160x120") || got.starts_with("1620x1080") ||
                got.starts_with("1920x1080"))
        << length << ": " << got;
  }
}

// Every prefix of each CRW and X3F: nothing, or a JPEG the whole file holds.
TEST(RawPreview, EveryCutOfCrwAndX3fIsSafe) {
  for (const auto& c : maker_cases()) {
    for (std::size_t length = 0; length < c.bytes.size(); ++length) {
      const std::string got = describe(c.bytes.substr(0, length));
      EXPECT_TRUE(got == "nothing" || got.starts_with("160x120") || got.starts_with("2048x1360"))
          << c.name << " cut at " << length << ": " << got;
    }
  }
}

}  // namespace
}  // namespace tidelark::test
