#include "platform/trash.hpp"

#include <gio/gio.h>

namespace tidelark::platform {

std::expected<void, std::string> move_to_trash(const std::filesystem::path& path) {
  // g_file_trash never falls back to deleting: without a usable trash folder
  // it fails with G_IO_ERROR_NOT_SUPPORTED and leaves the file alone.
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  gboolean trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (trashed) return {};
  std::string message = error != nullptr ? error->message : "Unable to move the file to the trash";
  if (error != nullptr) g_error_free(error);
  return std::unexpected(message);
}

}  // namespace tidelark::platform
