#pragma once

// Update settings fixed when the program is built (CMake cache values).

#include <string>
#include <string_view>

namespace tidelark::update_build {

// Base addresses of the two update endpoints: the public one over https and
// the local-network one over http on port 8000.
extern const std::string_view kPublicUpdateBase;
extern const std::string_view kLocalUpdateBase;

// Whether this build updates itself. When false (a packaged build) the
// update commands refuse: updates come from the system's software manager.
extern const bool kSelfUpdate;

// The answer of the update commands in a build that does not update itself.
inline constexpr std::string_view kUpdatesFromSystem = "此版本由系统的软件管理器更新";

// The manifest's path on either endpoint.
inline constexpr std::string_view kManifestPath = "/tidelark/version.json";

inline std::string manifest_url(std::string_view base) { return std::string(base) + std::string(kManifestPath); }

// PEM text of the Ed25519 public key every installer must be signed with.
// It lives in a library of its own (tidelark_update_key) so that a test
// build of the command line can carry a throwaway key instead.
std::string_view update_public_key_pem();

}  // namespace tidelark::update_build
