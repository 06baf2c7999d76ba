// Reading mount tables: which mount points count as drives.

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <algorithm>

#include "config/json_read.hpp"
#include "platform/linux/mountinfo.hpp"
#include "support/test_support.hpp"

namespace tidelark::platform::linux_mounts {
namespace {

using Json = json::Json;

// A desktop with a disk, USB stick, network shares, snaps and container layers.
constexpr std::string_view kDesktop =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw,errors=remount-ro\n"
    "23 22 0:5 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
    "24 22 0:20 / /sys rw,nosuid,nodev,noexec,relatime shared:2 - sysfs sysfs rw\n"
    "25 24 0:26 / /sys/fs/cgroup rw,nosuid shared:9 - cgroup2 cgroup2 rw,nsdelegate\n"
    "26 22 0:6 / /dev rw,nosuid,relatime shared:3 - devtmpfs udev rw,size=8000000k\n"
    "27 22 0:24 / /run rw,nosuid,nodev shared:5 - tmpfs tmpfs rw,mode=755\n"
    "28 22 8:1 / /boot/efi rw,relatime shared:30 - vfat /dev/sda1 rw,fmask=0077\n"
    "29 22 7:3 / /snap/core22/1122 ro,nodev,relatime shared:40 - squashfs /dev/loop3 ro\n"
    "30 22 0:50 / /media/nas rw,relatime shared:50 - nfs4 nas:/export rw,vers=4.2\n"
    "31 22 0:51 / /mnt/share\\040with\\040space rw shared:51 - cifs //srv/share rw\n"
    "32 27 8:17 / /run/media/ann/USB\\040STICK rw,nosuid shared:60 master:2 - vfat /dev/sdb1 rw\n"
    "33 22 0:60 / /var/lib/docker/overlay2/abc/merged rw shared:70 - overlay overlay rw,lowerdir=/l\n"
    "34 22 0:61 /@home /home rw,relatime shared:71 - btrfs /dev/mapper/vg-home rw,subvol=/@home\n"
    "35 27 0:70 / /run/user/1000/doc rw,nosuid shared:80 - fuse.portal portal rw,user_id=1000\n"
    "36 27 0:71 / /run/user/1000/gvfs rw,nosuid shared:81 - fuse.gvfsd-fuse gvfsd-fuse rw\n"
    "37 34 0:72 / /home/ann/remote rw shared:82 - fuse.sshfs ann@host:/ rw,user_id=1000\n"
    "38 22 8:2 /var/tmp /tmp rw - ext4 /dev/sda2 rw\n"
    "39 22 0:80 / /mnt/pool rw - zfs tank/data rw,xattr\n"
    "40 22 0:81 / /mnt/scratch rw - tmpfs tmpfs rw\n"
    "41 22 8:33 / /mnt/disk rw - ext4 /dev/sdc1 rw\n"
    "42 41 8:33 / /mnt/disk rw - ext4 /dev/sdc1 rw\n"
    "43 22 7:5 / /mnt/image rw - ext4 /dev/loop5 rw\n"
    "44 26 0:90 / /dev/shm rw - tmpfs tmpfs rw\n"
    "45 26 8:2 / /dev/sda-bind rw - ext4 /dev/sda2 rw\n"
    "46 22 0:91 / /proc/sys/fs/binfmt_misc rw - binfmt_misc binfmt_misc rw\n"
    "47 22 0:92 / /snapshots rw - ext4 /dev/sdd1 rw";  // no final newline

// Type, source and mount point all matter. The tmpfs on /mnt/scratch is dropped despite its place,
// while /dev/sda-bind is dropped despite being ext4 on a disk. /run/media stays although /run/user
// goes, and /snapshots stays although it begins with the letters of /snap.
TEST(MountInfo, KeepsDisksAndSharesOnly) {
  // /mnt/disk is mounted twice in the table but appears once here. The \040 escapes have become
  // spaces, and the root is absent.
  EXPECT_EQ(browsable_mount_points(kDesktop),
            (std::vector<std::string>{"/boot/efi", "/home", "/home/ann/remote", "/media/nas", "/mnt/disk", "/mnt/image",
                                      "/mnt/pool", "/mnt/share with space", "/run/media/ann/USB STICK", "/snapshots",
                                      "/tmp"}));
}

TEST(MountInfo, ReadsFieldsAroundOptionalTags) {
  auto entries = parse_mountinfo(kDesktop);
  // Parsing does not filter: all 26 lines come back, in table order, including the repeated
  // /mnt/disk and the last line without a newline. The ids run from 22 without gaps, so an entry's
  // index is its id minus 22.
  ASSERT_EQ(entries.size(), 26u);
  // Id 32 carries two optional tags, "shared:60 master:2". The type and source are found after the
  // lone "-", not at a fixed position.
  const auto& stick = entries[10];
  EXPECT_EQ(stick.mount_point, "/run/media/ann/USB STICK");
  EXPECT_EQ(stick.fs_type, "vfat");
  EXPECT_EQ(stick.source, "/dev/sdb1");
  const auto& home = entries[12];
  EXPECT_EQ(home.root, "/@home");
  EXPECT_EQ(home.fs_type, "btrfs");
  EXPECT_EQ(entries[16].root, "/var/tmp");  // a bind mount with no optional fields
  EXPECT_EQ(entries[16].mount_point, "/tmp");
}

TEST(MountInfo, DecodesEscapesAndSkipsMalformedLines) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> points;
  };
  // An escape is a backslash with three octal digits: \011 is a tab, \012 a newline, \134 a
  // backslash. "\04" is one digit short and 9 is not octal, so both stay as written. A malformed
  // line is skipped by itself, and the good lines around it still count.
  const Case cases[] = {
      {"empty table", "", {}},
      {"blank lines", "\n\n", {}},
      {"tab, newline and backslash escapes",
       "1 0 8:1 / /m/a\\011b\\012c\\134d rw - ext4 /dev/sda1 rw\n",
       {"/m/a\tb\nc\\d"}},
      {"an incomplete escape stays as it is", "1 0 8:1 / /m/x\\04 rw - ext4 /dev/sda1 rw\n", {"/m/x\\04"}},
      {"a backslash that is no escape", "1 0 8:1 / /m/\\9y rw - ext4 /dev/sda1 rw\n", {"/m/\\9y"}},
      {"escaped source", "1 0 8:1 / /m/e rw - ext4 /dev/disk/by-label/My\\040Disk rw\n", {"/m/e"}},
      {"non-UTF-8 bytes are kept for the caller", "1 0 8:1 / /m/\xFF rw - ext4 /dev/sda1 rw\n", {"/m/\xFF"}},
      {"no separator", "1 0 8:1 / /m/a rw shared:1 ext4 /dev/sda1 rw\n", {}},
      {"nothing after the separator", "1 0 8:1 / /m/a rw - ext4\n", {}},
      {"too few fields", "1 0 8:1 / /m/a\n", {}},
      {"a relative mount point", "1 0 8:1 / m/a rw - ext4 /dev/sda1 rw\n", {}},
      {"garbage between good lines",
       "1 0 8:1 / /m/a rw - ext4 /dev/sda1 rw\n%%%% garbage\n2 0 8:2 / /m/b rw - xfs /dev/sda2 rw\n",
       {"/m/a", "/m/b"}},
      {"the root is never repeated", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n", {}},
      {"byte order, case-sensitive",
       "1 0 8:1 / /mnt/b rw - ext4 /dev/a rw\n2 0 8:2 / /mnt/B rw - ext4 /dev/b rw\n"
       "3 0 8:3 / /mnt/a rw - ext4 /dev/c rw\n",
       {"/mnt/B", "/mnt/a", "/mnt/b"}},
  };
  // The texts go through the drive filter as well as the parser, so the good lines use disk types
  // and /dev sources that pass it.
  for (const auto& c : cases) EXPECT_EQ(browsable_mount_points(c.text), c.points) << c.what;
}

TEST(MountInfo, NetworkAndDevicelessTypesCount) {
  // The source used below, "server:/x", is no device path, so a true result here rests on the type
  // alone.
  const std::pair<const char*, bool> types[] = {
      {"nfs", true},          {"nfs4", true},    {"cifs", true},      {"smb3", true},
      {"fuse.sshfs", true},   {"9p", true},      {"virtiofs", true},  {"zfs", true},
      {"fuse.portal", false}, {"tmpfs", false},  {"overlay", false},  {"proc", false},
      {"cgroup2", false},     {"autofs", false}, {"squashfs", false}, {"fuse.gvfsd-fuse", false},
  };
  for (const auto& [type, counts] : types) {
    // The fields are filled by position: root, mount point, type, source.
    MountInfoEntry entry{"/", "/mnt/x", type, "server:/x"};
    EXPECT_EQ(is_browsable(entry), counts) << type;
  }
  // For ext4 the source decides: a path under /dev counts and the bare "devname" does not. A
  // squashfs image is refused even with a device behind it, and a mount point below /sys is
  // refused whatever its type and source.
  EXPECT_TRUE(is_browsable({"/", "/mnt/x", "ext4", "/dev/nvme0n1p3"}));
  EXPECT_FALSE(is_browsable({"/", "/mnt/x", "squashfs", "/dev/loop0"}));
  EXPECT_FALSE(is_browsable({"/", "/mnt/x", "ext4", "devname"}));
  EXPECT_FALSE(is_browsable({"/", "/sys/kernel/debug", "ext4", "/dev/sda1"}));
}

// The real table of this machine, through the command.
TEST(MountInfo, ListDrivesOnThisMachine) {
  test::IsolatedHome home;
  auto r = test::run_cli("list_drives", "{}");
  // Stops the test here, because without a successful run there may be nothing to parse.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto drives = Json::parse(r.out);
  ASSERT_TRUE(drives.is_array());
  ASSERT_GE(drives.size(), 1u);
  EXPECT_EQ(drives[0], (Json{{"name", "/"}, {"path", "/"}, {"is_dir", true}}));

  // Read by the test process itself, so the comparison relies on the CLI seeing the same mounts
  // and on nothing being unmounted in between.
  auto mount_points = parse_mountinfo(test::read_file("/proc/self/mountinfo"));
  std::vector<std::string> paths;
  // Starts at 1 because "/" is pinned to the front and checked above; the sorting and no-repeat
  // rules are tested on the rest.
  for (size_t i = 1; i < drives.size(); ++i) {
    const auto& d = drives[i];
    ASSERT_EQ(d.size(), 3u);
    std::string path = d["path"];
    EXPECT_EQ(d["name"], path);
    EXPECT_EQ(d["is_dir"], true);
    EXPECT_NE(path, "/");
    struct stat st{};
    // A mount point can also be a single file, as with a bind mount, so being in the table does
    // not make it a folder that can be browsed.
    EXPECT_TRUE(stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << path;
    EXPECT_TRUE(std::ranges::any_of(mount_points, [&](const auto& m) { return m.mount_point == path; })) << path;
    paths.push_back(path);
  }
  EXPECT_TRUE(std::ranges::is_sorted(paths));
  // adjacent_find sees only equal neighbours, which is enough to rule out duplicates because the
  // list is sorted.
  EXPECT_EQ(std::ranges::adjacent_find(paths), paths.end());
}

}  // namespace
}  // namespace tidelark::platform::linux_mounts
