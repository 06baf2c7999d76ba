#include "platform/local_time.hpp"

#include <windows.h>

namespace tidelark::platform {

// The zone's rules of the year in question (GetTimeZoneInformationForYear),
// so an old photo's local time follows the daylight-saving rules of its year.
std::optional<CivilTime> local_civil_time(std::int64_t unix_seconds) {
  constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;
  // FILETIME reaches from 1601 to the year 30827; SYSTEMTIME stops there too.
  constexpr std::int64_t kLastSecond = 910692730085LL;
  if (unix_seconds < -kSecondsFrom1601To1970 || unix_seconds > kLastSecond) return std::nullopt;
  const auto ticks = static_cast<std::uint64_t>(unix_seconds + kSecondsFrom1601To1970) * 10000000ULL;
  FILETIME instant{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  SYSTEMTIME utc{};
  if (!FileTimeToSystemTime(&instant, &utc)) return std::nullopt;
  DYNAMIC_TIME_ZONE_INFORMATION zone{};
  if (GetDynamicTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return std::nullopt;
  TIME_ZONE_INFORMATION rules{};
  if (!GetTimeZoneInformationForYear(utc.wYear, &zone, &rules)) return std::nullopt;
  SYSTEMTIME local{};
  if (!SystemTimeToTzSpecificLocalTime(&rules, &utc, &local)) return std::nullopt;
  return CivilTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
}

}  // namespace tidelark::platform
