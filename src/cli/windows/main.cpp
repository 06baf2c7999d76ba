// The Windows entry point: arguments arrive as UTF-16 and are handed on as
// UTF-8; the console shows the program's UTF-8 output as such.

#include <windows.h>

#include "cli/app.hpp"

namespace {

std::string utf8(const wchar_t* text) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  out.pop_back();
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  tidelark::cli::Arguments words;
  for (int i = 1; i < argc; ++i) words.push_back(utf8(argv[i]));
  const UINT console = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  const int status = tidelark::cli::run_program(words);
  if (console != 0) SetConsoleOutputCP(console);
  return status;
}
