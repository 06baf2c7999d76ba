#pragma once

// Detached Ed25519 signatures over whole installer files (OpenSSL).

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tidelark {

class SignatureVerifier {
 public:
  // A raw Ed25519 signature is this long; the ".sig" file holds exactly it.
  static constexpr size_t kSignatureSize = 64;

  // Reads a PEM "PUBLIC KEY"; anything but an Ed25519 key is refused.
  static std::expected<SignatureVerifier, std::string> from_pem(std::string_view pem);

  // True when `signature` is a valid signature of `data` by this key.
  bool verify(std::string_view data, std::string_view signature) const;

 private:
  struct KeyDeleter {
    void operator()(void* key) const;
  };
  explicit SignatureVerifier(void* key) : key_(key, KeyDeleter{}) {}
  std::shared_ptr<void> key_;  // EVP_PKEY, shared read-only between copies
};

}  // namespace tidelark
