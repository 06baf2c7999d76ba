#include "platform/trash.hpp"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/windows/wide.hpp"

namespace tidelark::platform {
namespace {

std::string hresult_text(HRESULT result) {
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) return windows::error_text(HRESULT_CODE(result));
  return windows::error_text(static_cast<DWORD>(result));
}

template <class T>
struct Released {
  T* object = nullptr;
  ~Released() {
    if (object != nullptr) object->Release();
  }
};

// IFileOperation with recycle-on-delete, no dialogs. E_NOTIMPL where the
// system lacks it (Wine).
HRESULT recycle_with_file_operation(const std::wstring& path) {
  Released<IFileOperation> operation;
  HRESULT result = CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&operation.object));
  if (FAILED(result)) return result;
  result = operation.object->SetOperationFlags(FOFX_RECYCLEONDELETE | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI |
                                               FOFX_EARLYFAILURE);
  if (FAILED(result)) return result;
  Released<IShellItem> item;
  result = SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&item.object));
  if (FAILED(result)) return result;
  result = operation.object->DeleteItem(item.object, nullptr);
  if (FAILED(result)) return result;
  result = operation.object->PerformOperations();
  if (FAILED(result)) return result;
  BOOL aborted = FALSE;
  if (SUCCEEDED(operation.object->GetAnyOperationsAborted(&aborted)) && aborted) return E_ABORT;
  return S_OK;
}

// The older shell call, with undo (the recycle bin); an int error code.
int recycle_with_file_operation_w(const std::wstring& path) {
  std::wstring from = path;
  from.push_back(L'\0');  // a list of names, ended by an empty one
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  const int result = SHFileOperationW(&operation);
  if (result == 0 && operation.fAnyOperationsAborted) return ERROR_CANCELLED;
  return result;
}

}  // namespace

std::expected<void, std::string> move_to_trash(const std::filesystem::path& path) {
  // The shell wants a full path, and no \\?\ prefix.
  std::error_code error;
  const std::wstring full = std::filesystem::absolute(path, error).make_preferred().native();
  if (error || full.empty()) return std::unexpected(windows::error_text(ERROR_INVALID_NAME));
  if (GetFileAttributesW(windows::system_path(full).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return std::unexpected(windows::last_error_text());
  }
  // A drive without a recycle bin (a network share, some removable media)
  // would make the shell delete outright: refuse there instead.
  SHQUERYRBINFO bin{};
  bin.cbSize = sizeof bin;
  if (HRESULT result = SHQueryRecycleBinW(full.c_str(), &bin); FAILED(result)) {
    return std::unexpected(hresult_text(result));
  }
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  HRESULT result = recycle_with_file_operation(full);
  if (result == E_NOTIMPL || result == REGDB_E_CLASSNOTREG) {
    const int code = recycle_with_file_operation_w(full);
    result = code == 0 ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(code));
  }
  if (SUCCEEDED(com)) CoUninitialize();
  if (FAILED(result)) return std::unexpected(hresult_text(result));
  // The shell reports success for some refusals; the name must be gone.
  if (GetFileAttributesW(windows::system_path(full).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return std::unexpected(windows::error_text(ERROR_ACCESS_DENIED));
  }
  return {};
}

}  // namespace tidelark::platform

namespace tidelark::platform {

// The recycle bin keeps no freedesktop info files and its items are reached
// through the shell, not by device and inode: none are found here, so an
// undo names the recycled files it cannot bring back instead of guessing.
std::map<std::pair<std::uint64_t, std::uint64_t>, TrashedFile> trash_items(const std::filesystem::path& /*folder*/) {
  return {};
}

}  // namespace tidelark::platform
