// Movie capture times from box structures built byte by byte.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.hpp"
#include "unit/utils/media_builders.hpp"
#include "utils/byte_source.hpp"
#include "utils/movie_reader.hpp"

namespace tidelark::test {
namespace {

namespace fs = std::filesystem;

// Builds small movie files from boxes, reads them back and compares the time together with the
// label of its source. The reader prefers the creation-date item in moov/meta, falls back to the
// movie header, and otherwise gives nothing; text_of turns these outcomes into one comparable
// string. Results are local times, so a ScopedZone has to be in place before a read. The later
// tests cover the file-name filter, the stricter QuickTime reader, and the limits on how much of a
// large file is read.
std::string text_of(const std::optional<MovieTime>& t) { return t ? t->text + " " + t->label : "nothing"; }

// Header times count seconds from 1904 in UTC. This one lies in 2024 while the items say 2023, so
// the year in a result already shows which source was used.
const std::uint64_t kNewYear2024 = mac_time(2024, 1, 1, 0, 0, 0);

std::string movie_with_item(const std::string& value) {
  // Both sources are present, so a rejected item shows up as the header time and not as a missing
  // result.
  return ftyp("qt  ") + box("moov", mvhd(0, kNewYear2024) + quicktime_meta({kCreationDateKey}, {value}));
}

TEST(CreationDateItem, ZoneFormsAndTheLocalZone) {
  struct Case {
    std::string value;
    std::string zone;
    std::string expected;
  };
  // A zone offset is removed and the result moved to the local zone: 07:08:09+0800 is 23:08:09 UTC
  // on the day before, and 07:08:09 again in Shanghai. Without an offset the value is taken as
  // local wall time and stays the same in both zones tried. The two New York rows differ by an
  // hour because July has daylight saving time. A malformed date, time or offset, or text left
  // over at the end, rejects the whole value.
  const std::vector<Case> cases = {
      {"2023-05-06T07:08:09+0800", "Asia/Shanghai", "2023-05-06 07:08:09"},
      {"2023-05-06T07:08:09+0800", "UTC", "2023-05-05 23:08:09"},
      {"2023-05-06T07:08:09+08:00", "UTC", "2023-05-05 23:08:09"},
      {"2023-05-06T07:08:09-05:30", "UTC", "2023-05-06 12:38:09"},
      {"2023-05-06T07:08:09-0000", "UTC", "2023-05-06 07:08:09"},
      {"2023-07-01T12:00:00+0000", "America/New_York", "2023-07-01 08:00:00"},
      {"2023-01-01T12:00:00+0000", "America/New_York", "2023-01-01 07:00:00"},
      {"2023-05-06T07:08:09", "UTC", "2023-05-06 07:08:09"},
      {"2023-05-06T07:08:09", "America/New_York", "2023-05-06 07:08:09"},
      {"2023-05-06T07:08:09Z", "UTC", "nothing"},
      {"2023-13-06T07:08:09+0800", "UTC", "nothing"},
      {"2023-02-29T07:08:09+0800", "UTC", "nothing"},
      {"2023-05-06T24:00:00+0800", "UTC", "nothing"},
      {"2023-05-06T07:60:00", "UTC", "nothing"},
      {"2023-05-06 07:08:09+0800", "UTC", "nothing"},
      {"2023-05-06T07:08:09+08:0", "UTC", "nothing"},
      {"2023-05-06T07:08:09+080", "UTC", "nothing"},
      {"2023-05-06T07:08:09+0800 ", "UTC", "nothing"},
      {"2023-05-06T07:08:09.5+0800", "UTC", "nothing"},
      {"", "UTC", "nothing"},
  };
  for (const auto& c : cases) {
    // The zone is set anew for each row, before the conversion that depends on it.
    ScopedZone zone(c.zone);
    EXPECT_EQ(movie::creation_date_text(c.value).value_or("nothing"), c.expected) << c.value << " in " << c.zone;
  }
}

struct MovieCase {
  std::string name;
  std::string bytes;
  std::string expected_shanghai;            // TZ=Asia/Shanghai, old_3gp_utc true
  // The word "same" stands for the value of expected_shanghai, so a row needs its own text here
  // just when the flag changes the outcome.
  std::string expected_local_3gp = "same";  // old_3gp_utc false
};

std::vector<MovieCase> movie_cases() {
  const std::string moov_header = box("moov", mvhd(0, kNewYear2024));
  // The patch below swaps four bytes for four, so the sizes of the enclosing boxes remain correct
  // and the count is the sole thing wrong. A reader that trusted it would run past the end of the
  // keys box.
  std::string meta_count_too_big = quicktime_meta({kCreationDateKey}, {"2023-05-06T07:08:09+0800"});
  // The keys entry count (after keys' version and flags) claims 2^32-1 entries.
  meta_count_too_big.replace(meta_count_too_big.find("keys") + 8, 4, be32(0xFFFFFFFF));
  std::string meta_data_short = quicktime_meta({kCreationDateKey}, {"2023-05-06T07:08:09+0800"});
  // The size field lies in the four bytes before the type. A size of 12 covers the 8-byte box
  // header and 4 bytes more, which is less than the 8 bytes of type and locale that precede a
  // value, so the item is unusable and the header time is expected.
  meta_data_short.replace(meta_data_short.find("data") - 4, 4, be32(12));
  // The header's midnight UTC reads as 08:00 in Shanghai. For a 3gp5 or 3gp7 major brand with the
  // flag off, the same number is taken as local time, giving 00:00 and the label 3gp. 2082844800
  // is 1970-01-01 in seconds since 1904, so one second less is refused. The value with trailing
  // NULs needs its explicit length of 26, 24 characters and 2 NULs, or the literal would end at
  // the first NUL. A size of 0 makes mdat run to the end of the file and swallow the moov after
  // it.
  return {
      {"creation-date item", movie_with_item("2023-05-06T07:08:09+0800"), "2023-05-06 07:08:09 media"},
      {"item value with trailing NULs", movie_with_item(std::string("2023-05-06T07:08:09+0800\0\0", 26)),
       "2023-05-06 07:08:09 media"},
      {"third key, items chosen by position",
       ftyp("qt  ") +
           box("moov", quicktime_meta({"com.apple.quicktime.make", "com.apple.quicktime.model", kCreationDateKey},
                                      {"Apple", "iPhone", "2023-05-06T07:08:09+0800"}, false, {9, 9, 9})),
       "2023-05-06 07:08:09 media"},
      {"meta with version and flags",
       ftyp("isom") + box("moov", quicktime_meta({kCreationDateKey}, {"2023-05-06T07:08:09+0800"}, true)),
       "2023-05-06 07:08:09 media"},
      {"entry count only an upper bound", ftyp("isom") + box("moov", meta_count_too_big), "2023-05-06 07:08:09 media"},
      {"item's data box too small", ftyp("isom") + box("moov", mvhd(0, kNewYear2024) + meta_data_short),
       "2024-01-01 08:00:00 mvhd", "2024-01-01 08:00:00 mvhd"},
      {"zone Z falls back to the header", movie_with_item("2023-05-06T07:08:09Z"), "2024-01-01 08:00:00 mvhd"},
      {"impossible date falls back to the header", movie_with_item("2023-13-06T07:08:09+0800"),
       "2024-01-01 08:00:00 mvhd"},
      {"empty value falls back", movie_with_item(std::string(4, '\0')), "2024-01-01 08:00:00 mvhd"},
      {"key elsewhere than moov/meta is not looked at",
       ftyp("isom") + box("moov", mvhd(0, kNewYear2024) +
                                      box("udta", quicktime_meta({kCreationDateKey}, {"2023-05-06T07:08:09+0800"}))),
       "2024-01-01 08:00:00 mvhd"},
      {"header only", ftyp("isom") + moov_header, "2024-01-01 08:00:00 mvhd"},
      {"header version 1", ftyp("isom") + box("moov", mvhd(1, kNewYear2024)), "2024-01-01 08:00:00 mvhd"},
      {"header version 2 is unknown", ftyp("isom") + box("moov", mvhd(2, kNewYear2024)), "nothing", "nothing"},
      {"header time 0", ftyp("isom") + box("moov", mvhd(0, 0)), "nothing", "nothing"},
      {"header time before 1970", ftyp("isom") + box("moov", mvhd(0, 2082844799)), "nothing", "nothing"},
      {"header time at 1970", ftyp("isom") + box("moov", mvhd(0, 2082844800)), "1970-01-01 08:00:00 mvhd",
       "1970-01-01 08:00:00 mvhd"},
      {"header time beyond year 9999", ftyp("isom") + box("moov", mvhd(1, 0xFFFFFFFFFFFFFFF0ull)), "nothing",
       "nothing"},
      {"3gp5 brand", ftyp("3gp5", {"isom"}) + moov_header, "2024-01-01 08:00:00 mvhd", "2024-01-01 00:00:00 3gp"},
      {"3gp7 brand", ftyp("3gp7") + moov_header, "2024-01-01 08:00:00 mvhd", "2024-01-01 00:00:00 3gp"},
      {"3gp9 is no 3GP brand", ftyp("3gp9") + moov_header, "2024-01-01 08:00:00 mvhd"},
      {"3g2a is no 3GP brand", ftyp("3g2a") + moov_header, "2024-01-01 08:00:00 mvhd"},
      {"3gp only as compatible brand", ftyp("isom", {"3gp5"}) + moov_header, "2024-01-01 08:00:00 mvhd"},
      {"3gp5 item still wins", ftyp("3gp5") + box("moov", quicktime_meta({kCreationDateKey}, {"2023-05-06T07:08:09"})),
       "2023-05-06 07:08:09 media"},
      {"moov after mdat", ftyp("isom") + box("mdat", std::string(5000, '\0')) + moov_header,
       "2024-01-01 08:00:00 mvhd"},
      {"header at the top level", ftyp("isom") + mvhd(0, kNewYear2024), "2024-01-01 08:00:00 mvhd"},
      {"moov child too small is passed over", ftyp("isom") + box("moov", be32(0) + "free" + mvhd(0, kNewYear2024)),
       "2024-01-01 08:00:00 mvhd"},
      {"only the first moov counts", ftyp("isom") + box("moov", box("trak", "")) + moov_header, "nothing", "nothing"},
      {"box running to the end before moov", ftyp("isom") + be32(0) + "mdat" + moov_header, "nothing", "nothing"},
      {"no moov", ftyp("isom") + box("mdat", std::string(100, '\0')), "nothing", "nothing"},
      {"not a box structure", "hello world, this is plain text", "nothing", "nothing"},
      {"empty", "", "nothing", "nothing"},
  };
}

TEST(MovieCaptureTime, ItemsHeadersAndBrands) {
  TempDir dir;
  ScopedZone zone("Asia/Shanghai");
  for (const auto& c : movie_cases()) {
    SCOPED_TRACE(c.name);
    // The same path is overwritten for each case, so both reads must come before the next write.
    write_file(dir / "clip.mp4", c.bytes);
    EXPECT_EQ(text_of(movie_capture_time(dir / "clip.mp4", true)), c.expected_shanghai);
    const std::string local_3gp = c.expected_local_3gp == "same" ? c.expected_shanghai : c.expected_local_3gp;
    EXPECT_EQ(text_of(movie_capture_time(dir / "clip.mp4", false)), local_3gp);
  }
}

TEST(MovieCaptureTime, HeaderTimeFollowsTheZone) {
  TempDir dir;
  write_file(dir / "clip.mov", ftyp("qt  ") + box("moov", mvhd(0, kNewYear2024)));
  // One stored number gives three texts: New York is five hours behind UTC in January, which moves
  // midnight back to 19:00 on the last day of 2023.
  const std::vector<std::pair<std::string, std::string>> zones = {
      {"UTC", "2024-01-01 00:00:00 mvhd"},
      {"Asia/Shanghai", "2024-01-01 08:00:00 mvhd"},
      {"America/New_York", "2023-12-31 19:00:00 mvhd"},
  };
  for (const auto& [name, expected] : zones) {
    ScopedZone zone(name);
    EXPECT_EQ(text_of(movie_capture_time(dir / "clip.mov", true)), expected) << name;
  }
}

TEST(MovieCaptureTime, OnlyMovieExtensionsAreRead) {
  TempDir dir;
  ScopedZone zone("UTC");
  const std::string bytes = movie_with_item("2023-05-06T07:08:09+0800");
  // The bytes are the same under each name, so a false here comes from the name alone. "mp4" has
  // no dot and ".mp4" just a leading one, so neither has an extension.
  const std::vector<std::pair<std::string, bool>> names = {
      {"a.mp4", true},  {"a.MOV", true},   {"a.m4v", true}, {"a.3GP", true}, {"a.jpg", false},
      {"a.3g2", false}, {"a.heic", false}, {"mp4", false},  {".mp4", false}, {"a.mp4.txt", false},
  };
  for (const auto& [name, read] : names) {
    write_file(dir / name, bytes);
    EXPECT_EQ(movie_capture_time(dir / name, true).has_value(), read) << name;
  }
  // A file that can't be opened gives an empty result, not an exception.
  EXPECT_FALSE(movie_capture_time(dir / "missing.mp4", true).has_value());
}

TEST(QuickTimeCreationDate, OnlyForMovFiles) {
  TempDir dir;
  ScopedZone zone("UTC");
  const std::string bytes = movie_with_item("2023-05-06T07:08:09+0800");
  for (const char* name : {"a.mov", "b.MOV", "c.mp4", "d.m4v"}) write_file(dir / name, bytes);
  EXPECT_EQ(quicktime_creation_date(dir / "a.mov").value_or("nothing"), "2023-05-05 23:08:09");
  EXPECT_EQ(quicktime_creation_date(dir / "b.MOV").value_or("nothing"), "2023-05-05 23:08:09");
  EXPECT_EQ(quicktime_creation_date(dir / "c.mp4").value_or("nothing"), "nothing");
  EXPECT_EQ(quicktime_creation_date(dir / "d.m4v").value_or("nothing"), "nothing");
  // This file has a header time but no item. The QuickTime reader has no fallback to the header,
  // so it gives nothing where movie_capture_time would give a time.
  write_file(dir / "e.mov", ftyp("qt  ") + box("moov", mvhd(0, kNewYear2024)));
  EXPECT_EQ(quicktime_creation_date(dir / "e.mov").value_or("nothing"), "nothing");
}

// A sparse file: ftyp, an mdat of 5 GiB with a 64-bit size, then moov.
TEST(MovieCaptureTime, LargeMediaDataWithA64BitSizeIsSkipped) {
  TempDir dir;
  ScopedZone zone("UTC");
  const fs::path file = dir / "long.mov";
  const std::uint64_t mdat_size = 5ull * 1024 * 1024 * 1024;
  // A 32-bit size of 1 announces that the real size follows the type as 64 bits, which 5 GiB
  // needs. The mdat header is therefore 16 bytes long: 4 for the marker, 4 for the type and 8 for
  // the size.
  const std::string head = ftyp("qt  ") + be32(1) + "mdat" + be64(mdat_size);
  const std::string moov =
      box("moov", mvhd(0, kNewYear2024) + quicktime_meta({kCreationDateKey}, {"2023-05-06T07:08:09"}));
  write_file(file, head);
  // mdat_size includes its own 16-byte header, which head already contains, hence the subtraction.
  // The file now ends exactly where mdat ends, and the gap takes up little disk space where sparse
  // files are supported.
  fs::resize_file(file, head.size() - 16 + mdat_size);
  {
    // Appending puts moov right behind mdat. Opening the file with truncation would throw away the
    // length just set.
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, moov.data(), moov.size()), static_cast<ssize_t>(moov.size()));
    ::close(fd);
  }
  // Makes sure that moov starts beyond the reach of a 32-bit offset; otherwise the test would
  // prove nothing about large files.
  ASSERT_GT(fs::file_size(file), 0x100000000ull);

