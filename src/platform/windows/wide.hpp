#pragma once

// Text and path helpers shared by the Windows services: the system speaks
// UTF-16, the program's texts are UTF-8.

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

// mingw-w64's headers lack it: "The create operation stopped after reaching
// a symbolic link".
#ifndef ERROR_STOPPED_ON_SYMLINK
#define ERROR_STOPPED_ON_SYMLINK 681L
#endif

namespace tidelark::platform::windows {

// UTF-8 to UTF-16; ill-formed bytes become U+FFFD.
std::wstring widen(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);

// The path as the system's calls take it: relative paths and paths near
// MAX_PATH or longer get extended_path(), so no call is cut at 260
// characters (248 for folders made); shorter absolute ones stay as they are.
std::wstring system_path(const std::filesystem::path& path);

// The \\?\ form of `path` (\\?\UNC\ for a share), made absolute: the
// system takes it as it is, so it holds no "/" and no "." or ".." parts.
// Empty when the path cannot be made absolute.
std::wstring extended_path(const std::filesystem::path& path);

// The system's message for a Windows error code, without the line break it
// ends with, then " (os error N)".
std::string error_text(DWORD code);

// The text for a failed COM call: a Windows error carried in it as
// error_text() gives it; any other code as the system's message (or the
// imaging component's meaning, which the system has no message for), then
// " (os error 0x88982F50)".
std::string hresult_text(HRESULT result);

// error_text(GetLastError()).
std::string last_error_text();

// The system handle behind a C runtime descriptor (the int the shared
// headers keep for an open file).
HANDLE handle_of(int descriptor);

// Writes all of `data` to the file; 0 or the Windows error code.
DWORD write_all(HANDLE file, std::string_view data);

// Closes a handle when the scope ends.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void reset(HANDLE handle = nullptr) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace tidelark::platform::windows
