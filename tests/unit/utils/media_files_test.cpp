// File-name rules: extensions, the media test, natural order, UTF-8 repair.

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/path_text.hpp"
#include "platform/text_utf8.hpp"
#include "utils/media_files.hpp"
#include "utils/media_kinds.hpp"

namespace tidelark {
namespace {

// Feeds tables of names and byte strings to the file-name helpers and compares the answers with
// values written out by hand; no file is opened. What counts as the extension decides the media
// test, and the kind lists are pinned by content or by length. Ordering is checked pairwise in
// both directions, then through a full sort. The tests share no state, so their order does not
// matter.
std::string to_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

TEST(FileExtension, TextAfterTheLastDot) {
  // No extension and an empty one are different answers: "a." has nothing after its dot and gives
  // "", while ".jpg" has just a leading dot and gives nullopt. In "..jpg" the last dot is the
  // second character, so "jpg" counts.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"a.jpg", "jpg"}, {"a.tar.gz", "gz"},   {"A.JPG", "JPG"}, {".jpg", std::nullopt}, {"a", std::nullopt},
      {"a.", ""},       {"..", std::nullopt}, {"..jpg", "jpg"}, {"x.1.jpg", "jpg"},     {".hidden.png", "png"},
  };
  for (const auto& [name, expected] : cases) {
    auto got = file_extension(name);
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, expected) << name;
  }
}

TEST(MediaExtension, ExactlyTheElevenInAnyCase) {
  for (const char* name : {"a.mov", "a.mp4", "a.jpg", "a.jpeg", "a.png", "a.heic", "a.webp", "a.bmp", "a.tif", "a.tiff",
                           "a.gif", "a.JPG", "a.JpEg", "a.HEIC", "..jpg"}) {
    EXPECT_TRUE(is_media_file_name(name)) << name;
  }
  for (const char* name : {"a.heif", "a.m4v", "a.3gp", "a.avif", "a.txt", "a", ".jpg", "a.", "a.jpg.txt", "a.jpgx",
                           "a.j\xC3\xA9g", "a.jp\xFF"}) {
    EXPECT_FALSE(is_media_file_name(name)) << name;
  }
}

TEST(MediaExtension, RawPhotosAndHeifOnlyWhenAsked) {
  const std::vector<std::string> raw = {"cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "dng",  "raf", "orf",
                                        "rw2", "pef", "srw", "x3f", "3fr", "iiq", "erf", "mrw", "heif", "hif", "avif"};
  for (const auto& ext : raw) {
    for (const std::string& name : {"a." + ext, "IMG_1." + to_upper(ext)}) {
      EXPECT_FALSE(is_media_file_name(name)) << name;
      EXPECT_TRUE(is_media_file_name(name, /*include_raw=*/true)) << name;
    }
  }
  // The eleven stay listed either way; sidecars and other movies never are.
  for (const char* name : {"a.jpg", "a.MOV", "a.tiff"}) EXPECT_TRUE(is_media_file_name(name, true)) << name;
  // "a.cr" and "a.cr33" are one character shorter and longer than "a.cr3": the whole extension
  // must match, not a prefix.
  for (const char* name : {"a.xmp", "a.THM", "a.aae", "a.m4v", "a.3gp", "a.raw", "a.cr", "a.cr33", "a.txt"}) {
    EXPECT_FALSE(is_media_file_name(name, true)) << name;
  }
}

TEST(MediaKinds, ListsKeepTheirOwnMeaning) {
  using media_kinds::List;
  // Copying the entries into strings makes the comparisons below go by content and order, so
  // reordering a list fails the test too.
  auto list = [](List l) {
    auto span = media_kinds::extensions(l);
    return std::vector<std::string>(span.begin(), span.end());
  };
  EXPECT_EQ(list(List::Scan), (std::vector<std::string>{"mov", "mp4", "jpg", "jpeg", "png", "heic", "webp", "bmp",
                                                        "tif", "tiff", "gif"}));
  EXPECT_EQ(list(List::MovieHeader), (std::vector<std::string>{"mp4", "mov", "m4v", "3gp"}));
  EXPECT_EQ(list(List::ThumbnailDecodable),
            (std::vector<std::string>{"jpg", "jpeg", "png", "webp", "gif", "bmp", "tiff", "tif"}));
  EXPECT_EQ(list(List::ThumbnailVideo).size(), 14u);
  EXPECT_EQ(list(List::UiVideo), list(List::ThumbnailVideo));
  EXPECT_EQ(list(List::UiImage).size(), 18u);
  EXPECT_EQ(list(List::ScanRaw).size(), 19u);
  EXPECT_EQ(list(List::Sidecar), (std::vector<std::string>{"xmp", "aae", "thm"}));
  // Every photo the scan may list gets a thumbnail path of its own kind.
  for (List l : {List::Scan, List::ScanRaw, List::ScanHeif}) {
    for (auto ext : media_kinds::extensions(l)) {
      // Scan holds heic, mov and mp4, which ThumbnailDecodable lacks, so these pass only if one of
      // the other lists has them.
      const bool thumbnailed =
          media_kinds::contains(List::ThumbnailDecodable, ext) || media_kinds::contains(List::ThumbnailVideo, ext) ||
          media_kinds::contains(List::ThumbnailHeif, ext) || media_kinds::contains(List::ScanRaw, ext);
      EXPECT_TRUE(thumbnailed) << ext;
    }
  }
  EXPECT_TRUE(media_kinds::contains(List::ThumbnailHeif, "HIF"));
  EXPECT_FALSE(media_kinds::contains(List::Scan, ""));
  EXPECT_FALSE(media_kinds::contains(List::Scan, "jpgjpgjpg"));
}

