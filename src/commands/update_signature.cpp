/*
 * Reads an Ed25519 public key from PEM text with OpenSSL and checks detached signatures with it. A
 * verifier comes only from a successful from_pem, which hands it the parsed key; copies share that
 * key until the last one frees it. Each verify call then makes its own context and reports a
 * failure of its own, such as lack of memory, as false too.
 */
#include "commands/update_signature.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace tidelark {

void SignatureVerifier::KeyDeleter::operator()(void* key) const { EVP_PKEY_free(static_cast<EVP_PKEY*>(key)); }

std::expected<SignatureVerifier, std::string> SignatureVerifier::from_pem(std::string_view pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return std::unexpected("out of memory reading the public key");
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  if (key == nullptr) {
    // Leave no stale entries for the TLS code that shares this thread's queue.
    ERR_clear_error();
    return std::unexpected("not a PEM public key");
  }
  if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
    // No verifier owns the key yet, so it is freed by hand.
    EVP_PKEY_free(key);
    return std::unexpected("not an Ed25519 public key");
  }
  return SignatureVerifier(key);
}

bool SignatureVerifier::verify(std::string_view data, std::string_view signature) const {
  if (signature.size() != kSignatureSize) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx) return false;
  // Ed25519 signs the message itself: no digest of our own, one-shot call.
  bool valid = EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_.get())) == 1 &&
               EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  // A refused signature can leave entries in the thread's error queue, so it is emptied after
  // either result.
  ERR_clear_error();
  return valid;
}

}  // namespace tidelark
