#pragma once

#include <cstdint>
#include <span>

namespace tidelark::thumbnail {

// SipHash-1-3 (one compression round, three finalisation rounds) with the
// two 64-bit keys given.
std::uint64_t siphash13(std::span<const std::uint8_t> data, std::uint64_t k0 = 0, std::uint64_t k1 = 0);

}  // namespace tidelark::thumbnail
