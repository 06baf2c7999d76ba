#pragma once

#include <memory>
#include <string>

namespace tidelark::platform {

// A shared library loaded at run time, for heavy optional dependencies that
// only some commands need (loading them at start would slow every start).
// The library stays loaded until the process ends.
class SharedLibrary {
 public:
  // Nothing when the library cannot be loaded.
  static std::unique_ptr<SharedLibrary> open(const std::string& name);

  // The address of `name`, or nullptr.
  void* symbol(const char* name) const;

  template <class Fn>
  bool bind(Fn*& out, const char* name) const {
    out = reinterpret_cast<Fn*>(symbol(name));
    return out != nullptr;
  }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace tidelark::platform
