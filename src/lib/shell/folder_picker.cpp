/*
 * Shows a native folder chooser without waiting for it: the opening call returns once the dialog
 * is shown, and the response handler later passes the result to the caller's callback and releases
 * dialog and state.
 */
#include <memory>

#include "lib/shell/shell.hpp"

namespace tidelark::shell {
namespace {

struct PickerState {
  std::function<void(std::optional<std::string>)> done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership of the state pick_folder allocated, so this may run only once per dialog.
  std::unique_ptr<PickerState> state(static_cast<PickerState*>(data));
  std::optional<std::string> path;
  // Any other response, cancelling included, leaves the path empty, and done still runs.
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* chosen = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)); chosen != nullptr) {
      path = chosen;
      g_free(chosen);
    }
  }
  // Drops the creation reference; the path is already copied.
  g_object_unref(dialog);
  state->done(std::move(path));
}

}  // namespace

void pick_folder(GtkWindow* parent, const std::string& title, const std::string& start_folder,
                 std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // Without a folder GTK opens on "Recent", where no folder can be chosen.
  std::string folder = start_folder.empty() ? g_get_home_dir() : start_folder;
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), new PickerState{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace tidelark::shell
