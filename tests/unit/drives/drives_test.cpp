// Batches on the file systems of cards, sticks and phones: real exFAT, FAT
// and NTFS images on loop devices, mounted through FUSE (exfat-fuse, fusefat,
// ntfs-3g). These refuse the no-replace rename flag, FAT and exFAT refuse
// hard links, and FUSE makes inode numbers up anew after a remount, so
// renames, undo and recovery must work without any of that. Skipped, with
// the reason, where FUSE, loop devices or the tools are missing.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "core/archiver.hpp"
#include "core/batch.hpp"
#include "core/file_mover.hpp"
#include "core/journal.hpp"
#include "core/renamer.hpp"
#include "platform/file_ops.hpp"
#include "platform/paths.hpp"
#include "support/test_support.hpp"

namespace tidelark {
namespace {

namespace fs = std::filesystem;
using test::run_process;
using test::TempDir;
using Hashes = std::map<std::string, std::string>;  // relative path -> sha256

struct Kind {
  std::string name;
  std::vector<std::string> make;   // the image path is appended
  std::vector<std::string> mount;  // device and folder are appended
};

void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

const Kind kKinds[] = {
    {"exfat", {"mkfs.exfat"}, {"mount.exfat-fuse"}},
    {"fat", {"mkfs.vfat", "-F", "32"}, {"fusefat", "-o", "rw+"}},
    {"ntfs", {"mkntfs", "-q", "-F", "-f"}, {"ntfs-3g"}},
};

bool have_tool(const std::string& name) {
  return run_process({"sh", "-c", "command -v " + name}, {}, 10).exit_code == 0;
}

// One image on a loop device, mounted through FUSE for the test's length.
class Card {
 public:
  explicit Card(const Kind& kind) : kind_(kind) {
    if (!fs::exists("/dev/fuse")) {
      why_not_ = "no /dev/fuse";
      return;
    }
    if (::geteuid() != 0) {
      why_not_ = "loop devices need root";
      return;
    }
    for (const auto& tool : {kind.make.front(), kind.mount.front(), std::string("losetup")}) {
      if (!have_tool(tool)) {
        why_not_ = tool + " is not installed";
        return;
      }
    }
    image_ = dir_ / "card.img";
    fs::create_directory(dir_ / "mnt");
    if (run_process({"truncate", "-s", "64M", image_.string()}).exit_code != 0) {
      why_not_ = "cannot make the image";
      return;
    }
    auto make = kind.make;
    make.push_back(image_.string());
    if (auto made = run_process(make); made.exit_code != 0) {
      why_not_ = kind.make.front() + " failed: " + made.err;
      return;
    }
    auto loop = run_process({"losetup", "-f", "--show", image_.string()});
    if (loop.exit_code != 0) {
      why_not_ = "no free loop device: " + loop.err;
      return;
    }
    device_ = loop.out.substr(0, loop.out.find('\n'));
    if (!mount()) why_not_ = kind.mount.front() + " could not mount " + device_;
  }
  ~Card() {
    if (mounted_) unmount();
    if (!device_.empty()) run_process({"losetup", "-d", device_});
  }
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;

  const std::string& why_not() const { return why_not_; }
  fs::path root() const { return dir_ / "mnt"; }
  fs::path operator/(const fs::path& child) const { return root() / child; }

