// The Ed25519 verifier, the shipped public key and the release signing script.

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

#include <gtest/gtest.h>

#include "commands/update_signature.hpp"
#include "support/test_support.hpp"
#include "update_test_support.hpp"

namespace tidelark {
namespace {

// The bytes belong to the memory BIO and go away with it, so they are copied into the string
// before it is freed.
std::string public_pem_of(EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PUBKEY(bio.get(), key);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

// The P-256 and X25519 keys are well-formed public keys in the same PEM form, so they can only be
// turned down by their type. The private Ed25519 key has the right type but is not a public key.
TEST(SignatureVerifier, AcceptsOnlyEd25519PublicKeys) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                                         EVP_PKEY_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> x25519(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"),
                                                             EVP_PKEY_free);
  auto ed = test::generate_ed25519_key();
  struct Case {
    const char* what;
    std::string pem;
    bool accepted;
  };
  const Case cases[] = {
      {"ed25519 public key", ed.public_pem, true},
      {"ed25519 private key", ed.private_pem, false},
      {"P-256 public key", public_pem_of(ec.get()), false},
      {"X25519 public key", public_pem_of(x25519.get()), false},
      {"empty", "", false},
      {"garbage", "-----BEGIN PUBLIC KEY-----\nnot base64 at all\n-----END PUBLIC KEY-----\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SignatureVerifier::from_pem(c.pem).has_value(), c.accepted);
  }
}

// Reads the key file from the source tree. A test key that was put there by mistake would fail
// both checks below.
TEST(SignatureVerifier, ShippedKeyIsAnEd25519PublicKey) {
  auto pem = test::read_file(std::filesystem::path(TIDELARK_SOURCE_DIR) / "data/update-signing-key.pub.pem");
  auto verifier = SignatureVerifier::from_pem(pem);
  ASSERT_TRUE(verifier.has_value()) << verifier.error();
  // Nobody here holds its private half.
  auto test_key = test::build_test_key();
  EXPECT_NE(pem, test_key.public_pem);
  EXPECT_FALSE(verifier->verify("data", test::sign("data", test_key.private_pem)));
}

// A verifier that looked only at the beginning of the data, or left out its last piece, would
// accept one of the changes made here.
TEST(SignatureVerifier, VerifiesEveryByteOfLargeFiles) {
  auto key = test::generate_ed25519_key();
  auto verifier = SignatureVerifier::from_pem(key.public_pem);
  ASSERT_TRUE(verifier.has_value());
  std::string data(3 << 20, '\0');
  // The first term alone repeats every 256 bytes. The second adds one more after each 512 bytes,
  // so byte 0 is 0 and byte 512 is 1, and neighbouring blocks differ.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 9));
  auto signature = test::sign(data, key.private_pem);
  EXPECT_TRUE(verifier->verify(data, signature));
  // In 3145728 bytes these are the offsets 0, 1572864 and 3145727: the first byte, one in the
  // middle and the last.
  for (size_t at : {size_t{0}, data.size() / 2, data.size() - 1}) {
    std::string changed = data;
    changed[at] = static_cast<char>(changed[at] ^ 0x80);
    EXPECT_FALSE(verifier->verify(changed, signature)) << at;
  }
  // Here no byte is changed, but the last one is missing, so the length must count too.
  EXPECT_FALSE(verifier->verify(data.substr(0, data.size() - 1), signature));
}

TEST(SignUpdateScript, SignaturesItMakesVerify) {
  test::TempDir dir;
  auto key = test::build_test_key();
  auto installer = dir / "Setup_0.3.0.exe";
  // The length is given because the text holds a zero byte; without it the string would end after
  // "MZ".
  test::write_file(installer, std::string("MZ\0\x01 installer body", 20));
  auto script = std::filesystem::path(TIDELARK_SOURCE_DIR) / "scripts/sign-update";

  // The script takes the private key, the installer and the public key, in that order, and puts
  // the signature beside the installer.
  auto signed_ok =
      test::run_process({script.string(), TIDELARK_TEST_PRIVATE_KEY, installer.string(), TIDELARK_TEST_PUBLIC_KEY});
  ASSERT_EQ(signed_ok.exit_code, 0) << signed_ok.err;
  auto verifier = SignatureVerifier::from_pem(key.public_pem);
  ASSERT_TRUE(verifier.has_value());
  // Both files are read back from disk, so this checks what the script really wrote.
  EXPECT_TRUE(verifier->verify(test::read_file(installer), test::read_file(installer.string() + ".sig")));

  // A key that does not match the public key leaves no signature behind.
  std::filesystem::remove(installer.string() + ".sig");
  auto other = dir / "other.pem";
  test::write_file(other, test::generate_ed25519_key().private_pem);
  auto mismatched = test::run_process({script.string(), other.string(), installer.string(), TIDELARK_TEST_PUBLIC_KEY});
  EXPECT_EQ(mismatched.exit_code, 1);
  // The signature of the first run was removed above, so a file found here could only come from
  // the failed run.
  EXPECT_FALSE(std::filesystem::exists(installer.string() + ".sig"));
}

}  // namespace
}  // namespace tidelark
