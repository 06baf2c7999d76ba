/*
 * Builds the one string CreateProcessW takes from a program and its arguments, each quoted on its
 * own and joined by a space.
 */
#include "platform/windows/command_line.hpp"

#include "platform/windows/wide.hpp"

namespace tidelark::platform::windows {

std::wstring quote_argument(const std::wstring& argument) {
  // An empty argument is quoted too, or it would vanish from the line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as such only before a quote.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // The closing quote follows, so trailing backslashes are doubled: `a b\` becomes `"a b\\"`.
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring command_line(const std::wstring& program, const std::vector<std::string>& args) {
  std::wstring line = quote_argument(program);
  for (const auto& arg : args) line += L" " + quote_argument(widen(arg));
  return line;
}

}  // namespace tidelark::platform::windows
