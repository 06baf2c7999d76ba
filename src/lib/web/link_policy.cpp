/*
 * Decides from the text of an address, and for clicks also from the button and keys, whether a
 * link goes to the system and whether a page is the app's own.
 */
#include "lib/web/link_policy.hpp"

#include <array>
#include <cctype>

namespace tidelark::web {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative char values, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

bool is_external_scheme(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos) return false;
  auto scheme = uri.substr(0, colon);
  constexpr std::array<std::string_view, 4> kSchemes{"http", "https", "mailto", "tel"};
  for (auto known : kSchemes) {
    if (equals_ignoring_case(scheme, known)) return true;
  }
  return false;
}

bool opens_externally(const LinkClick& click) {
  // Button 0, a click not started by a mouse, ends here too.
  if (click.button != 1 || click.meta || click.alt) return false;
  if (!click.new_window && !click.ctrl && !click.shift) return false;
  return is_external_scheme(click.uri);
}

bool is_app_page(std::string_view uri) {
  if (!uri.starts_with(kAppOrigin)) return false;
  auto rest = uri.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace tidelark::web
