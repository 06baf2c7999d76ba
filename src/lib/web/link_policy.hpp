#pragma once

// Which link clicks leave the window for the system's default handler.

#include <string_view>

namespace tidelark::web {

struct LinkClick {
  std::string_view uri;
  unsigned button = 0;  // 1 = primary; 0 when not started by a mouse
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
  bool new_window = false;  // target="_blank"
};

// http, https, mailto and tel (any letter case).
bool is_external_scheme(std::string_view uri);

// A primary click without Meta or Alt, on a target=_blank link or on any link
// while Ctrl or Shift is held, whose scheme is external.
bool opens_externally(const LinkClick& click);

// The page's own origin; only it may talk to the command bridge.
inline constexpr std::string_view kAppOrigin = "tidelark://app";
bool is_app_page(std::string_view uri);

}  // namespace tidelark::web
