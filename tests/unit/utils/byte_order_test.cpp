// The one set of byte-order readers every parser of media bytes uses.

#include "utils/byte_order.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>

namespace tidelark {
namespace {

constexpr std::array<std::uint8_t, 8> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

TEST(ByteOrder, ReadsEachWidthInBothOrders) {
  struct Case {
    std::size_t at;
    std::size_t width;
    std::uint64_t big;
    std::uint64_t little;
  };
  for (const Case& c : {
           Case{0, 1, 0x01, 0x01},
           Case{1, 2, 0x0203, 0x0302},
           Case{0, 3, 0x010203, 0x030201},
           Case{4, 4, 0x05060708, 0x08070605},
           Case{0, 8, 0x0102030405060708, 0x0807060504030201},
           Case{8, 0, 0, 0},
       }) {
    SCOPED_TRACE(testing::Message() << "at " << c.at << " width " << c.width);
    EXPECT_EQ(read_uint(kBytes, c.at, c.width, ByteOrder::Big), c.big);
    EXPECT_EQ(read_uint(kBytes, c.at, c.width, ByteOrder::Little), c.little);
  }
  EXPECT_EQ(be16(kBytes, 6), 0x0708);
  EXPECT_EQ(le16(kBytes, 6), 0x0807);
  EXPECT_EQ(be32(kBytes), 0x01020304u);
  EXPECT_EQ(le32(kBytes, 1), 0x05040302u);
  EXPECT_EQ(be64(kBytes), 0x0102030405060708u);
  EXPECT_EQ(le64(kBytes), 0x0807060504030201u);
}

// A number that runs past the bytes, starts past them, or is wider than 8
// bytes reads as 0; no byte outside the span is touched (the sanitizer
// builds would catch it).
TEST(ByteOrder, ReadsOutsideTheBytesGiveZero) {
  const std::span<const std::uint8_t> first_six = std::span(kBytes).first(6);
  EXPECT_EQ(be32(first_six, 2), 0x03040506u);
  EXPECT_EQ(be32(first_six, 3), 0u);
  EXPECT_EQ(le16(first_six, 5), 0u);
  EXPECT_EQ(le16(first_six, 6), 0u);
  EXPECT_EQ(be16(first_six, SIZE_MAX), 0u);
  EXPECT_EQ(be64(first_six), 0u);
  EXPECT_EQ(read_uint(kBytes, 0, 9, ByteOrder::Big), 0u);
  EXPECT_EQ(le32(std::span<const std::uint8_t>{}), 0u);
}

TEST(ByteOrder, TiffHeadersNameTheirOrder) {
  const std::array<std::uint8_t, 2> ii = {'I', 'I'}, mm = {'M', 'M'}, im = {'I', 'M'}, other = {'X', 'X'};
  EXPECT_EQ(tiff_byte_order(ii), ByteOrder::Little);
  EXPECT_EQ(tiff_byte_order(mm), ByteOrder::Big);
  EXPECT_EQ(tiff_byte_order(im), std::nullopt);
  EXPECT_EQ(tiff_byte_order(other), std::nullopt);
  EXPECT_EQ(tiff_byte_order(std::span(ii).first(1)), std::nullopt);
}

TEST(ByteOrder, CursorStaysFailedAfterItsFirstShortRead) {
  ByteCursor cursor(kBytes, ByteOrder::Big);
  EXPECT_EQ(cursor.take(1), 0x01u);
  EXPECT_EQ(cursor.take(0), 0u);
  EXPECT_EQ(cursor.take(4), 0x02030405u);
  EXPECT_EQ(cursor.position(), 5u);
  EXPECT_EQ(cursor.rest().size(), 3u);
  EXPECT_TRUE(cursor.ok());
  EXPECT_EQ(cursor.take(4), 0u);  // three bytes left
  EXPECT_FALSE(cursor.ok());
  EXPECT_EQ(cursor.take(1), 0u);  // would fit, but the cursor has failed
  EXPECT_EQ(cursor.position(), 5u);

  ByteCursor little(kBytes, ByteOrder::Little);
  EXPECT_EQ(little.take(2), 0x0201u);
  EXPECT_EQ(little.take(3), 0x050403u);
}

}  // namespace
}  // namespace tidelark
