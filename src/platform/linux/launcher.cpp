#include "platform/launcher.hpp"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/os_error.hpp"
#include "platform/uri_launcher.hpp"

namespace tidelark::platform {
namespace {

// A file manager that has not answered by then is taken to be absent; the
// default handler then shows the folder instead.
constexpr int kFileManagerTimeoutMs = 3000;

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

std::string take_message(GError* error) {
  std::string message = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return message;
}

// Text from JSON may hold a NUL byte, which would cut the path short at the
// system call and name another file.
bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::expected<std::string, std::string> file_uri(const std::string& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) return std::unexpected(take_message(error));
  std::string text(uri);
  g_free(uri);
  return text;
}

// Asks org.freedesktop.FileManager1 on a connection of our own, so the shared
// session connection (which ends the process when the bus goes) stays untouched.
bool ask_file_manager(const char* method, const std::string& uri) {
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (address == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GObjectPtr<GDBusConnection> bus(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  g_free(address);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  const gchar* uris[] = {uri.c_str(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(bus.get(), kFileManagerName, kFileManagerPath, kFileManagerName, method,
                                                g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                kFileManagerTimeoutMs, nullptr, &error);
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  if (reply == nullptr) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

LaunchResult launch_default(const std::string& uri) { return launch_default_for_uri(uri); }

// The folder handler takes the URI even for a folder that does not exist, as
// a file manager would; without one, GIO's own choice and wording apply.
LaunchResult launch_folder_handler(const std::string& uri) {
  GObjectPtr<GAppInfo> app(g_app_info_get_default_for_type("inode/directory", FALSE));
  if (!app) return launch_default(uri);
  GError* error = nullptr;
  GList uris = {const_cast<char*>(uri.c_str()), nullptr, nullptr};
  if (!g_app_info_launch_uris(app.get(), &uris, nullptr, &error)) return std::unexpected(take_message(error));
  return {};
}

std::string containing_folder(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

}  // namespace

LaunchResult show_folder(std::string_view path) {
  if (has_nul(path)) return std::unexpected(os_error_text(EINVAL));
  auto uri = file_uri(std::string(path));
  if (!uri) return std::unexpected(uri.error());
  if (ask_file_manager("ShowFolders", *uri)) return {};
  return launch_folder_handler(*uri);
}

LaunchResult show_item(std::string_view path) {
  if (has_nul(path)) return std::unexpected(os_error_text(EINVAL));
  auto uri = file_uri(std::string(path));
  if (!uri) return std::unexpected(uri.error());
  if (ask_file_manager("ShowItems", *uri)) return {};
  auto folder_uri = file_uri(containing_folder(path));
  if (!folder_uri) return std::unexpected(folder_uri.error());
  return launch_folder_handler(*folder_uri);
}

LaunchResult open_path(std::string_view path) {
  if (has_nul(path)) return std::unexpected(os_error_text(EINVAL));
  std::string target(path);
  struct stat st{};
  if (stat(target.c_str(), &st) != 0) return std::unexpected(last_os_error_text());
  auto uri = file_uri(target);
  if (!uri) return std::unexpected(uri.error());
  return launch_default(*uri);
}

LaunchResult open_uri(std::string_view uri) {
  if (has_nul(uri)) return std::unexpected(os_error_text(EINVAL));
  return launch_default(std::string(uri));
}

}  // namespace tidelark::platform
