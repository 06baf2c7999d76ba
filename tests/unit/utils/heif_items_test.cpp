// Where the items of real HEIF files lie, and which of them a cut-off copy
// still holds.

#include "utils/heif_items.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace tidelark::heif {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> bytes_of(const fs::path& file) {
  const std::string text = test::read_file(file);
  return {text.begin(), text.end()};
}

const fs::path kHeic = "real/metadata-extractor-images/heic";

TEST(HeifItems, TheGridAndItsTilesAreFound) {
  const auto bytes = bytes_of(test::fixtures_dir() / kHeic / "IMG_2927.HEIC");
  MemorySource file(bytes);
  auto meta = MetaBoxes::read(file, 1 << 20);
  ASSERT_TRUE(meta);
  auto primary = meta->primary_item();
  ASSERT_TRUE(primary);
  // A phone's 4032 x 3024 picture: a grid of 8 x 6 tiles of 512 x 512.
  const auto tiles = references_from(meta->iref(), *primary, "dimg");
  EXPECT_EQ(tiles.size(), 48u);
  for (std::uint32_t tile : tiles) {
    auto extents = meta->file_extents(tile, file.size());
    ASSERT_TRUE(extents) << tile;
    ASSERT_FALSE(extents->empty()) << tile;
  }
  EXPECT_TRUE(references_from(meta->iref(), tiles.front(), "dimg").empty());
}

// A short copy keeps the meta box at the front but loses picture data: the
// primary picture is refused, whichever layout the file has.
TEST(HeifItems, ACutOffFileNoLongerHoldsItsPicture) {
  struct Case {
    const char* file;
    double keep;  // the share of the file kept
    bool whole;
  };
  const Case cases[] = {
      {"IMG_2927.HEIC", 1.0, true},    {"IMG_2927.HEIC", 0.999, false},
      {"IMG_2927.HEIC", 0.5, false},   {"IMG_2927.HEIC", 0.005, false},  // just past the meta box
      {"exif-at-eof.heic", 1.0, true}, {"exif-at-eof.heic", 0.9, false},
      {"Issue 487.heic", 1.0, true},   {"Issue 487.heic", 0.999, false},  // meta after the data
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " keeping " + std::to_string(c.keep));
    auto bytes = bytes_of(test::fixtures_dir() / kHeic / c.file);
    bytes.resize(static_cast<std::size_t>(static_cast<double>(bytes.size()) * c.keep));
    MemorySource file(bytes);
    auto meta = MetaBoxes::read(file, 1 << 20);
    if (!meta) {
      EXPECT_FALSE(c.whole) << "no meta box";
      continue;
    }
    auto primary = meta->primary_item();
    ASSERT_TRUE(primary);
    EXPECT_EQ(item_data_in_file(file, *primary), c.whole);
  }
}

}  // namespace
}  // namespace tidelark::heif
