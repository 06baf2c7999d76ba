#pragma once

#include <optional>
#include <string>

namespace tidelark::platform {

enum class UserFolder { Desktop, Pictures };

// The user's own folder of that kind as UTF-8 text; nullopt when it is not
// set up or is not an existing folder.
std::optional<std::string> user_folder(UserFolder kind);

}  // namespace tidelark::platform
