// Turning native names into the UTF-8 text the interface shows.

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/path_text.hpp"

namespace tidelark::platform {
namespace {

// A macro rather than a constant, so that neighbouring literals join at compile time: "a" R R R
// "b" is one string. Keeping R as its own literal also ends the \xBD escape, which would otherwise
// swallow a following b, c or d as further hex digits.
#define R "\xEF\xBF\xBD"  // U+FFFD

struct LossyCase {
  const char* what;
  std::string bytes;
  std::string text;
};

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedSubsequenceOnce) {
  // In the standard's example F1 80 80, E1 80 and C2 are each a valid beginning cut short, so each
  // becomes one R, three in all before the b. E0 80 AF gives three instead, because 80 may not
  // follow E0 and every byte then fails alone.
  const LossyCase cases[] = {
      {"plain ASCII and NUL-free text", "IMG 0001.jpg", "IMG 0001.jpg"},
      {"empty", "", ""},
      {"boundary code points stay", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
       "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {"Chinese and emoji stay", "桌面 \xF0\x9F\x98\x80", "桌面 \xF0\x9F\x98\x80"},
      {"the standard's own example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" R R R "b" R "c" R R "d"},
      {"lone continuation bytes", "\x80\xBF", R R},
      {"bytes that never start a sequence", "\xC0\xC1\xF5\xFF", R R R R},
      {"overlong two-byte slash", "\xC0\xAF", R R},
      {"overlong three-byte form", "\xE0\x80\xAF", R R R},
      {"UTF-16 surrogate", "\xED\xA0\x80", R R R},
      {"past U+10FFFF", "\xF4\x90\x80\x80", R R R R},
      {"five-byte form", "\xF8\x88\x80\x80\x80", R R R R R},
      {"truncated at the end", "caf\xC3", "caf" R},
      {"truncated four-byte sequence", "\xF0\x9F\x98", R},
      {"truncated three-byte sequence at the end", "\xE0\xA0", R},
      {"broken by an ASCII byte, which is kept", "\xE2\x82(x)", R "(x)"},
      {"broken by a new lead byte, which starts afresh", "\xE2\x82\xE2\x82\xAC", R "\xE2\x82\xAC"},
      {"Latin-1 name", "Caf\xE9 \xFC", "Caf" R " " R},
  };
  for (const auto& c : cases) {
    // Both functions are held to one table, so they must agree on every row.
    EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.what;
    EXPECT_EQ(path_text(c.bytes), c.text) << c.what;
  }
}

#undef R

// The name a message or a companion's record shows. A path with nothing
// after its last "/" is shown whole rather than as an empty name.
TEST(BaseName, LastPartOfAPathText) {
  const std::pair<const char*, const char*> cases[] = {
      {"/p/a.jpg", "a.jpg"},         {"a.jpg", "a.jpg"}, {"rel/IMG 1.JPG", "IMG 1.JPG"},
      {"/p/桌面.heic", "桌面.heic"}, {"a//b", "b"},      {"/p/.", "."},
      {"/p/new/", "/p/new/"},        {"/", "/"},         {"", ""},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(base_name(path), name) << path;
}

// What a planned name is joined to: the folder part, its separator kept.
TEST(FolderPrefix, EverythingUpToTheLastSeparator) {
  const std::pair<const char*, const char*> cases[] = {
      {"/p/a.jpg", "/p/"}, {"a.jpg", ""}, {"rel/IMG 1.JPG", "rel/"}, {"a//b", "a//"}, {"/p/new/", "/p/new/"},
      {"/", "/"},          {"", ""},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(folder_prefix(path), folder) << path;
}

// The quick answer for a path that is already absolute and normal must be
// the one the long way gives, for every other form too.
TEST(AbsoluteNormal, AgreesWithTheLongWay) {
  const char* cases[] = {"/p/a.jpg", "/p//a.jpg", "/p/./a.jpg", "/p/q/../a.jpg",  "/p/a.jpg/.", "/p/..",
                         "/p/new/",  "/",         "//p",        "rel/a.jpg",      "./a.jpg",    "a/../../b",
                         "/p/.a",    "/p/..a",    "/p/a..",     "/桌面/IMG 1.JPG"};
  for (const char* path : cases) {
    const auto expected = std::filesystem::absolute(std::filesystem::path(path)).lexically_normal().string();
    EXPECT_EQ(absolute_normal(path), expected) << path;
  }
}

}  // namespace
}  // namespace tidelark::platform
