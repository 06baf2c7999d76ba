/*
 * Creates keys and signatures with OpenSSL and watches an installer script from outside. Keys
 * travel as PEM text, so what generate_ed25519_key returns can go straight into sign. The script
 * and wait_for_record share one format: pid, argument count, then the arguments, one per line. The
 * pid read there can be passed to wait_until_reaped. Both waits use the same polling loop, which
 * gives up after a time limit.
 */
#include "update_test_support.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/test_support.hpp"

namespace tidelark::test {
namespace {

using Bio = std::unique_ptr<BIO, decltype(&BIO_free)>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Copies the bytes, because they belong to the BIO and are freed with it.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(size));
}

template <class Ready>
bool wait_until(Ready ready, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The condition is tested before the time, so it is looked at once even with a limit of zero.
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

KeyPair generate_ed25519_key() {
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
  if (!key) throw std::runtime_error("key generation failed");
  Bio priv(BIO_new(BIO_s_mem()), BIO_free);
  Bio pub(BIO_new(BIO_s_mem()), BIO_free);
  // No cipher is given, so the private key is written unencrypted and can be read back without a
  // passphrase.
  PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  PEM_write_bio_PUBKEY(pub.get(), key.get());
  return {bio_text(priv.get()), bio_text(pub.get())};
}

KeyPair build_test_key() { return {read_file(TIDELARK_TEST_PRIVATE_KEY), read_file(TIDELARK_TEST_PUBLIC_KEY)}; }

std::string sign(std::string_view data, std::string_view private_pem) {
  Bio bio(BIO_new_mem_buf(private_pem.data(), static_cast<int>(private_pem.size())), BIO_free);
  Key key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  if (!key) throw std::runtime_error("not a private key");
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string signature(64, '\0');
  size_t size = signature.size();
  // No digest is named, because Ed25519 does its own hashing and takes the whole data in one call.
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
    throw std::runtime_error("signing failed");
  }
  signature.resize(size);
  return signature;
}

std::string recording_installer(const std::filesystem::path& record) {
  return "#!/bin/sh\n"
         "{ echo \"$$\"; echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" +
         record.string() + ".part' && mv '" + record.string() + ".part' '" + record.string() + "'\n";
}

std::optional<InstallerRecord> wait_for_record(const std::filesystem::path& record, double seconds) {
  if (!wait_until([&] { return std::filesystem::exists(record); }, seconds)) return std::nullopt;
  std::istringstream lines(read_file(record));
  InstallerRecord result;
  std::string line;
  std::getline(lines, line);
  result.pid = std::stoi(line);
  std::getline(lines, line);
  int count = std::stoi(line);
  // Each argument takes one line, so arguments must not contain line breaks.
  for (int i = 0; i < count && std::getline(lines, line); ++i) result.args.push_back(line);
  return result;
}

// A process that has ended but was not collected by its parent keeps its /proc entry, so only
// collecting it makes the entry vanish.
bool wait_until_reaped(int pid, double seconds) {
  auto entry = std::filesystem::path("/proc") / std::to_string(pid);
  return wait_until([&] { return !std::filesystem::exists(entry); }, seconds);
}

}  // namespace tidelark::test
