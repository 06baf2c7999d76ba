#include <cerrno>
#include <chrono>
#include <thread>

#include "commands/installer_check.hpp"
#include "commands/update_actions.hpp"
#include "platform/detached_process.hpp"
#include "platform/os_error.hpp"

namespace tidelark::updates {

CommandResult install_update(const std::filesystem::path& path, std::function<void(int)> request_exit) {
  // Regular files only: a FIFO would hold the command, /dev/zero fill memory.
  // Copied piece by piece into the sealed file it will start from and
  // checked there: one copy in memory, however large the installer.
  auto installer = platform::SealedImage::copy_of(path, kInstallerLimit);
  if (!installer) return std::unexpected("无法验证安装程序签名: " + installer.error());
  if (auto checked = check_installer(path, *installer); !checked) return std::unexpected(checked.error());

  std::error_code error;
  std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add, error);
  if (error) return std::unexpected("启动安装程序失败: " + platform::os_error_text(error.value()));
  // Started from the bytes just verified, not from the file by name: a file
  // swapped in after the check must never run.
  auto started = installer->start(path, {"/P"});
  if (!started) return std::unexpected("启动安装程序失败: " + started.error());

  // Give the answer time to reach the caller before the application ends.
  std::thread([exit = std::move(request_exit)] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (exit) exit(0);
  }).detach();
  return Json(nullptr);
}

}  // namespace tidelark::updates
