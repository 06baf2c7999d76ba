// Cache names, lookup, the size text, clearing and pruning.

#include <sys/stat.h>

#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "commands/command.hpp"
#include "platform/paths.hpp"
#include "support/test_support.hpp"
#include "thumbnail/cache.hpp"
#include "thumbnail/encode.hpp"
#include "thumbnail/prune.hpp"
#include "thumbnail/siphash.hpp"

namespace tidelark::thumbnail {
namespace {

namespace fs = std::filesystem;
using test::IsolatedHome;
using test::run_cli;
using test::TempDir;
using test::write_file;

// Checks the thumbnail cache from the naming of a file to its removal. A thumbnail's name is a
// hash of the source path's text, and the thumbnail carries a comment recording which file it was
// made from; lookup uses that comment and the two file times to decide whether it is still good. A
// hit moves the thumbnail's time to now, and the pruner removes the files with the oldest times
// first, so those times are the state the two share. The size and clear commands are run through
// the command line in an isolated home.
TEST(CacheName, KnownHashOfAbc) { EXPECT_EQ(cache_file_name("abc"), "ef09e0f4895a251d_v2.jpg"); }

TEST(CacheName, PathTextIsHashedAsGiven) {
  // Any change of the text gives another file; nothing is normalised.
  const std::vector<std::string> texts = {"/p/a.jpg", "/p/A.jpg", "/p//a.jpg", "/p/./a.jpg", "/p/照片.jpg", ""};
  std::set<std::string> names;
  for (const auto& text : texts) names.insert(cache_file_name(text));
  EXPECT_EQ(names.size(), texts.size());
}

TEST(CacheName, HexHasNoLeadingZeros) {
  // Find texts whose hash is short and check it is written without padding.
  int short_ones = 0;
  // A hash starts with a zero digit about once in 16 texts, so 4000 tries are far more than the
  // three hits need.
  for (int i = 0; i < 4000 && short_ones < 3; ++i) {
    std::string text = "/photos/" + std::to_string(i) + ".jpg";
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The hashed bytes are the text followed by a closing 0xff. Without it the test would pick
    // texts by a different hash from the one in the name.
    bytes.push_back(0xff);
    // The top four bits are the first of the 16 hex digits; the text is of use only when that
    // digit is zero.
    if (siphash13(bytes) >> 60 != 0) continue;
    ++short_ones;
    auto name = cache_file_name(text);
    // A full name has 16 hex digits and the 7 characters of "_v2.jpg", so a dropped zero leaves
    // fewer than 23.
    EXPECT_LT(name.size(), 16 + 7) << text;
    EXPECT_NE(name.front(), '0') << text;
  }
  EXPECT_EQ(short_ones, 3);
}

TEST(CachePath, FollowsTheCacheHomeOnEveryCall) {
  IsolatedHome home;
  EXPECT_EQ(cache_path("abc"), home.home() / ".cache/Tidelark/thumbnails/ef09e0f4895a251d_v2.jpg");
  // The variable changes between two calls in one process, so a folder remembered from the first
  // call would fail the second check.
  test::ScopedEnv moved("XDG_CACHE_HOME", (home.home() / "elsewhere").string());
  EXPECT_EQ(cache_path("abc"), home.home() / "elsewhere/Tidelark/thumbnails/ef09e0f4895a251d_v2.jpg");
}

fs::file_time_type at_seconds(fs::file_time_type base, int seconds) { return base + std::chrono::seconds(seconds); }

TEST(CacheLookup, FreshOnlyWhenTheCacheFileIsNotOlderThanTheSourceAndWasMadeFromIt) {
  TempDir dir;
  // A day in the past, so that a time moved to now by a hit cannot be mistaken for one the test
  // set itself.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
  enum class Kept { Current, None, Other };
  struct Case {
    const char* name;
    bool source_exists, cache_exists;
    int source_time, cache_time;  // seconds after base
    Kept identity;                // what the cache file says it was made from
    Freshness expected;
  };
  const Case cases[] = {
      {"no cache file", true, false, 0, 0, Kept::Current, Freshness::Stale},
      {"source edited after the thumbnail", true, true, 10, 5, Kept::Current, Freshness::Stale},
      {"same time", true, true, 5, 5, Kept::Current, Freshness::Fresh},
      {"thumbnail newer", true, true, 5, 10, Kept::Current, Freshness::Fresh},
      {"source gone", false, true, 0, 10, Kept::Current, Freshness::Stale},
      {"written before identities were kept", true, true, 5, 10, Kept::None, Freshness::Stale},
      {"made from another file", true, true, 5, 10, Kept::Other, Freshness::Stale},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto source = dir / "source.jpg", cache = dir / "cache.jpg";
    // All cases use the same two paths, so what the last case left must go first.
    fs::remove(source);
    fs::remove(cache);
    // Made-up values that match no real source. They stay in place for Kept::Other, and also where
    // there is no source to read.
    SourceIdentity kept{1, 2, 3, 4, 5};
    if (c.source_exists) {
      write_file(source, "x");
      fs::last_write_time(source, at_seconds(base, c.source_time));
      // Read after the time has been set, because the modification time is part of the identity;
      // in the other order the cached copy would count as made from another file.
      if (c.identity == Kept::Current) kept = *source_identity(source);
    }
    if (c.cache_exists) {
      ASSERT_TRUE(write_thumbnail(cache, RgbImage(2, 2), c.identity == Kept::None ? "" : identity_comment(kept)));
      // Writing the thumbnail gives it the current time, so the wanted time has to be set
      // afterwards.
      fs::last_write_time(cache, at_seconds(base, c.cache_time));
    }
    const auto before = fs::file_time_type::clock::now();
    EXPECT_EQ(lookup(source, cache), c.expected);
    if (c.cache_exists) {
      const auto cache_time = fs::last_write_time(cache);
      if (c.expected == Freshness::Fresh) {
        // The second of slack allows for file times that lag a little behind the clock.
        EXPECT_GE(cache_time, before - std::chrono::seconds(1)) << "a hit moves the file's time to now";
      } else {
        EXPECT_EQ(cache_time, at_seconds(base, c.cache_time)) << "a miss leaves the file alone";
      }
    }
  }
}

TEST(CacheIdentity, KeptAsTextAndReadBack) {
  // The values sit at the edges: a time before 1970, the highest nanosecond count and the largest
  // 64-bit inode. Seconds and nanoseconds are written as two separate fields, so "-5.999999999"
  // means -5 seconds plus 999999999 nanoseconds and not a decimal fraction.
  const SourceIdentity id{123456789012ull, -5, 999999999u, 2049, 18446744073709551615ull};
  const std::string text = identity_comment(id);
  EXPECT_EQ(text, "tidelark-source size=123456789012 mtime=-5.999999999 dev=2049 ino=18446744073709551615");
  EXPECT_EQ(parse_identity_comment(text), id);
  // In turn: no text, the prefix alone, a missing inode, ten digits of nanoseconds, text after the
  // end, and another prefix. Each must be refused outright, not read in part.
  for (const char* bad : {"", "tidelark-source ", "tidelark-source size=1 mtime=2.3 dev=4",
                          "tidelark-source size=1 mtime=2.1000000000 dev=4 ino=5",
                          "tidelark-source size=1 mtime=2.3 dev=4 ino=5 more", "other size=1 mtime=2.3 dev=4 ino=5"}) {
    EXPECT_FALSE(parse_identity_comment(bad)) << bad;
  }
  SourceIdentity other = id;
  // A different inode alone must change the version, even when size and times agree.
  other.inode -= 1;
  EXPECT_NE(identity_version(id), identity_version(other));
  EXPECT_EQ(identity_version(id), identity_version(SourceIdentity(id)));
}

TEST(CacheIdentity, ASourceReportsItsInodeAndExactTime) {
  TempDir dir;
  write_file(dir / "a", "abc");
  // The odd nanoseconds make a lost or rounded fraction visible. The result is compared with stat
  // and not with this value, because a file system may store times more coarsely.
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::nanoseconds(987654321);
  fs::last_write_time(dir / "a", when);
  struct stat info{};
  ASSERT_EQ(::stat((dir / "a").c_str(), &info), 0);
  auto id = source_identity(dir / "a");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size, 3u);
  EXPECT_EQ(id->inode, info.st_ino);
  EXPECT_EQ(id->device, info.st_dev);
  EXPECT_EQ(id->modified_seconds, info.st_mtim.tv_sec);
  EXPECT_EQ(id->modified_nanoseconds, static_cast<std::uint32_t>(info.st_mtim.tv_nsec));
  EXPECT_FALSE(source_identity(dir / "missing"));
}

TEST(CacheSize, UnitsAndDecimals) {
  // Below 1024 the size is a whole number of bytes; from there on it has two decimals in steps of
  // 1024, so 1536 is 1.50 KB. GB is the largest unit: 2 << 40 bytes stay 2048.00 GB.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"},        {1, "1 B"},           {512, "512 B"},          {1023, "1023 B"},           {1024, "1.00 KB"},
      {1536, "1.50 KB"}, {1048576, "1.00 MB"}, {1073741824, "1.00 GB"}, {2ull << 40, "2048.00 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(format_cache_size(bytes), text) << bytes;
}

TEST(CacheSize, MissingFolderIsZeroAndClearingItSucceeds) {
  IsolatedHome home;
  auto r = run_cli("get_thumbnail_cache_size");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "\"0 B\"\n");
  r = run_cli("clear_thumbnail_cache");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Clearing a folder that does not exist counts as success and prints null, the JSON for no
  // result.
  EXPECT_EQ(r.out, "null\n");
}

TEST(CacheSize, WalksSubfoldersAndCountsLinksByTheirOwnSize) {
  IsolatedHome home;
  const auto dir = platform::thumbnail_dir();
  fs::create_directories(dir / "inner");
  write_file(dir / "a_v2.jpg", std::string(600, 'a'));
  write_file(dir / "inner/b", std::string(300, 'b'));
  // Links count as the length of their target text and are never followed.
  write_file(home.home() / "big", std::string(100000, 'c'));
  fs::create_symlink(home.home() / "big", dir / "link");
  fs::create_directory_symlink(home.home(), dir / "home-link");
  // A symbolic link's own size is the length of the path it holds, so each link adds the length of
  // its target's path.
  const auto expected = 600 + 300 + (home.home() / "big").string().size() + home.home().string().size();
  // From 1024 on the text is rounded to hundredths of a KB and could no longer prove an exact sum.
  ASSERT_LT(expected, 1024u) << "home path too long for an exact count";

  auto r = run_cli("get_thumbnail_cache_size");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json::parse(r.out), std::to_string(expected) + " B");
}

