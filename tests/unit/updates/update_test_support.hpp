#pragma once

// Signing keys, signatures and a recording installer for the update tests.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidelark::test {

struct KeyPair {
  std::string private_pem;
  std::string public_pem;
};

// A fresh Ed25519 key pair.
KeyPair generate_ed25519_key();

// The key pair the test build of the program trusts (made at configure time).
KeyPair build_test_key();

// The raw 64-byte Ed25519 signature of `data`.
std::string sign(std::string_view data, std::string_view private_pem);

// A shell script that writes its pid, its argument count and each argument
// (one per line) to `record`, atomically, and exits.
std::string recording_installer(const std::filesystem::path& record);

struct InstallerRecord {
  int pid = 0;
  std::vector<std::string> args;
};

// Waits (bounded) for the script above to have run; nullopt when it did not.
std::optional<InstallerRecord> wait_for_record(const std::filesystem::path& record, double seconds = 20);

// Waits (bounded) until process `pid` is gone from the process table, which
// needs its parent to have reaped it; false when it is still there.
bool wait_until_reaped(int pid, double seconds = 20);

}  // namespace tidelark::test
