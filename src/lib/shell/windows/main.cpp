// tidelark.exe: the desktop program (one window showing the embedded
// interface). A GUI program: it has no console to write to.

#include <windows.h>

#include <shellapi.h>

#include "lib/shell/windows/app.hpp"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  auto folders = tidelark::shell::windows::folder_arguments(argv != nullptr ? argc : 0, argv);
  if (argv != nullptr) LocalFree(static_cast<void*>(argv));
  return tidelark::shell::windows::run(instance, folders);
}
