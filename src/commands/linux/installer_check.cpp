/*
 * Decides whether an installer may start by verifying its bytes against a detached signature and
 * the built-in key. The key is examined first, then the signature file, then the signature itself,
 * and the first failure supplies the message.
 */
#include "commands/installer_check.hpp"

#include "commands/update_actions.hpp"
#include "commands/update_build.hpp"
#include "commands/update_signature.hpp"
#include "platform/path_text.hpp"
#include "platform/whole_file.hpp"

namespace tidelark::updates {
namespace {

// The verifier of the key built into this program, made on first use.
const std::expected<SignatureVerifier, std::string>& built_in_verifier() {
  // A failed parse is kept as well, so later calls report the same error without trying again.
  static const auto verifier = SignatureVerifier::from_pem(update_build::update_public_key_pem());
  return verifier;
}

}  // namespace

std::expected<void, std::string> check_installer(const std::filesystem::path& path,
                                                 const platform::SealedImage& installer) {
  const auto& verifier = built_in_verifier();
  if (!verifier) return std::unexpected("无法验证安装程序签名: 内置公钥无效 (" + verifier.error() + ")");
  auto signature_path = path;
  // Appends to the file name itself: "setup.run" becomes "setup.run.sig", where /= would look
  // inside a folder.
  signature_path += ".sig";
  std::error_code error;
  // If the lookup itself fails, error is set and the read below reports the cause instead of a
  // missing file.
  if (!std::filesystem::exists(signature_path, error) && !error) {
    return std::unexpected("安装程序没有签名: 找不到 " + platform::narrow_name(signature_path));
  }
  auto signature = platform::read_whole_file(signature_path, kSignatureLimit);
  if (!signature) return std::unexpected("无法验证安装程序签名: " + signature.error());
  // The bytes come from the sealed copy; path only locates the signature and names the file in
  // messages.
  if (!verifier->verify(installer.bytes(), *signature)) {
    return std::unexpected("安装程序签名无效: " + platform::narrow_name(path));
  }
  return {};
}

}  // namespace tidelark::updates
