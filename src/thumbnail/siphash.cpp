/*
 * Computes a keyed 64-bit hash: the keys seed four words, each 8-byte block is mixed in with one
 * round, and a closing block takes the same path before three final rounds fold the words
 * together.
 */
#include "thumbnail/siphash.hpp"

#include <bit>

#include "utils/byte_order.hpp"

namespace tidelark::thumbnail {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

std::uint64_t siphash13(std::span<const std::uint8_t> data, std::uint64_t k0, std::uint64_t k1) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = data.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(le64(data, i));

  // The last block carries the message length in its top byte.
  std::uint64_t last = static_cast<std::uint64_t>(data.size() & 0xff) << 56;
  // With 11 bytes, whole is 8 and bytes 8 to 10 fill bits 0 to 23. At most seven bytes are left
  // over, so they stay below the length in bits 56 to 63.
  for (std::size_t i = whole; i < data.size(); ++i) last |= static_cast<std::uint64_t>(data[i]) << (8 * (i - whole));
  s.compress(last);

  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace tidelark::thumbnail
