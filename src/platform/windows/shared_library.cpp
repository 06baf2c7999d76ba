#include "platform/shared_library.hpp"

#include "platform/windows/wide.hpp"

namespace tidelark::platform {

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::string& name) {
  // The program's folder and System32 only, never the current folder.
  HMODULE handle = LoadLibraryExW(windows::widen(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(reinterpret_cast<void*>(handle)));
}

void* SharedLibrary::symbol(const char* name) const {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

}  // namespace tidelark::platform