TEST(CacheClear, RemovesTheFolderWithEverythingInIt) {
  IsolatedHome home;
  const auto dir = platform::thumbnail_dir();
  fs::create_directories(dir / "inner");
  write_file(dir / "a_v2.jpg", "a");
  write_file(dir / "inner/b", "b");
  auto r = run_cli("clear_thumbnail_cache");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "null\n");
  EXPECT_FALSE(fs::exists(dir));
  EXPECT_TRUE(fs::exists(dir.parent_path())) << "only the thumbnail folder goes";
  EXPECT_EQ(run_cli("get_thumbnail_cache_size").out, "\"0 B\"\n");
}

TEST(CacheSize, ListingErrorsGiveTheFixedPrefix) {
  IsolatedHome home;
  // The thumbnail "folder" is a file: listing it fails.
  fs::create_directories(platform::thumbnail_dir().parent_path());
  write_file(platform::thumbnail_dir(), "not a folder");
  auto r = run_cli("get_thumbnail_cache_size");
  EXPECT_EQ(r.exit_code, 1);
  // The system's own message, here error 20 for a path that is not a folder, follows the fixed
  // prefix.
  EXPECT_EQ(Json::parse(r.err), "计算缓存大小失败: Not a directory (os error 20)");
}

// Files of `size` bytes with last-write times one minute apart, oldest first.
std::vector<fs::path> fill(const fs::path& dir, int count, std::size_t size, const std::string& prefix) {
  std::vector<fs::path> files;
  // File i is dated i minutes after this point, so with fewer than 60 files all the times lie in
  // the past and a file moved to now is the newest.
  const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (int i = 0; i < count; ++i) {
    auto file = dir / (prefix + std::to_string(i) + "_v2.jpg");
    write_file(file, std::string(size, 'x'));
    // Set after the write, which would otherwise leave the current time on the file.
    fs::last_write_time(file, base + std::chrono::minutes(i));
    files.push_back(file);
  }
  return files;
}

