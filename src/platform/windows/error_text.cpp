/*
 * Turns Win32 error codes and HRESULTs into one line of text that ends in the code, such as "...
 * (os error 5)". An HRESULT that wraps a Win32 code is unwrapped and takes the plain path; others
 * are looked up first in a fixed table of imaging codes, then among the system's messages. A code
 * found in neither still gives "Unknown error" with its number, so the result is never empty.
 */
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/windows/wide.hpp"

namespace tidelark::platform::windows {
namespace {

// The system has no message for the imaging component's own codes: what
// each means for the picture being read or written.
const char* imaging_text(HRESULT result) {
  // HRESULT is signed and these codes have the top bit set, so the switch runs on the unsigned
  // value to match its labels.
  switch (static_cast<std::uint32_t>(result)) {
    case 0x88982F04U:
      return "Image codec called out of order";
    case 0x88982F05U:
      return "Image value out of range";
    case 0x88982F07U:
      return "Unknown image format";
    case 0x88982F0BU:
      return "Image codec version not supported";
    case 0x88982F0CU:
      return "Image codec not initialized";
    case 0x88982F40U:
      return "Image property not found";
    case 0x88982F41U:
      return "Image property not supported";
    case 0x88982F44U:
      return "Image codec has no thumbnail";
    case 0x88982F45U:
      return "Image palette unavailable";
    case 0x88982F48U:
      return "Internal error of the image codec";
    case 0x88982F50U:
      return "No image codec for this format";
    case 0x88982F51U:
      return "Image size out of range";
    case 0x88982F52U:
      return "Too much image metadata";
    case 0x88982F60U:
      return "Image data is damaged";
    case 0x88982F61U:
      return "Image header is damaged";
    case 0x88982F62U:
      return "Image frame missing";
    case 0x88982F63U:
      return "Image metadata header is damaged";
    case 0x88982F70U:
      return "Image stream data is damaged";
    case 0x88982F71U:
      return "Image stream write failed";
    case 0x88982F72U:
      return "Image stream read failed";
    case 0x88982F73U:
      return "Image stream not available";
    case 0x88982F80U:
      return "Image pixel format not supported";
    case 0x88982F81U:
      return "Image operation not supported";
    case 0x88982F8AU:
      return "Image codec failed to start";
    case 0x88982F8BU:
      return "Image buffer too small";
    case 0x88982F8EU:
      return "Image metadata of unexpected size";
    // Null sends hresult_text on to the system's own messages.
    default:
      return nullptr;
  }
}

std::string system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer, hence LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 as they stand,
  // since no arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message;
  if (length > 0 && buffer != nullptr) message.assign(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  // System messages usually end in a line break, which would split the text from the code appended
  // after it.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  return narrow(message);
}

}  // namespace

std::string error_text(DWORD code) {
  const std::string message = system_message(code);
  return (message.empty() ? "Unknown error" : message) + " (os error " + std::to_string(code) + ")";
}

std::string hresult_text(HRESULT result) {
  // The low 16 bits hold the Win32 code: 0x80070005 becomes 5 and reads just as error_text(5)
  // does.
  if (HRESULT_FACILITY(result) == FACILITY_WIN32) return error_text(HRESULT_CODE(result));
  const auto code = static_cast<DWORD>(result);
  std::string message;
  if (const char* known = imaging_text(result)) {
    message = known;
  } else {
    message = system_message(code);
    if (message.empty()) message = "Unknown error";
  }
  // "0x", eight digits and the NUL take 11 of the 16 characters.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
  return message + " (os error " + hex + ")";
}

}  // namespace tidelark::platform::windows
