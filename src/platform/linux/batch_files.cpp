/*
 * Gives files an identity that can be compared later, and copies, compares, locks, syncs and
 * removes them, reporting failed system calls as error text or as an empty optional.
 * file_identity() asks lasting_inodes() whether inode numbers can be relied on and adds a content
 * hash where they cannot; same_file() compares accordingly. copy_checked() chains the helpers:
 * copy, sync, read back, then sync the folder. Steps run through call_checked() or fault::take()
 * can be made to fail by an armed fault.
 */
#include "platform/batch_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/fault_injection.hpp"
#include "platform/linux/unique_fd.hpp"
#include "platform/os_error.hpp"

namespace tidelark::platform {
namespace {

namespace fs = std::filesystem;

FileResult failure(int error_number) { return std::unexpected(os_error_text(error_number)); }

// Runs a system call unless a test has armed a failure for it (before the
// call, or after it as a lost answer).
template <class SystemCall>
auto call_checked(fault::Call call, SystemCall system_call) -> decltype(system_call()) {
  bool after = false;
  if (int injected = fault::take(call, &after)) {
    if (after) static_cast<void>(system_call());
    // Set last, because the real call may have overwritten errno and callers read it right after
    // the -1.
    errno = injected;
    return -1;
  }
  return system_call();
}

// File systems whose inode numbers are made up when a file is looked up, so
// they change once a card is taken out and put back.
constexpr long kMsdosMagic = 0x4d44;
constexpr long kExfatMagic = 0x2011BAB0;
constexpr long kFuseMagic = 0x65735546;

// A failed statfs counts as not lasting: that costs a content hash but rests no identity on a
// doubtful inode.
bool lasting_inodes_uncached(const fs::path& folder) {
  struct statfs info{};
  if (::statfs(folder.empty() ? "." : folder.c_str(), &info) != 0) return false;
  const auto type = static_cast<long>(info.f_type);
  return type != kMsdosMagic && type != kExfatMagic && type != kFuseMagic;
}

// statfs is a round trip to the daemon on FUSE, so the answer is kept a
// little while per device; a device number handed to another drive later
// is asked again once the entry is old.
bool lasting_inodes(std::uint64_t device, const fs::path& folder) {
  using Clock = std::chrono::steady_clock;
  struct Known {
    bool lasting;
    Clock::time_point at;
  };
  static std::mutex mutex;
  static std::unordered_map<std::uint64_t, Known> known;
  const auto now = Clock::now();
  {
    // The lock is dropped before statfs, so a slow daemon does not hold up lookups by other
    // threads; two threads that miss together both ask, and the later answer stays.
    std::lock_guard lock(mutex);
    if (auto it = known.find(device); it != known.end() && now - it->second.at < std::chrono::seconds(5))
      return it->second.lasting;
  }
  const bool lasting = lasting_inodes_uncached(folder);
  std::lock_guard lock(mutex);
  if (known.size() > 64) known.clear();
  known[device] = {lasting, now};
  return lasting;
}

std::uint64_t fnv1a(std::uint64_t hash, const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 1099511628211ULL;
  }
  return hash;
}

constexpr std::size_t kHashedEnd = std::size_t{64} * 1024;

// The hash of a file's first and last 64 KiB (of a link, its text); never
// 0, so it tells which way the identity was taken.
std::optional<std::uint64_t> content_hash(const fs::path& path, const struct stat& st);

ssize_t read_full(int fd, char* buffer, std::size_t size);

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes all of `data`; 0 or an errno value.
int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Reads up to `size` bytes, stopping early only at the end of the file.
ssize_t read_full(int fd, char* buffer, std::size_t size) {
  std::size_t got = 0;
  // A read can come up short before the end of the file; compare_fds relies on a count below
  // `size` meaning the end.
  while (got < size) {
    ssize_t n = ::read(fd, buffer + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Compares two open files from their starts; `prefix_only` accepts `a`
// being shorter than `b`.
std::optional<bool> compare_fds(int a, int b, bool prefix_only) {
  constexpr std::size_t kChunk = 1 << 20;
  std::vector<char> left(kChunk);
  std::vector<char> right(kChunk);
  for (;;) {
    ssize_t n = read_full(a, left.data(), kChunk);
    ssize_t m = read_full(b, right.data(), kChunk);
    if (n < 0 || m < 0) return std::nullopt;
    // Applies only when `a` has ended first: with 3 bytes against 10, m becomes 3 and just those
    // are compared. With 10 against 3 the counts differ and the answer is false.
    if (prefix_only && n < m) m = n;
    if (n != m || std::memcmp(left.data(), right.data(), static_cast<std::size_t>(n)) != 0) return false;
    // Files of exactly 1 MiB take one more round, which reads 0 bytes from both and ends here.
    if (n < static_cast<ssize_t>(kChunk)) return true;
  }
}

// Nothing means the comparison could not be made, which callers must keep apart from false. A link
// at either final name makes its open fail.
std::optional<bool> compare_paths(const fs::path& a, const fs::path& b, bool prefix_only) {
  Fd left(open_retrying(a.c_str(), O_RDONLY | O_NOFOLLOW));
  Fd right(open_retrying(b.c_str(), O_RDONLY | O_NOFOLLOW));
  if (left.get() < 0 || right.get() < 0) return std::nullopt;
  return compare_fds(left.get(), right.get(), prefix_only);
}

// 0 or an errno value.
int copy_data(int from, int to) {
  for (;;) {
    // Null offsets make the kernel move both descriptors' own positions, which is what lets the
    // loop below carry on after a partial copy.
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n > 0) continue;
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    break;
  }
  // The kernel cannot copy between these two: do it by hand from where it stopped.
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (int e = write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(n)))) return e;
  }
}

}  // namespace

