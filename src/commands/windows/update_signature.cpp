// Windows checks installers by their Authenticode signature (WinVerifyTrust),
// not by a detached Ed25519 file. Until that check is wired into
// install_update, no key is accepted, so every installer is refused and
// nothing unchecked is ever started.

#include "commands/update_signature.hpp"

namespace tidelark {

void SignatureVerifier::KeyDeleter::operator()(void* /*key*/) const {}

std::expected<SignatureVerifier, std::string> SignatureVerifier::from_pem(std::string_view /*pem*/) {
  return std::unexpected(std::string("installer signatures are not checked on this system yet"));
}

bool SignatureVerifier::verify(std::string_view /*data*/, std::string_view /*signature*/) const { return false; }

}  // namespace tidelark
