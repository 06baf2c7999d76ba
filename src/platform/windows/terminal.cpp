#include "platform/terminal.hpp"

#include <windows.h>

namespace tidelark::platform {
namespace {

HANDLE handle(OutputStream stream) {
  return GetStdHandle(stream == OutputStream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

}  // namespace

// A console, not a pipe or a file (GetConsoleMode only works on a console).
bool is_terminal(OutputStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(handle(stream), &mode) != 0;
}

int terminal_columns(OutputStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(handle(stream), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace tidelark::platform
