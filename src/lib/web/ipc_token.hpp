#pragma once

// The per-run secret of the dev server's command door.

#include <string>
#include <string_view>

namespace tidelark::web {

// 32 hex digits from the system's random source.
std::string make_token();

// Comparison whose time does not depend on where the texts differ.
bool same_token(std::string_view given, std::string_view expected);

// Puts <meta name="tidelark-ipc-token" content="TOKEN"> at the start of the
// page's head (or of the page when it has no head).
std::string with_token_meta(std::string_view html, std::string_view token);

}  // namespace tidelark::web
