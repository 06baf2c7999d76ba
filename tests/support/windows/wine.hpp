#pragma once

// Whether the Windows test programs run under Wine, which some services
// only partly have.

#include <windows.h>

namespace tidelark::test {

// Wine's own ntdll exports its version; Windows' does not.
inline bool under_wine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace tidelark::test
