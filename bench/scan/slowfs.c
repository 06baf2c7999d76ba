// A read-only FUSE pass-through that waits a fixed time in every call, as a
// network share or a slow card does. The kernel keeps no attributes, entries
// or file pages between calls, so every stat, open and read reaches us and
// pays the delay. Calls are served by several threads, so reads in flight at
// once wait side by side, as they would on a real share.
//
//   slowfs SOURCE MOUNTPOINT DELAY_MS
//
// Mounts and returns once the mount is ready (the server goes on in the
// background); `fusermount3 -u MOUNTPOINT` ends it.
//
// MOUNTPOINT/.slowfs-calls (not listed, not delayed, not counted) reads as
// the number of delayed calls served so far, one line per kind, so a
// benchmark can tell what a piece of work cost in round trips.

#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

static char g_source[PATH_MAX];
static long g_delay_us;

enum { kGetattr, kReadlink, kReaddir, kOpen, kRead, kRelease, kStatfs, kKinds };
static const char* const kKindNames[kKinds] = {"getattr", "readlink", "readdir", "open", "read", "release", "statfs"};
static unsigned long g_calls[kKinds];
static const char kCallsPath[] = "/.slowfs-calls";
static const uint64_t kCallsHandle = UINT64_MAX;

static int is_calls_file(const char* path) { return strcmp(path, kCallsPath) == 0; }

static int calls_text(char* out, size_t size) {
  int n = 0;
  unsigned long total = 0;
  for (int k = 0; k < kKinds; ++k) {
    unsigned long count = __atomic_load_n(&g_calls[k], __ATOMIC_RELAXED);
    total += count;
    n += snprintf(out + n, size - (size_t)n, "%s %lu\n", kKindNames[k], count);
  }
  n += snprintf(out + n, size - (size_t)n, "total %lu\n", total);
  return n;
}

static void wait_a_while_for(int kind) {
  __atomic_add_fetch(&g_calls[kind], 1, __ATOMIC_RELAXED);
  struct timespec t = {g_delay_us / 1000000, (g_delay_us % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

static int full_path(char* out, const char* path) {
  return snprintf(out, PATH_MAX, "%s%s", g_source, path) < PATH_MAX ? 0 : -ENAMETOOLONG;
}

static void* slow_init(struct fuse_conn_info* conn, struct fuse_config* cfg) {
  (void)conn;
  cfg->use_ino = 1;
  cfg->attr_timeout = 0;
  cfg->entry_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->kernel_cache = 0;
  return NULL;
}

static int slow_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  if (is_calls_file(path)) {
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = 4096;
    return 0;
  }
  wait_a_while_for(kGetattr);
  if (fi != NULL) return fstat((int)fi->fh, st) == 0 ? 0 : -errno;
  char full[PATH_MAX];
  int bad = full_path(full, path);
  if (bad) return bad;
  return lstat(full, st) == 0 ? 0 : -errno;
}

static int slow_readlink(const char* path, char* buf, size_t size) {
  wait_a_while_for(kReadlink);
  char full[PATH_MAX];
  int bad = full_path(full, path);
  if (bad) return bad;
  ssize_t n = readlink(full, buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = '\0';
  return 0;
}

static int slow_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                        enum fuse_readdir_flags flags) {
  (void)offset;
  (void)fi;
  (void)flags;
  wait_a_while_for(kReaddir);
  char full[PATH_MAX];
  int bad = full_path(full, path);
  if (bad) return bad;
  DIR* dir = opendir(full);
  if (dir == NULL) return -errno;
  struct dirent* entry;
  while ((entry = readdir(dir)) != NULL) {
    struct stat st = {0};
    st.st_ino = entry->d_ino;
    st.st_mode = (mode_t)(DTTOIF(entry->d_type));
    if (fill(buf, entry->d_name, &st, 0, 0) != 0) break;
  }
  closedir(dir);
  return 0;
}

static int slow_open(const char* path, struct fuse_file_info* fi) {
  if (is_calls_file(path)) {
    fi->fh = kCallsHandle;
    fi->direct_io = 1;
    return 0;
  }
  wait_a_while_for(kOpen);
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  char full[PATH_MAX];
  int bad = full_path(full, path);
  if (bad) return bad;
  int fd = open(full, fi->flags | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int slow_read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
  (void)path;
  if (fi->fh == kCallsHandle) {
    char text[512];
    int length = calls_text(text, sizeof text);
    if (offset >= length) return 0;
    size_t n = (size_t)(length - offset) < size ? (size_t)(length - offset) : size;
    memcpy(buf, text + offset, n);
    return (int)n;
  }
  wait_a_while_for(kRead);
  ssize_t n = pread((int)fi->fh, buf, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int slow_release(const char* path, struct fuse_file_info* fi) {
  (void)path;
  if (fi->fh == kCallsHandle) return 0;
  wait_a_while_for(kRelease);
  close((int)fi->fh);
  return 0;
}

static int slow_statfs(const char* path, struct statvfs* st) {
  wait_a_while_for(kStatfs);
  char full[PATH_MAX];
  int bad = full_path(full, path);
  if (bad) return bad;
  return statvfs(full, st) == 0 ? 0 : -errno;
}

static const struct fuse_operations kOps = {
    .getattr = slow_getattr,
    .readlink = slow_readlink,
    .open = slow_open,
    .read = slow_read,
    .statfs = slow_statfs,
    .release = slow_release,
    .readdir = slow_readdir,
    .init = slow_init,
};

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: slowfs SOURCE MOUNTPOINT DELAY_MS\n");
    return 2;
  }
  if (realpath(argv[1], g_source) == NULL) {
    perror(argv[1]);
    return 1;
  }
  g_delay_us = (long)(atof(argv[3]) * 1000.0);
  char* args[] = {argv[0], argv[2], "-o", "ro,fsname=slowfs", NULL};
  return fuse_main(4, args, &kOps, NULL);
}
