// The Windows entry point: arguments arrive as UTF-16 and are handed on as
// UTF-8; the console shows the program's UTF-8 output as such.

#include <windows.h>

#include "cli/app.hpp"
#include "platform/windows/wide.hpp"

int wmain(int argc, wchar_t** argv) {
  tidelark::cli::Arguments words;
  for (int i = 1; i < argc; ++i) words.push_back(tidelark::platform::windows::narrow(argv[i]));
  const UINT console = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  const int status = tidelark::cli::run_program(words);
  if (console != 0) SetConsoleOutputCP(console);
  return status;
}
