// The $I files of a Windows recycle bin, made byte by byte: undo reads the
// original path from them, so a damaged one must be refused, never guessed.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/trash_info.hpp"

namespace tidelark::platform {
namespace {

// Puts the lowest byte first, so little_endian(8, 4) gives 08 00 00 00. At most 8 bytes may be
// asked for, since a 64-bit value cannot be shifted by 64 or more.
std::string little_endian(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Adds no NUL of its own; the callers that need one append it.
std::string utf16(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out += little_endian(c, 2);
  return out;
}

// 2024-01-02 03:04:05.5 UTC as a FILETIME.
constexpr std::int64_t kDeletedSeconds = 1704164645;
// A FILETIME counts steps of 100 ns from 1601, and the first term is 1970 on that scale. The last
// term is the half second, which must come back as 500000000 ns.
constexpr std::uint64_t kDeletedTicks = 116444736000000000ULL + kDeletedSeconds * 10000000ULL + 5000000ULL;

// Three fields of 8 bytes, 24 in all: the offset at which version 2 keeps its count.
std::string header(std::uint64_t version, std::uint64_t size) {
  return little_endian(version, 8) + little_endian(size, 8) + little_endian(kDeletedTicks, 8);
}

// Version 1: the path in a field of 260 characters, NUL-padded.
std::string version1(std::u16string path) {
  // Makes the field 520 bytes whatever the path; a path over 260 characters would be cut here.
  path.resize(260, u'\0');
  return header(1, 1234) + utf16(path);
}

// Version 2: a count of characters (the NUL included), then the path.
std::string version2(std::u16string_view path, std::uint64_t size = 1234) {
  // For C:\a.jpg, 8 characters, the count is 9 and the whole file 24 + 4 + 18 = 46 bytes.
  return header(2, size) + little_endian(path.size() + 1, 4) + utf16(path) + utf16(std::u16string(1, u'\0'));
}

TEST(RecycledItem, ReadsBothVersions) {
  // Longer than the 260 characters of version 1, so only version 2 can carry it.
  const std::u16string deep = u"C:\\" + std::u16string(300, u'd') + u"\\a.jpg";
  const std::vector<std::pair<std::string, std::u16string>> cases = {
      {version1(u"C:\\Users\\me\\照片 ü.jpg"), u"C:\\Users\\me\\照片 ü.jpg"},
      {version2(u"D:\\x.jpg"), u"D:\\x.jpg"},
      {version2(deep), deep},
      {version2(u"\\\\server\\share\\b.jpg"), u"\\\\server\\share\\b.jpg"},
  };
  for (const auto& [bytes, path] : cases) {
    auto item = recycled_item(bytes);
    ASSERT_TRUE(item) << bytes.size();
    EXPECT_EQ(item->original, path);
    EXPECT_EQ(item->size, 1234U);
    EXPECT_EQ(item->deleted.seconds, kDeletedSeconds);
    EXPECT_EQ(item->deleted.nanoseconds, 500000000U);
  }
  // The low 32 bits of this size are all zero, so a reader that kept only those would answer 0.
  EXPECT_EQ(recycled_item(version2(u"D:\\big.mov", 5ULL << 32))->size, 5ULL << 32);
}

TEST(RecycledItem, RefusesShortOrInconsistentFiles) {
  const std::string good1 = version1(u"C:\\a.jpg");
  const std::string good2 = version2(u"C:\\a.jpg");
  std::string unterminated = good2;
  // Takes off the NUL and lowers the count from 9 to 8 to match, so that the missing NUL is the
  // only thing wrong.
  unterminated.resize(unterminated.size() - 2);
  unterminated.replace(24, 4, little_endian(8, 4));
  const std::pair<const char*, std::string> cases[] = {
      {"nothing", ""},
      {"header cut short", good1.substr(0, 23)},
      {"version 1 a byte short", good1.substr(0, good1.size() - 1)},
      {"version 1 a character long", good1 + utf16(u"x")},
      {"version 2 without its count", header(2, 1)},
      {"version 2 cut within its path", good2.substr(0, good2.size() - 4)},
      {"version 2 with bytes after its path", good2 + utf16(u"x")},
      {"version 2 of an odd length", good2 + "x"},
      {"version 2 counting no characters", header(2, 1) + little_endian(0, 4)},
      {"version 2 counting past the file", header(2, 1) + little_endian(0xFFFFFFFF, 4) + utf16(u"C:\\a")},
      {"no NUL at the end", unterminated},
      {"an empty path", version1(u"")},
      {"a relative path", version2(u"a.jpg")},
      {"a path on a drive without its root", version2(u"C:a.jpg")},
      {"an unknown version", header(3, 1) + little_endian(9, 4) + utf16(u"C:\\a.jpg") + utf16(std::u16string(1, 0))},
  };
  // The cut within the path takes 4 bytes off good2: its count still says 9 while 7 characters are
  // left.
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(recycled_item(bytes)) << what;
}

}  // namespace
}  // namespace tidelark::platform
