#include "platform/batch_files.hpp"

namespace tidelark::platform {

bool same_file(const FileIdentity& recorded, const FileIdentity& now) {
  if (recorded.loose) return recorded.device == now.device && recorded.inode == now.inode;
  if (recorded.size != now.size) return false;
  if (recorded.content != 0 || now.content != 0) {
    // FAT keeps times to 2 s and exFAT to 10 ms, while the first look may
    // have seen the finer time still in memory: compare whole 2 s steps.
    constexpr std::int64_t kStep = 2000000000;
    auto step = [](std::int64_t ns) { return ns >= 0 ? ns / kStep : (ns - kStep + 1) / kStep; };
    return recorded.content == now.content && step(recorded.mtime_ns) == step(now.mtime_ns);
  }
  return recorded.device == now.device && recorded.inode == now.inode && recorded.mtime_ns == now.mtime_ns;
}

}  // namespace tidelark::platform