// Looks at the entry itself, not at what a link leads to. Where a hash is added, same_file() sees
// it as nonzero and goes by size, hash and time instead of device and inode.
std::optional<FileIdentity> file_identity(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  FileIdentity out{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  fs::path folder = path.parent_path();
  if (!lasting_inodes(out.device, folder.empty() ? fs::path(".") : folder)) {
    // A file that cannot be read is known by its size and time alone.
    out.content = content_hash(path, st).value_or(1);
  }
  return out;
}

// Refuses with ENOTEMPTY when the look finds a folder, a link (even to an empty file) or a file
// with bytes in it.
FileResult remove_empty_reservation(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return failure(errno);
  if (!S_ISREG(st.st_mode) || st.st_size != 0) return failure(ENOTEMPTY);
  if (::unlink(path.c_str()) != 0) return failure(errno);
  return {};
}

bool owned_by_me(const fs::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

namespace {

// `st` must come from lstat on the same path: its mode picks the branch and its size picks which
// parts are read. Folders and other special entries get the hash of the fixed start text alone.
std::optional<std::uint64_t> content_hash(const fs::path& path, const struct stat& st) {
  std::uint64_t hash = fnv1a(14695981039346656037ULL, "tidelark", 8);
  if (S_ISLNK(st.st_mode)) {
    std::vector<char> text(static_cast<std::size_t>(st.st_size) + 1);
    ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
    if (n < 0) return std::nullopt;
    hash = fnv1a(hash, text.data(), static_cast<std::size_t>(n));
  } else if (S_ISREG(st.st_mode)) {
    Fd fd(open_retrying(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) return std::nullopt;
    std::vector<char> buffer(kHashedEnd);
    ssize_t n = read_full(fd.get(), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    hash = fnv1a(hash, buffer.data(), static_cast<std::size_t>(n));
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A 200 KiB file is hashed over its first 64 KiB and from 136 KiB on. At 100 KiB the second
    // read goes on where the first stopped and takes the last 36 KiB, so no byte counts twice.
    if (size > 2 * kHashedEnd) {
      if (::lseek(fd.get(), static_cast<off_t>(size - kHashedEnd), SEEK_SET) < 0) return std::nullopt;
      n = read_full(fd.get(), buffer.data(), buffer.size());
      if (n < 0) return std::nullopt;
      hash = fnv1a(hash, buffer.data(), static_cast<std::size_t>(n));
    } else if (size > kHashedEnd) {
      n = read_full(fd.get(), buffer.data(), buffer.size());
      if (n < 0) return std::nullopt;
      hash = fnv1a(hash, buffer.data(), static_cast<std::size_t>(n));
    }
  }
  return hash == 0 ? 1 : hash;
}

}  // namespace

// Climbs to the nearest parent that can be reached, so a folder yet to be made gets the device it
// would land on: for /mnt/card/a/b with only /mnt/card there, that of /mnt/card.
std::optional<std::uint64_t> folder_device(const fs::path& folder) {
  fs::path at = folder.empty() ? fs::path(".") : folder;
  for (;;) {
    struct stat st{};
    if (::stat(at.c_str(), &st) == 0) return static_cast<std::uint64_t>(st.st_dev);
    if (!at.has_relative_path() || at.parent_path() == at) return std::nullopt;
    at = at.parent_path();
  }
}

// Makes names created, renamed or removed in the folder last through a crash; fsync of a file
// alone does not promise that for its entry.
FileResult sync_folder(const fs::path& folder) {
  Fd dir(open_retrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
  if (dir.get() < 0) return failure(errno);
  if (call_checked(fault::Call::Fsync, [&] { return ::fsync(dir.get()); }) != 0) return failure(errno);
  return {};
}

FileResult make_own_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return failure(ec.value());
  return {};
}

// Unlike rename_no_replace(), plain rename() replaces an existing file at `to` in one step.
FileResult rename_own_file(const fs::path& from, const fs::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return failure(errno);
  return {};
}

FileResult remove_file(const fs::path& path) {
  if (call_checked(fault::Call::Remove, [&] { return ::unlink(path.c_str()); }) != 0) return failure(errno);
  return {};
}

// Closing the held descriptor gives up its lock; `other` is left with -1, so its destructor closes
// nothing.
LockedFile& LockedFile::operator=(LockedFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

LockedFile::~LockedFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<LockedFile, std::string> LockedFile::create(const fs::path& path) {
  int fd = open_retrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND, 0600);
  if (fd < 0) return std::unexpected(last_os_error_text());
  // Owns the descriptor from here on, so a failed lock closes it.
  LockedFile file(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::unexpected(last_os_error_text());
  return file;
}

// Nothing can mean missing, not a regular file, or locked through another open, even one in this
// process, since flock belongs to the open file. O_NONBLOCK keeps a FIFO from blocking the open
// before fstat turns it away.
std::optional<LockedFile> LockedFile::try_open(const fs::path& path) {
  int fd = open_retrying(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  LockedFile file(fd);
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  return file;
}

// Syncs the data and the new length, but not the file's name, which needs sync_folder(). After a
// failure, part of `data` may already be in the file.
FileResult LockedFile::append_synced(std::string_view data) {
  if (int e = write_all(fd_, data)) return failure(e);
  if (::fdatasync(fd_) != 0) return failure(errno);
  return {};
}

FileResult LockedFile::append(std::string_view data) {
  if (int e = write_all(fd_, data)) return failure(e);
  return {};
}

std::expected<std::string, std::string> LockedFile::read_all(std::size_t cap) const {
  struct stat st{};
  if (::fstat(fd_, &st) != 0) return std::unexpected(last_os_error_text());
  if (static_cast<std::uint64_t>(st.st_size) > cap) return std::unexpected(os_error_text(EFBIG));
  std::string out;
  char buffer[1 << 16];
  off_t offset = 0;
  for (;;) {
    ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_os_error_text());
    if (n == 0) return out;
    out.append(buffer, static_cast<std::size_t>(n));
    offset += n;
    // The file may have grown since fstat, so the limit is checked again; exactly `cap` bytes
    // still pass.
    if (out.size() > cap) return std::unexpected(os_error_text(EFBIG));
  }
}

// Reports success only after the bytes read back match the source. Mode and times are carried over
// where the system allows, with failures ignored. If the closing folder sync fails, the error is
// returned and the finished copy stays.
FileResult copy_checked(const fs::path& from, const fs::path& to) {
  Fd source(open_retrying(from.c_str(), O_RDONLY | O_NOFOLLOW));
  if (source.get() < 0) return failure(errno);
  struct stat st{};
  if (::fstat(source.get(), &st) != 0) return failure(errno);
  Fd target(open_retrying(to.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600));
  if (target.get() < 0) return failure(errno);
  // Defined only once O_EXCL has shown that this call made the target, so a file already there is
  // not unlinked. The error is passed by value before unlink can change errno.
  auto fail = [&](int error_number) {
    ::unlink(to.c_str());
    return failure(error_number);
  };
  if (int injected = fault::take(fault::Call::Copy)) return fail(injected);
  if (int e = copy_data(source.get(), target.get())) return fail(e);
  ::fchmod(target.get(), st.st_mode & 07777);
  // Set after the data, since writing would move the modification time.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(target.get(), times);
  if (call_checked(fault::Call::Fsync, [&] { return ::fsync(target.get()); }) != 0) return fail(errno);
  // Read back through a new descriptor: some FUSE file systems (fusefat)
  // answer the writer's own descriptor with a stale last block.
  Fd written(open_retrying(to.c_str(), O_RDONLY | O_NOFOLLOW));
  if (written.get() < 0) return fail(errno);
  // The copy left the source at its end, and compare_fds reads from the current position.
  if (::lseek(source.get(), 0, SEEK_SET) != 0) return fail(errno);
  auto same = compare_fds(source.get(), written.get(), false);
  if (!same) return fail(errno != 0 ? errno : EIO);
  if (!*same) return fail(EIO);
  return sync_folder(to.parent_path());
}

std::optional<bool> same_bytes(const fs::path& a, const fs::path& b) { return compare_paths(a, b, false); }

// Equal files count, and so does an empty `prefix`; a `prefix` longer than `whole` gives false.
std::optional<bool> is_prefix_of(const fs::path& prefix, const fs::path& whole) {
  return compare_paths(prefix, whole, true);
}

}  // namespace tidelark::platform
