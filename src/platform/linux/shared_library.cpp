/*
 * Loads a library with dlopen and finds its symbols by name.
 */
#include "platform/shared_library.hpp"

#include <dlfcn.h>

namespace tidelark::platform {

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::string& name) {
  // RTLD_NOW makes unresolved functions fail here instead of at their first call.
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

void* SharedLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace tidelark::platform