// Reduces a comparison result to -1, 0 or 1, so the tests depend on its sign and not on its size.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

TEST(NaturalOrder, Comparisons) {
  struct Case {
    std::string a, b;
    int expected;
  };
  // The stem ends at the first dot, and digit runs in it compare by value: "IMG_2" comes before
  // "IMG_10" because 2 < 10, although the byte '1' is below '2'. "x.10.jpg" has the stem "x", so
  // its 10 gets no such treatment. A result of 0 does not mean identical names, as "007.jpg" and
  // "7.jpg" show.
  const std::vector<Case> cases = {
      {"IMG_2.jpg", "IMG_10.jpg", -1},
      {"IMG_9.jpg", "IMG_100.jpg", -1},
      {"a.jpg", "a.png", -1},
      {"photo.jpg", "photo1.jpg", -1},
      {"B.jpg", "a.jpg", -1},
      {"IMG_100.jpg", "img.jpg", -1},
      {"clip.jpg", "clip.mov", -1},
      {"007.jpg", "7.jpg", 0},
      {"a007b.jpg", "a7b.jpg", 0},
      {"a7b.jpg", "a007c.jpg", -1},
      {"x.1.jpg", "x.2.jpg", -1},   // rests compared as bytes
      {"x.10.jpg", "x.9.jpg", -1},  // no number rule in the rest
      {"x.jpg", "x", 1},            // equal stems, empty rest first
      {"", "a", -1},
      {"a1", "a", 1},
      {"a", "a1", -1},
      {"1a", "a", -1},  // '1' (49) before 'a' (97)
      {"9", "a", -1},
      {"n18446744073709551615", "n18446744073709551616", -1},  // beyond 64 bits
      {"n99999999999999999999999", "n100000000000000000000000", -1},
      {"n000000000000000000000000001", "n1", 0},
      {"\xC3\xA9.jpg", "z.jpg", 1},                      // é (233) after z (122)
      {"\xE4\xB8\x80.jpg", "\xF0\x9F\x98\x80.jpg", -1},  // by code point, not UTF-16 unit
      {"a.JPG", "a.jpg", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sign(natural_compare(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign and leave ties at 0; a sort needs that symmetry.
    EXPECT_EQ(sign(natural_compare(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(NaturalOrder, SortingGivesAConsistentOrder) {
  std::vector<std::string> names = {"b10.jpg", "b9.jpg",  "b09.jpg", "B.jpg", "a.jpg", "a.png", "a1.jpg",
                                    "a01.jpg", "a.1.jpg", "10.jpg",  "9.jpg", "_.jpg", "Z.jpg", "z.jpg"};
  // "b9.jpg" and "b09.jpg" tie, so neither is less than the other. The stable sort keeps them in
  // input order; without it the exact list below could not be demanded.
  std::stable_sort(names.begin(), names.end(), [](const auto& x, const auto& y) { return natural_less(x, y); });
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    EXPECT_LE(natural_compare(names[i], names[i + 1]), 0) << names[i] << " / " << names[i + 1];
  }
  // "a.1.jpg" precedes "a.jpg" because their stems are equal and '1' (49) is below 'j' (106) in
  // the rest. '_' (95) falls between 'Z' (90) and 'a' (97).
  EXPECT_EQ(names, (std::vector<std::string>{"9.jpg", "10.jpg", "B.jpg", "Z.jpg", "_.jpg", "a.1.jpg", "a.jpg", "a.png",
                                             "a1.jpg", "a01.jpg", "b9.jpg", "b09.jpg", "b10.jpg", "z.jpg"}));
}

TEST(Utf8, InvalidPartsBecomeOneReplacementEach) {
  const std::string r = "\xEF\xBF\xBD";
  // A cut sequence that began correctly is replaced once as a whole, while bytes that can't start
  // or continue a sequence are replaced one by one. One literal is split before its "a" because
  // the hex escape would otherwise take that letter as another digit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9", "caf" + r},
      {"\xF0\x9F\x98", r},  // a cut four-byte sequence is one part
      {"\xF0\x9F\x98"
       "a",
       r + "a"},
      {"\xC0\x80", r + r},                  // overlong: never a lead byte
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\x80\x80", r + r},
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(platform::utf8_lossy(in), out);
    // Repair must leave valid input untouched and change invalid input. A replacement character
    // already in the input is valid text and stays.
    EXPECT_EQ(utf8::is_valid(in), in == out);
  }
}

}  // namespace
}  // namespace tidelark
