/*
 * Verifies Ed25519 signatures through libcrypto functions that are looked up at run time.
 * SignatureVerifier::from_pem loads the shared function table, parses the key and passes it to the
 * verifier, which owns it from then on and frees it through KeyDeleter. Both verify and the
 * deleter use the same table, so they depend on from_pem having succeeded first.
 */
#include "commands/update_signature.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/shared_library.hpp"

namespace tidelark {
namespace {

// libcrypto is opened when an installer is first checked, not linked: its
// relocations alone cost every start of the window about 1.4 MiB, and most
// runs never install an update.
struct CryptoApi {
  // decltype takes each pointer's type from the OpenSSL headers without referring to the symbol,
  // so calls are type-checked but nothing has to be linked.
  decltype(BIO_new_mem_buf)* bio_new_mem_buf = nullptr;
  decltype(BIO_free)* bio_free = nullptr;
  decltype(PEM_read_bio_PUBKEY)* pem_read_bio_pubkey = nullptr;
  decltype(ERR_clear_error)* err_clear_error = nullptr;
  decltype(EVP_PKEY_get_id)* pkey_get_id = nullptr;
  decltype(EVP_PKEY_free)* pkey_free = nullptr;
  decltype(EVP_MD_CTX_new)* md_ctx_new = nullptr;
  decltype(EVP_MD_CTX_free)* md_ctx_free = nullptr;
  decltype(EVP_DigestVerifyInit)* digest_verify_init = nullptr;
  decltype(EVP_DigestVerify)* digest_verify = nullptr;
  // Set only when every lookup succeeded. The chain stops at the first failure and leaves the
  // later pointers null, so no pointer may be called while this is false.
  bool ready = false;
};

const CryptoApi& crypto_api() {
  static const CryptoApi api = [] {
    CryptoApi a;
    // Static because the table's pointers lead into this library. It is constructed during the
    // table's own initialisation, so it is also destroyed after the table.
    static const auto library = platform::SharedLibrary::open(TIDELARK_CRYPTO_SONAME);
    if (!library) return a;
    a.ready = library->bind(a.bio_new_mem_buf, "BIO_new_mem_buf") && library->bind(a.bio_free, "BIO_free") &&
              library->bind(a.pem_read_bio_pubkey, "PEM_read_bio_PUBKEY") &&
              library->bind(a.err_clear_error, "ERR_clear_error") && library->bind(a.pkey_get_id, "EVP_PKEY_get_id") &&
              library->bind(a.pkey_free, "EVP_PKEY_free") && library->bind(a.md_ctx_new, "EVP_MD_CTX_new") &&
              library->bind(a.md_ctx_free, "EVP_MD_CTX_free") &&
              library->bind(a.digest_verify_init, "EVP_DigestVerifyInit") &&
              library->bind(a.digest_verify, "EVP_DigestVerify");
    return a;
  }();
  return api;
}

}  // namespace

void SignatureVerifier::KeyDeleter::operator()(void* key) const { crypto_api().pkey_free(static_cast<EVP_PKEY*>(key)); }

std::expected<SignatureVerifier, std::string> SignatureVerifier::from_pem(std::string_view pem) {
  const CryptoApi& api = crypto_api();
  if (!api.ready) return std::unexpected("the signature library (" TIDELARK_CRYPTO_SONAME ") could not be loaded");
  // The buffer is read in place, not copied, so pem must stay alive until the key is parsed. The
  // explicit length is needed because a string_view need not end in a null byte.
  std::unique_ptr<BIO, decltype(api.bio_free)> bio(api.bio_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                   api.bio_free);
  if (!bio) return std::unexpected("out of memory reading the public key");
  EVP_PKEY* key = api.pem_read_bio_pubkey(bio.get(), nullptr, nullptr, nullptr);
  if (key == nullptr) {
    // Leave no stale entries for the TLS code that shares this thread's queue.
    api.err_clear_error();
    return std::unexpected("not a PEM public key");
  }
  if (api.pkey_get_id(key) != EVP_PKEY_ED25519) {
    // The key is still a raw pointer here; only the verifier returned below takes ownership, so
    // this exit has to free it.
    api.pkey_free(key);
    return std::unexpected("not an Ed25519 public key");
  }
  return SignatureVerifier(key);
}

// Any failure counts as an invalid signature: a wrong length, no context, or a library result
// other than 1, which covers both a mismatch (0) and an error (negative).
bool SignatureVerifier::verify(std::string_view data, std::string_view signature) const {
  if (signature.size() != kSignatureSize) return false;
  // A verifier exists only once the library is loaded.
  const CryptoApi& api = crypto_api();
  std::unique_ptr<EVP_MD_CTX, decltype(api.md_ctx_free)> ctx(api.md_ctx_new(), api.md_ctx_free);
  if (!ctx) return false;
  // Ed25519 signs the message itself: no digest of our own, one-shot call.
  bool valid = api.digest_verify_init(ctx.get(), nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_.get())) == 1 &&
               api.digest_verify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                 reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
  // A rejected signature can leave entries in the thread's error queue, which later OpenSSL calls
  // on this thread might take for their own.
  api.err_clear_error();
  return valid;
}

}  // namespace tidelark