TEST(CachePrune, RemovesLeastRecentlyUsedFilesDownToTheLowWaterMark) {
  TempDir dir;
  auto files = fill(dir.path(), 10, 1000, "f");
  // Serving a file moves its time to now: it is kept although made first.
  fs::last_write_time(files[0], fs::file_time_type::clock::now());
  CachePruner pruner(/*cap=*/8000, /*low_water=*/6000);
  // The 10000 bytes are over the cap of 8000, so the oldest files go until 6000 are left. With
  // files[0] now the newest, those are files 1 to 4. The return value is what remains, not what
  // was removed.
  EXPECT_EQ(pruner.prune(dir.path()), 6000u);
  EXPECT_TRUE(fs::exists(files[0]));
  for (int i = 1; i <= 4; ++i) EXPECT_FALSE(fs::exists(files[i])) << i;
  for (int i = 5; i < 10; ++i) EXPECT_TRUE(fs::exists(files[i])) << i;
}

TEST(CachePrune, UnderTheCapNothingIsRemoved) {
  TempDir dir;
  auto files = fill(dir.path(), 4, 1000, "f");
  CachePruner pruner(8000, 6000);
  // 4000 bytes lie below both marks; the return value is then simply the size found.
  EXPECT_EQ(pruner.prune(dir.path()), 4000u);
  for (const auto& f : files) EXPECT_TRUE(fs::exists(f));
}

