/*
 * Passes a URI to GIO's default handler and turns a GError into a returned text.
 */
#include "platform/uri_launcher.hpp"

#include <gio/gio.h>

namespace tidelark::platform {

std::expected<void, std::string> launch_default_for_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  // The message must be copied before g_clear_error frees it.
  std::string text = error != nullptr ? error->message : "no handler for " + uri;
  g_clear_error(&error);
  return std::unexpected(std::move(text));
}

}  // namespace tidelark::platform
