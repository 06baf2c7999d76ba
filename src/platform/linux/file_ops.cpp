#include "platform/file_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/batch_files.hpp"
#include "platform/fault_injection.hpp"
#include "platform/os_error.hpp"

namespace tidelark::platform {
namespace {

namespace fs = std::filesystem;

FileResult failure(int error_number) { return std::unexpected(os_error_text(error_number)); }

// Runs a system call unless a test has armed a failure for it.
template <class SystemCall>
int call_checked(fault::Call call, SystemCall system_call) {
  if (int injected = fault::take(call)) {
    errno = injected;
    return -1;
  }
  return system_call();
}

int renameat2_noreplace(const fs::path& from, const fs::path& to) {
  return call_checked(fault::Call::Rename,
                      [&] { return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE); });
}

int make_one_directory(const fs::path& dir) {
  return call_checked(fault::Call::Mkdir, [&] { return ::mkdir(dir.c_str(), 0777); });
}

bool is_directory_no_follow(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Drops a reservation this call made, only while it is still empty.
void drop_own_reservation(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) ::unlink(path.c_str());
}

bool refuses_links(int error_number) {
  return error_number == EPERM || error_number == EOPNOTSUPP || error_number == ENOSYS || error_number == EMLINK ||
         error_number == EXDEV || error_number == EACCES;
}

// The last way: take the name with an exclusive create (a folder for a
// folder), then rename over that empty reservation, which the rename may
// replace. Nobody else has the name in between, so nothing of theirs goes.
int move_over_reservation(const fs::path& from, const fs::path& to, bool folder, const ReservationNotice& reserving) {
  if (reserving) {
    if (auto noted = reserving(to); !noted) return EIO;
  }
  struct stat before{};
  const bool known = ::lstat(from.c_str(), &before) == 0;
  if (folder) {
    if (call_checked(fault::Call::Reserve, [&] { return ::mkdir(to.c_str(), 0700); }) != 0) return errno;
  } else {
    int fd = call_checked(fault::Call::Reserve, [&] {
      return ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    });
    if (fd < 0) return errno;
    ::close(fd);
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    int error_number = errno;
    if (folder) {
      ::rmdir(to.c_str());
    } else {
      drop_own_reservation(to);
    }
    return error_number;
  }
  // Some file systems (fusefat) store the reservation's time, or the
  // rename's, for the file, while the cache still shows the old one until
  // the card is put back: a rename must leave a photo's time as it was.
  if (known && !folder) {
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  return 0;
}

// Folders whose file system refused both the flag and hard links: the next
// move there goes straight to the reservation (one round trip less on FUSE).
class RefusingFolders {
 public:
  bool contains(const fs::path& folder) {
    std::lock_guard lock(mutex_);
    return folders_.contains(folder.native());
  }
  void add(const fs::path& folder) {
    if (fault::armed()) return;  // a refusal a test made up says nothing of the file system
    std::lock_guard lock(mutex_);
    if (folders_.size() > 256) folders_.clear();
    folders_.insert(folder.native());
  }

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> folders_;
};

RefusingFolders g_refusing;

// One no-replace move; 0 or an errno value.
int move_once(const fs::path& from, const fs::path& to, const ReservationNotice& reserving = {}) {
  if (!fault::armed() && g_refusing.contains(to.parent_path())) {
    return move_over_reservation(from, to, is_directory_no_follow(from), reserving);
  }
  if (renameat2_noreplace(from, to) == 0) return 0;
  int error_number = errno;
  // Some file systems (FUSE, network, exFAT, FAT) refuse the flag. A hard
  // link refuses an existing target just as well; folders cannot take it.
  if (error_number != EINVAL && error_number != ENOSYS) return error_number;
  const bool folder = is_directory_no_follow(from);
  if (!folder) {
    if (call_checked(fault::Call::Link, [&] { return ::link(from.c_str(), to.c_str()); }) == 0) {
      if (call_checked(fault::Call::Unlink, [&] { return ::unlink(from.c_str()); }) != 0) {
        error_number = errno;
        // Both names are the same file: dropping the new one loses nothing.
        ::unlink(to.c_str());
        return error_number;
      }
      return 0;
    }
    error_number = errno;
    if (!refuses_links(error_number)) return error_number;
    g_refusing.add(to.parent_path());
  }
  return move_over_reservation(from, to, folder, reserving);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder holds an entry spelled exactly `name`.
bool lists_exact_name(const fs::path& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return true;  // cannot tell: assume a separate entry and refuse
  bool found = false;
  while (const dirent* e = ::readdir(d)) {
    if (name == e->d_name) {
      found = true;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// The target exists. It may still be the source under another spelling of
// its name (case-insensitive file systems), which is a rename we must allow.
FileResult rename_onto_existing(const fs::path& from, const fs::path& to, const ReservationNotice& reserving) {
  struct stat a{};
  struct stat b{};
  if (::lstat(from.c_str(), &a) != 0 || ::lstat(to.c_str(), &b) != 0) return failure(EEXIST);
  if (!same_file(a, b)) {
    // FUSE gives each spelling of a name its own inode number: there the
    // identity by content decides, and the folder's listing below still
    // tells two files apart.
    auto first = file_identity(from);
    auto second = file_identity(to);
    if (!first || !second || first->content == 0 || !platform::same_file(*first, *second)) return failure(EEXIST);
  }
  if (from == to) return {};
  struct stat from_dir{};
  struct stat to_dir{};
  fs::path from_parent = from.parent_path().empty() ? fs::path(".") : from.parent_path();
  fs::path to_parent = to.parent_path().empty() ? fs::path(".") : to.parent_path();
  if (::stat(from_parent.c_str(), &from_dir) != 0 || ::stat(to_parent.c_str(), &to_dir) != 0 ||
      !same_file(from_dir, to_dir)) {
    return failure(EEXIST);  // hard links in two folders
  }
  std::string from_name = from.filename().string();
  std::string to_name = to.filename().string();
  if (from_name == to_name) return {};  // one entry, reached through two spellings of its folder
  if (lists_exact_name(to_parent, to_name)) return failure(EEXIST);  // two hard links side by side
  // One entry, two spellings: step aside to a free name, then take the new spelling.
  fs::path aside = to_parent / (from_name + ".tmp_case_" + std::to_string(::getpid()));
  if (int e = move_once(from, aside, reserving)) return failure(e);
  if (int e = move_once(aside, to, reserving)) {
    move_once(aside, from);
    return failure(e);
  }
  return {};
}

}  // namespace

FileResult rename_no_replace(const fs::path& from, const fs::path& to, const ReservationNotice& reserving) {
  int error_number = move_once(from, to, reserving);
  if (error_number == 0) return {};
  if (error_number == EEXIST) return rename_onto_existing(from, to, reserving);
  return failure(error_number);
}

FileResult make_directories(const fs::path& dir) {
  if (dir.empty()) return {};
  if (make_one_directory(dir) == 0) return {};
  int error_number = errno;
  if (error_number == ENOENT) {
    fs::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir) {
      if (auto made = platform::make_directories(parent); !made) return made;
      if (make_one_directory(dir) == 0) return {};
      error_number = errno;
    }
  }
  struct stat st{};
  if (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  return failure(error_number);
}

bool entry_exists(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

bool target_exists(const fs::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

std::expected<PathKind, std::string> path_kind(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return PathKind::Nothing;
    return std::unexpected(os_error_text(errno));
  }
  if (S_ISDIR(st.st_mode)) return PathKind::Folder;
  return S_ISREG(st.st_mode) ? PathKind::File : PathKind::Other;
}

}  // namespace tidelark::platform