  bool mount() {
    auto argv = kind_.mount;
    argv.push_back(device_);
    argv.push_back(root().string());
    if (run_process(argv).exit_code != 0) return false;
    // The daemon answers once it is up; a file system of its own is the sign.
    for (int i = 0; i < 100; ++i) {
      if (run_process({"mountpoint", "-q", root().string()}).exit_code == 0) {
        mounted_ = true;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void unmount() {
    for (int i = 0; i < 100 && run_process({"umount", root().string()}).exit_code != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    mounted_ = false;
    // The daemon may still be writing back; the device is free once it is gone.
    for (int i = 0; i < 100; ++i) {
      if (run_process({"sh", "-c", "! fuser -s " + device_}).exit_code == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Taken out and put back. FUSE numbers files in the order they are first
  // looked up; looking them up backwards makes sure the numbers change.
  bool reinsert() {
    unmount();
    if (!mount()) return false;
    std::vector<fs::path> all;
    for (const auto& e : fs::recursive_directory_iterator(root())) all.push_back(e.path());
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      std::error_code ec;
      static_cast<void>(fs::symlink_status(*it, ec));
    }
    return true;
  }

 private:
  Kind kind_;
  TempDir dir_;
  fs::path image_;
  std::string device_;
  bool mounted_ = false;
  std::string why_not_;
};

// sha256 of every regular file under `root`, by relative path.
Hashes hashes(const fs::path& root) {
  Hashes out;
  std::vector<std::string> argv{"sha256sum", "--"};
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    names.push_back(fs::relative(e.path(), root).string());
    argv.push_back(e.path().string());
  }
  if (names.empty()) return out;
  auto summed = run_process(argv);
  // One line per file, in the order given: 64 hex digits, two spaces, the path.
  std::istringstream lines(summed.out);
  std::string line;
  for (const auto& name : names) {
    std::getline(lines, line);
    out[name] = line.substr(0, 64);
  }
  return out;
}

Hashes renamed(const Hashes& before, const std::map<std::string, std::string>& names) {
  Hashes out;
  for (const auto& [path, sum] : before) {
    auto it = names.find(path);
    out[it == names.end() ? path : it->second] = sum;
  }
  return out;
}

std::string random_bytes(std::mt19937& rng, std::size_t size) {
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(rng());
  return out;
}

core::RenameMove move_of(const fs::path& folder, const std::string& from, const std::string& to) {
  return {(folder / from).string(), (folder / to).string(), fs::path(to).filename().string()};
}

std::string newest_batch() { return core::list_batches().front().id; }

// A mounted card with four photos in DCIM: bigger than the hashed ends and
// smaller, so both ways of hashing run.
class Drives : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    card_ = std::make_unique<Card>(GetParam());
    if (!card_->why_not().empty()) GTEST_SKIP() << GetParam().name << ": " << card_->why_not();
    dcim_ = *card_ / "DCIM";
    fs::create_directories(dcim_);
    std::mt19937 rng(7);
    const std::size_t sizes[] = {std::size_t{300} << 10, 5, std::size_t{100} << 10, (std::size_t{64} << 10) + 1};
    for (int k = 1; k <= 4; ++k)
      test::write_file(dcim_ / ("IMG_000" + std::to_string(k) + ".JPG"), random_bytes(rng, sizes[k - 1]));
    // Taken long ago, on an even second (FAT keeps 2 s steps). Set once the
    // writes are through: exfat-fuse stamps a written file as it closes it,
    // after the close has returned.
    ASSERT_TRUE(card_->reinsert());
    // Both times given: exfat-fuse takes an omitted access time for "now" on both.
    for (const auto& e : fs::directory_iterator(dcim_))
      ASSERT_EQ(run_process({"touch", "-d", "@1577934244", e.path().string()}).exit_code, 0);
    before_ = hashes(card_->root());
  }

  // Every photo still has the time it was taken.
  void expect_times_kept() const {
    for (const auto& e : fs::recursive_directory_iterator(card_->root())) {
      if (e.is_regular_file()) {
        const auto seen = std::chrono::file_clock::to_sys(fs::last_write_time(e.path()));
        EXPECT_EQ(seen, taken_) << e.path();
      }
    }
  }

  const std::chrono::sys_seconds taken_{std::chrono::seconds(1577934244)};

  test::IsolatedHome home_;
  std::unique_ptr<Card> card_;
  fs::path dcim_;
  Hashes before_;
};

TEST_P(Drives, RenameSwapArchiveMoveAndUndoAfterTheCardIsPutBack) {
  Card& card = *card_;
  const fs::path& dcim = dcim_;
  const Hashes& before = before_;
  ASSERT_EQ(before.size(), 4U);

  // A swap, and two names from the capture time.
  ASSERT_TRUE(core::execute_renames({move_of(dcim, "IMG_0001.JPG", "IMG_0002.JPG"),
                                     move_of(dcim, "IMG_0002.JPG", "IMG_0001.JPG"),
                                     move_of(dcim, "IMG_0003.JPG", "2024-01-02 030405.JPG"),
                                     move_of(dcim, "IMG_0004.JPG", "2024-02-03 040506.JPG")}));
  const Hashes after_rename = renamed(before, {{"DCIM/IMG_0001.JPG", "DCIM/IMG_0002.JPG"},
                                               {"DCIM/IMG_0002.JPG", "DCIM/IMG_0001.JPG"},
                                               {"DCIM/IMG_0003.JPG", "DCIM/2024-01-02 030405.JPG"},
                                               {"DCIM/IMG_0004.JPG", "DCIM/2024-02-03 040506.JPG"}});
  EXPECT_EQ(hashes(card.root()), after_rename);
  // Renamed over a reservation, whose times some file systems hand on.
  expect_times_kept();
  const std::string rename_id = newest_batch();

  // Dated folders from the new names.
  auto plan = core::plan_archive(dcim.string(), core::ArchiveMode::ByYearMonth);
  ASSERT_EQ(plan.size(), 2U);
  ASSERT_TRUE(core::execute_archive(plan));
  const Hashes after_archive =
      renamed(after_rename, {{"DCIM/2024-01-02 030405.JPG", "DCIM/202401/2024-01-02 030405.JPG"},
                             {"DCIM/2024-02-03 040506.JPG", "DCIM/202402/2024-02-03 040506.JPG"}});
  EXPECT_EQ(hashes(card.root()), after_archive);
  const std::string archive_id = newest_batch();

  // To another drive: copied, checked, and removed from the card.
  TempDir disk;
  auto moved = core::move_files({(dcim / "IMG_0001.JPG").string(), (dcim / "IMG_0002.JPG").string()},
                                (disk / "photos").string());
  ASSERT_TRUE(moved) << moved.error();
  Hashes on_card = after_archive;
  on_card.erase("DCIM/IMG_0001.JPG");
  on_card.erase("DCIM/IMG_0002.JPG");
  EXPECT_EQ(hashes(card.root()), on_card);
  EXPECT_EQ(hashes(disk.path()), (Hashes{{"photos/IMG_0001.JPG", after_archive.at("DCIM/IMG_0001.JPG")},
                                         {"photos/IMG_0002.JPG", after_archive.at("DCIM/IMG_0002.JPG")}}));
  const std::string move_id = newest_batch();

  // Out and back in: every batch is still known by its files.
  ASSERT_TRUE(card.reinsert());
  for (const auto& id : {move_id, archive_id, rename_id}) {
    SCOPED_TRACE(id);
    auto undone = core::undo_batch(id);
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_TRUE(undone->skipped.empty()) << undone->skipped.front().path << ": " << undone->skipped.front().reason;
    if (id != archive_id) {
      ASSERT_TRUE(card.reinsert());
    }
  }
  // Folders the archive made stay; every file is back, once, with its bytes,
  // and no temporary name or empty reservation is left.
  EXPECT_EQ(hashes(card.root()), before);
  EXPECT_TRUE(hashes(disk.path()).empty());
  expect_times_kept();
}

// A change of letter case only. FAT and exFAT match names regardless of
// case, and FUSE gives the two spellings two inode numbers.
TEST_P(Drives, ACaseOnlyRenameAndItsUndo) {
  ASSERT_TRUE(core::execute_renames({move_of(dcim_, "IMG_0001.JPG", "img_0001.jpg")}));
  EXPECT_EQ(hashes(card_->root()), renamed(before_, {{"DCIM/IMG_0001.JPG", "DCIM/img_0001.jpg"}}));
  ASSERT_TRUE(card_->reinsert());
  auto undone = core::undo_batch(newest_batch());
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_EQ(undone->undone, 1U);
  EXPECT_EQ(hashes(card_->root()), before_);
}

// Trashed on the card (its own trash folder), taken out, put back, undone:
// the trashed files are found by their bytes, and on FAT the move into the
// trash has stamped them with a new time.
TEST_P(Drives, TrashAndUndoAfterTheCardIsPutBack) {
  auto trashed = core::delete_files({(dcim_ / "IMG_0001.JPG").string(), (dcim_ / "IMG_0002.JPG").string()});
  // GLib keeps the mounts it saw at its first trash in a process, so a card
  // mounted after that cannot be trashed on until the program starts again.
  if (!trashed) GTEST_SKIP() << GetParam().name << ": the trash refused the card: " << trashed.error();
  EXPECT_EQ(*trashed, 2U);
  ASSERT_FALSE(fs::exists(dcim_ / "IMG_0001.JPG"));
  ASSERT_TRUE(card_->reinsert());
  auto undone = core::undo_batch(newest_batch());
  ASSERT_TRUE(undone) << undone.error();
  EXPECT_TRUE(undone->skipped.empty()) << undone->skipped.front().path << ": " << undone->skipped.front().reason;
  Hashes photos;
  for (const auto& [path, sum] : hashes(card_->root())) {
    if (path.starts_with("DCIM/")) photos[path] = sum;
  }
  EXPECT_EQ(photos, before_);
}

// A batch killed half way through, then the card taken out before the next
// start: the batch waits, untouched, and is settled once the card is back.
TEST_P(Drives, AKilledBatchWaitsForTheCardAndIsSettledWhenItIsBack) {
  Card& card = *card_;
  const fs::path& dcim = dcim_;
  const Hashes& before = before_;
  auto plan = core::plan_or_error(core::BatchKind::Rename,
                                  {{(dcim / "IMG_0001.JPG").string(), (dcim / "IMG_0002.JPG").string(), std::nullopt},
                                   {(dcim / "IMG_0002.JPG").string(), (dcim / "IMG_0001.JPG").string(), std::nullopt},
                                   {(dcim / "IMG_0003.JPG").string(), (dcim / "A.JPG").string(), std::nullopt}},
                                  false);
  ASSERT_TRUE(plan) << plan.error();
  // The journal as the killed batch left it, with both swapped files under
  // their temporary names and a name reserved that the rename never took.
  core::journal::Record record{core::journal::new_id(), "2024-01-02 03:04:05", *plan};
  std::string text = core::journal::encode(record) + core::journal::encode_reservation(2, plan->steps[2].target);
  const fs::path dir = platform::journal_dir();
  fs::create_directories(dir);
  test::write_file(core::journal::file_for(dir, record.id), text);
  for (std::size_t s : {0U, 1U})
    ASSERT_TRUE(platform::rename_no_replace(plan->steps[s].source, plan->steps[s].temporary));
  test::write_file(plan->steps[2].target, "");

  card.unmount();
  auto away = core::recover_batches();
  ASSERT_FALSE(away.left.empty());
  auto listed = core::list_batches();
  ASSERT_FALSE(listed.empty());
  EXPECT_EQ(listed.front().state, "open");
  EXPECT_EQ(listed.front().waiting, "文件夹不在: " + dcim.string());
  EXPECT_TRUE(fs::is_empty(card.root()));  // nothing made where the card was

  ASSERT_TRUE(card.mount());
  auto back = core::recover_batches();
  EXPECT_EQ(back.recovered, 3U);
  EXPECT_TRUE(back.left.empty()) << back.left.front().path << ": " << back.left.front().reason;
  EXPECT_EQ(hashes(card.root()), renamed(before, {{"DCIM/IMG_0001.JPG", "DCIM/IMG_0002.JPG"},
                                                  {"DCIM/IMG_0002.JPG", "DCIM/IMG_0001.JPG"},
                                                  {"DCIM/IMG_0003.JPG", "DCIM/A.JPG"}}));
  EXPECT_EQ(core::list_batches().front().state, "recovered");
}

INSTANTIATE_TEST_SUITE_P(FileSystems, Drives, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return info.param.name; });

}  // namespace
}  // namespace tidelark
