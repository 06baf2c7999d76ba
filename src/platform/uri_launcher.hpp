#pragma once

#include <expected>
#include <string>

namespace tidelark::platform {

// Hands `uri` to the desktop's default handler for its scheme (browser, mail
// program, dialer). No shell ever sees the text. Returns the system's error
// text when no handler could be started.
std::expected<void, std::string> launch_default_for_uri(const std::string& uri);

}  // namespace tidelark::platform
