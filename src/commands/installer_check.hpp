#pragma once

// The check an installer passes before it is started: on Linux its detached
// Ed25519 signature "<path>.sig" against the key built into the program, on
// Windows its own Authenticode signature, as the system trusts it.

#include <expected>
#include <filesystem>
#include <string>

#include "platform/detached_process.hpp"

namespace tidelark::updates {

// Nothing when `installer` (the sealed copy made from `path`) may be
// started; else the whole message of the refusal.
std::expected<void, std::string> check_installer(const std::filesystem::path& path,
                                                 const platform::SealedImage& installer);

}  // namespace tidelark::updates
