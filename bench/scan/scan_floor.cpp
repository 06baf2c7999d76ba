// The floor a folder scan is measured against: for each file of the folder,
// stat, open, one read of 64 KiB, close. Nothing is parsed. With THREADS
// above 1 the files are shared among that many threads (each takes the next
// file of the listing), the best a scan with parallel reads can hope for.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: scan_floor DIR [THREADS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int threads = argc == 3 ? std::max(1, std::atoi(argv[2])) : 1;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 1;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);

  std::atomic<std::size_t> next{0};
  std::atomic<unsigned long> files{0};
  std::atomic<unsigned long long> bytes{0};
  auto work = [&] {
    std::vector<char> buffer(64 * 1024);
    for (std::size_t i = next++; i < names.size(); i = next++) {
      const std::string path = folder + "/" + names[i];
      struct stat info{};
      if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      ssize_t got = read(fd, buffer.data(), buffer.size());
      if (got > 0) bytes += static_cast<unsigned long long>(got);
      close(fd);
      ++files;
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  std::printf("%lu files, %llu bytes read\n", files.load(), bytes.load());
  return 0;
}
