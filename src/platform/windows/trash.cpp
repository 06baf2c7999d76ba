#include "platform/trash.hpp"

#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "platform/batch_files.hpp"
#include "platform/trash_info.hpp"
#include "platform/whole_file.hpp"

#include "platform/windows/wide.hpp"

namespace tidelark::platform {
namespace {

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
    return std::unexpected(windows::hresult_text(result));
  }
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  HRESULT result = recycle_with_file_operation(full);
  if (result == E_NOTIMPL || result == REGDB_E_CLASSNOTREG) {
    const int code = recycle_with_file_operation_w(full);
    result = code == 0 ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(code));
  }
  if (SUCCEEDED(com)) CoUninitialize();
  if (FAILED(result)) return std::unexpected(windows::hresult_text(result));
  // The shell reports success for some refusals; the name must be gone.
  if (GetFileAttributesW(windows::system_path(full).c_str()) != INVALID_FILE_ATTRIBUTES) {
    return std::unexpected(windows::error_text(ERROR_ACCESS_DENIED));
  }
  return {};
}

}  // namespace tidelark::platform

namespace tidelark::platform {
namespace {

namespace fs = std::filesystem;
using TrashIndex = std::map<std::pair<std::uint64_t, std::uint64_t>, TrashedFile>;

// An info file is a few hundred bytes; anything larger is not one.
constexpr std::uint64_t kInfoLimit = 64 * 1024;

void add_item(const fs::path& file, const fs::path& info, const fs::path& original, TrashIndex& out) {
  auto identity = file_identity(file);
  if (!identity) return;
  out[{identity->device, identity->inode}] = TrashedFile{file, info, original};
}

std::wstring user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::wstring out;
  if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* text = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      out = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return out;
}

// The recycle bin of the volume holding `folder`: each item is a $R file
// with a $I file of the same suffix beside it.
void index_recycle_bin(const fs::path& folder, TrashIndex& out) {
  std::wstring root(MAX_PATH + 1, L'\0');
  if (!GetVolumePathNameW(folder.c_str(), root.data(), static_cast<DWORD>(root.size()))) return;
  root.resize(std::wcslen(root.c_str()));
  const std::wstring sid = user_sid();
  if (sid.empty()) return;
  const fs::path bin = fs::path(root) / L"$Recycle.Bin" / sid;
  std::error_code error;
  for (fs::directory_iterator it(bin, error), last; !error && it != last; it.increment(error)) {
    const std::wstring name = it->path().filename().native();
    if (!name.starts_with(L"$I")) continue;
    auto text = read_whole_file(it->path(), kInfoLimit);
    if (!text) continue;
    auto item = recycled_item(*text);
    if (!item) continue;
    add_item(bin / (L"$R" + name.substr(2)), it->path(),
             fs::path(std::wstring(item->original.begin(), item->original.end())), out);
  }
}

// Wine's path of a host (Unix) path; nothing outside Wine.
std::optional<fs::path> wine_dos_path(const std::string& host) {
  using Convert = WCHAR* (*)(LPCSTR);
  static const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (convert == nullptr) return std::nullopt;
  WCHAR* text = convert(host.c_str());
  if (text == nullptr) return std::nullopt;
  fs::path out(text);
  HeapFree(GetProcessHeap(), 0, text);
  return out;
}

std::string host_variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return windows::narrow(value);
}

// Under Wine the recycle bin is the host's freedesktop trash, in the home
// trash only, found the way Wine finds it. Wine gives each drive letter its
// own volume number, and the trash is reached through another one (Z:) than
// its files came from (C:): an item is keyed by the volume of the drive it
// was trashed from, as the journal saw it then. The move into the trash kept
// its host inode.
void index_wine_trash(TrashIndex& out) {
  std::string data = host_variable(L"XDG_DATA_HOME");
  if (!data.starts_with('/')) {
    const std::string home = host_variable(L"HOME");
    if (!home.starts_with('/')) return;
    data = home + "/.local/share";
  }
  auto trash = wine_dos_path(data + "/Trash");
  if (!trash) return;
  std::map<std::wstring, std::optional<std::uint64_t>> volumes;  // by drive
  std::error_code error;
  for (fs::directory_iterator it(*trash / L"files", error), last; !error && it != last; it.increment(error)) {
    const fs::path info = *trash / L"info" / (it->path().filename().native() + L".trashinfo");
    auto text = read_whole_file(info, kInfoLimit);
    if (!text) continue;
    auto host = trash_info_path(*text);
    if (!host || !host->starts_with('/')) continue;
    auto original = wine_dos_path(*host);
    auto identity = file_identity(it->path());
    if (!original || !identity) continue;
    auto [volume, fresh] = volumes.try_emplace(original->root_path().native());
    if (fresh) volume->second = folder_device(original->root_path());
    if (!volume->second) continue;
    out[{*volume->second, identity->inode}] = TrashedFile{it->path(), info, *original};
  }
}

}  // namespace

// Both trash folders are read as files: the shell's view of the recycle bin
// gives no stored file's path under Wine.
std::map<std::pair<std::uint64_t, std::uint64_t>, TrashedFile> trash_items(const std::filesystem::path& folder) {
  TrashIndex out;
  std::error_code error;
  const fs::path full = fs::absolute(folder, error);
  if (error) return out;
  index_recycle_bin(full, out);
  index_wine_trash(out);
  return out;
}

}  // namespace tidelark::platform
