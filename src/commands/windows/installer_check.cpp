#include "commands/installer_check.hpp"

#include "platform/path_text.hpp"

namespace tidelark::updates {

// The Authenticode signature the installer carries, checked by the system on
// the very copy that is then started. Downloads keep no ".sig" file here.
std::expected<void, std::string> check_installer(const std::filesystem::path& path,
                                                 const platform::SealedImage& installer) {
  auto trusted = installer.embedded_signature_trusted();
  if (trusted) return {};
  if (trusted.error().unsigned_program) return std::unexpected("安装程序没有签名: " + platform::narrow_name(path));
  return std::unexpected("安装程序签名无效: " + platform::narrow_name(path) + " (" + trusted.error().text + ")");
}

}  // namespace tidelark::updates
