// The folder chooser: the shell's IFileOpenDialog in folder mode.

#include <shobjidl.h>
#include <wrl/client.h>

#include "lib/shell/windows/folder_picker.hpp"
#include "platform/windows/wide.hpp"

namespace tidelark::shell::windows {

// Runs on a thread where COM is initialised; Show blocks in its own message loop until the dialog
// closes. A COM or shell failure gives nullopt just as cancelling does.
std::optional<std::string> pick_folder(HWND owner, const std::string& title, const std::string& start_folder) {
  using Microsoft::WRL::ComPtr;
  ComPtr<IFileOpenDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                              reinterpret_cast<void**>(dialog.GetAddressOf())))) {
    return std::nullopt;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // The flags are added to the dialog's defaults, not put in their place. FOS_FORCEFILESYSTEM
  // keeps the choice to items with a real path, which SIGDN_FILESYSPATH below relies on.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR);
  dialog->SetTitle(platform::windows::widen(title).c_str());
  // A start folder that no longer parses is skipped, and the dialog opens where the shell chooses.
  if (!start_folder.empty()) {
    ComPtr<IShellItem> folder;
    if (SUCCEEDED(SHCreateItemFromParsingName(platform::windows::widen(start_folder).c_str(), nullptr, IID_IShellItem,
                                              reinterpret_cast<void**>(folder.GetAddressOf())))) {
      dialog->SetFolder(folder.Get());
    }
  }
  // Cancelled, or no choice: both are "nothing picked".
  if (FAILED(dialog->Show(owner))) return std::nullopt;
  ComPtr<IShellItem> chosen;
  if (FAILED(dialog->GetResult(&chosen))) return std::nullopt;
  PWSTR path = nullptr;
  if (FAILED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path)) || path == nullptr) return std::nullopt;
  std::string text = platform::windows::narrow(path);
  CoTaskMemFree(path);
  return text;
}

}  // namespace tidelark::shell::windows
