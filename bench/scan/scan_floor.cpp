// The floor a folder scan is measured against: for each file of the folder,
// stat, open, one read of 64 KiB, close. Nothing is parsed.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: scan_floor DIR\n");
    return 2;
  }
  const std::string folder = argv[1];
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 1;
  std::vector<char> buffer(64 * 1024);
  unsigned long files = 0;
  unsigned long long bytes = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat info{};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got > 0) bytes += static_cast<unsigned long long>(got);
    close(fd);
    ++files;
  }
  closedir(dir);
  std::printf("%lu files, %llu bytes read\n", files, bytes);
  return 0;
}
