// Name helpers of the planners: extensions, "_n" and "(n)" numbering, the
// date found in a file name, and the earliest-time rule.

#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/naming.hpp"
#include "core/renamer.hpp"

namespace tidelark::core {
namespace {

TEST(Naming, StemsAndNumberedNames) {
  struct Case {
    std::string name;
    std::optional<std::string> extension;
    std::string stem;
    std::string numbered2;
  };
  const Case cases[] = {
      {"a.jpg", "jpg", "a", "a_2.jpg"},
      {"a.tar.gz", "gz", "a.tar", "a.tar_2.gz"},
      {"README", std::nullopt, "README", "README_2"},
      {".jpg", std::nullopt, ".jpg", ".jpg_2"},
      {"..jpg", "jpg", ".", "._2.jpg"},
      {"a.", "", "a", "a_2."},
      {"x.1.JPG", "JPG", "x.1", "x.1_2.JPG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ext = file_extension(c.name);
    EXPECT_EQ(ext ? std::optional<std::string>(std::string(*ext)) : std::nullopt, c.extension);
    EXPECT_EQ(file_stem(c.name), c.stem);
    EXPECT_EQ(numbered_name(c.name, 2), c.numbered2);
  }
}

TEST(Naming, FileNameOfAPath) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"/a/b/photo.jpg", "photo.jpg"},
      {"photo.jpg", "photo.jpg"},
      {"/a/b/", "b"},
      {"/a/b/.", "b"},
      {"a//b", "b"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"/a/..", std::nullopt},
      {"//", std::nullopt},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(path_file_name(path), name) << path;
}

TEST(Naming, FixedPatternPadsEveryField) {
  EXPECT_EQ(format_stem_text({2024, 1, 2, 3, 4, 5}), "2024-01-02 030405");
  EXPECT_EQ(format_stem_text({987, 12, 31, 23, 59, 59}), "0987-12-31 235959");
}

TEST(Naming, DateAndTimeInAFileName) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"IMG_20230102_030405.jpg", "2023-01-02 030405"},
      {"2023-01-02 03.04.05.JPG", "2023-01-02 030405"},
      {"20230102030405.mp4", "2023-01-02 030405"},
      // One separator at most between groups, and it may be any character.
      {"2023年01月02日03時04分05秒.jpg", "2023-01-02 030405"},
      {"2023--01-02 03:04:05.jpg", std::nullopt},
      // The leftmost place where all six groups fit wins.
      {"x123 20230102_030405.jpg", "2023-01-02 030405"},
      // ...among the places that are a real date and time.
      {"120230102030405.jpg", "2023-01-02 030405"},
      {"20231345_999999 2023-01-02 030405.jpg", "2023-01-02 030405"},
      {"20240230_120000.jpg", std::nullopt},
      {"20240229_235959.jpg", "2024-02-29 235959"},
      {"20230229_120000.jpg", std::nullopt},
      // Only the full six groups count for this planner.
      {"IMG_20230102_0304.jpg", std::nullopt},
      {"VID_20230102.mp4", std::nullopt},
      {"DSC01234.jpg", std::nullopt},
      {"99999999999999.jpg", std::nullopt},
      // Fullwidth digits are not digits here.
      {"２０２３0102030405.jpg", std::nullopt},
      // A broken UTF-8 byte is one separator.
      {"2023\xff"
       "0102030405.jpg",
       "2023-01-02 030405"},
  };
  for (const auto& [name, stem] : cases) EXPECT_EQ(date_stem_from_name(name), stem) << name;
}

TEST(Naming, DuplicateNumberingNeverGivesANameTwice) {
  DuplicateNamer namer;
  EXPECT_EQ(namer.take("2024-01-02 030405.jpg"), "2024-01-02 030405.jpg");
  EXPECT_EQ(namer.take("2024-01-02 030405.jpg"), "2024-01-02 030405(1).jpg");
  EXPECT_EQ(namer.take("2024-01-02 030405(2).jpg"), "2024-01-02 030405(2).jpg");
  // (1) and (2) are taken: the next clash skips to (3).
  EXPECT_EQ(namer.take("2024-01-02 030405.jpg"), "2024-01-02 030405(3).jpg");
  EXPECT_EQ(namer.take("2024-01-02 030405.mov"), "2024-01-02 030405.mov");
  EXPECT_EQ(namer.take("2024-01-02 030405(1).jpg"), "2024-01-02 030405(1)(1).jpg");
}

// Remembering where each candidate's search stopped must hand out exactly
// the names a search from (1) every time would.
TEST(Naming, DuplicateNumberingMatchesASearchFromOne) {
  std::set<std::string> given;
  auto from_one = [&](const std::string& candidate) {
    if (given.insert(candidate).second) return candidate;
    auto dot = candidate.rfind('.');
    for (unsigned long n = 1;; ++n) {
      std::string name = candidate.substr(0, dot) + "(" + std::to_string(n) + ")" + candidate.substr(dot);
      if (given.insert(name).second) return name;
    }
  };
  const std::vector<std::string> pool = {"a.jpg", "a(1).jpg", "a(2).jpg", "a(1)(1).jpg", "b.jpg", "a.mov", "a(3).jpg"};
  DuplicateNamer namer;
  unsigned seed = 11;
  for (int i = 0; i < 4000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const std::string& candidate = pool[(seed >> 16) % pool.size()];
    ASSERT_EQ(namer.take(candidate), from_one(candidate)) << "step " << i;
  }
}

TEST(Naming, EarliestTimeAndItsLabel) {
  const LocalDateTime early{2020, 1, 1, 0, 0, 0};
  const LocalDateTime late{2021, 6, 1, 12, 0, 0};
  struct Case {
    std::optional<LocalDateTime> capture, created, modified;
    bool movie;
    std::optional<std::string> label;
    std::optional<LocalDateTime> time;
  };
  const Case cases[] = {
      {early, late, late, false, "exif", early},
      {late, early, late, false, "created", early},
      {late, late, early, false, "modified", early},
      // Ties keep the source listed first.
      {early, early, early, false, "exif", early},
      {late, early, early, false, "created", early},
      {std::nullopt, late, late, false, "created", late},
      {std::nullopt, std::nullopt, late, true, "modified", late},
      {early, late, late, true, "video", early},
      {late, early, late, true, "created", early},
      {std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    auto chosen = choose_earliest(c.capture, c.created, c.modified, c.movie);
    ASSERT_EQ(chosen.has_value(), c.label.has_value());
    if (chosen) {
      EXPECT_EQ(chosen->label, *c.label);
      EXPECT_EQ(chosen->time, *c.time);
    }
  }
}

}  // namespace
}  // namespace tidelark::core
