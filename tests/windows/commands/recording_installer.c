/* A stand-in installer for the install tests: writes its arguments, one a
   line, to record.txt beside itself, so a test sees whether and how it ran. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  wchar_t path[32768];
  DWORD length = GetModuleFileNameW(NULL, path, 32768);
  if (length == 0 || length >= 32768) return 1;
  wchar_t* slash = wcsrchr(path, L'\\');
  if (slash == NULL) return 1;
  wcscpy(slash + 1, L"record.txt");
  FILE* out = _wfopen(path, L"wb");
  if (out == NULL) return 1;
  for (int i = 1; i < argc; ++i) fprintf(out, "%ls\n", argv[i]);
  fclose(out);
  return 0;
}