TEST(CachePrune, WalksOnlyOnceTheBudgetOfWrittenBytesIsSpent) {
  TempDir dir;
  CachePruner pruner(8000, 6000);
  // The first write of a process with no recent walk measures the folder:
  // 5000 bytes there, so 3000 more may be written before the next walk.
  fill(dir.path(), 5, 1000, "a");
  pruner.note_written(dir.path(), 0);
  // Files that appear without being noted (another process) are found only
  // by the next walk.
  auto later = fill(dir.path(), 6, 1000, "b");
  // Spends 2000 of the 3000 bytes, so the folder, by now at 11000 bytes, stays over the cap
  // unnoticed.
  pruner.note_written(dir.path(), 2000);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 11 + 1)
      << "no walk yet (11 files and the stamp)";
  // Brings the noted bytes to exactly 3000: reaching the budget is enough, it need not be
  // exceeded.
  pruner.note_written(dir.path(), 1000);  // budget spent: walk, 11000 > 8000
  std::uint64_t left = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename() != ".pruned") left += entry.file_size();
  }
  EXPECT_EQ(left, 6000u);
  EXPECT_TRUE(fs::exists(later.back())) << "the newest stays";
}

TEST(CachePrune, AFreshProcessTrustsARecentWalkOfAnother) {
  TempDir dir;
  fill(dir.path(), 10, 1000, "f");
  CachePruner first(8000, 6000);
  first.prune(dir.path());  // leaves 6000 bytes and the stamp
  // Brings the folder to 10000 bytes, over the cap, so a walk by the second pruner would show in
  // the total.
  fill(dir.path(), 4, 1000, "g");
  CachePruner second(8000, 6000);
  second.note_written(dir.path(), 100);  // within the start budget: no walk
  std::uint64_t total = 0;
  // The stamp is counted here too, so the exact total also requires it to be empty.
  for (const auto& entry : fs::directory_iterator(dir.path())) total += entry.file_size();
  EXPECT_EQ(total, 10000u);
  // Without a recent stamp a fresh process walks at its first write.
  fs::last_write_time(dir / ".pruned", fs::file_time_type::clock::now() - std::chrono::hours(2));
  CachePruner third(8000, 6000);
  // Noting zero bytes is enough to start the walk, which takes the 10000 bytes down to 6000.
  third.note_written(dir.path(), 0);
  total = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) total += entry.file_size();
  EXPECT_EQ(total, 6000u);
}

}  // namespace
}  // namespace tidelark::thumbnail
