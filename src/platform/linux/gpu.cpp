/*
 * Scans /dev/dri for a renderD node this process may both read and write; a missing folder gives
 * an empty scan, hence false.
 */
#include "platform/gpu.hpp"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace tidelark::platform {

bool has_gpu_render_node() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    auto name = entry.path().filename().string();
    if (name.starts_with("renderD") && access(entry.path().c_str(), R_OK | W_OK) == 0) return true;
  }
  return false;
}

}  // namespace tidelark::platform