  auto source = FileSource::open(file);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(text_of(movie::capture_time(*source, true)), "2023-05-06 07:08:09 media");
  // This is the stored number itself, before conversion to local time, and it is found even though
  // the item won above.
  EXPECT_EQ(movie::header_creation_time(*source), kNewYear2024);
  // Checked after both parses of the same source. Eight buffers are far less than 5 GiB, so this
  // holds only if the reader jumps over mdat and does not read through it.
  EXPECT_LE(source->bytes_fetched(), 8 * FileSource::kBufferSize);
  EXPECT_EQ(quicktime_creation_date(file).value_or("nothing"), "2023-05-06 07:08:09");
}

// A meta box above the in-memory limit is not read, though its item would
// be found at its start; the header time stands.
TEST(MovieCaptureTime, MetaBoxAboveTheLimitIsNotRead) {
  TempDir dir;
  ScopedZone zone("UTC");
  const std::string header = mvhd(0, kNewYear2024);
  // Drops the 8-byte header of the finished meta box, so that the children can be placed behind a
  // header with a different size.
  const std::string children = quicktime_meta({kCreationDateKey}, {"2023-05-06T07:08:09"}).substr(8);
  // The small payload shows that the padded layout is readable at all; the second is one byte
  // above the limit, so the limit alone explains the different result.
  for (const std::uint64_t meta_payload : {std::uint64_t{1024}, movie::kMaxMetaBytes + 1}) {
    const fs::path file = dir / ("meta-" + std::to_string(meta_payload) + ".mov");
    // Adds up moov's own header, the movie header box, the header of meta and its payload. It has
    // to agree with the bytes written below, or meta would not fit inside moov.
    const std::uint64_t moov_size = 8 + header.size() + 8 + meta_payload;
    write_file(file, ftyp("qt  ") + be32(static_cast<std::uint32_t>(moov_size)) + "moov" + header +
                         be32(static_cast<std::uint32_t>(8 + meta_payload)) + "meta" + children);
    // Extends the file with zeros until the payload has its declared length, so that meta is
    // turned down for its size and not for running past the end of the file.
    fs::resize_file(file, fs::file_size(file) - children.size() + meta_payload);
    EXPECT_EQ(text_of(movie_capture_time(file, true)),
              meta_payload > movie::kMaxMetaBytes ? "2024-01-01 00:00:00 mvhd" : "2023-05-06 07:08:09 media");
  }
}

}  // namespace
}  // namespace tidelark::test
