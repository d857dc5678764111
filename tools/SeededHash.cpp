/*
 * Hashes a string in 8-byte words: the state starts from the process's key, absorbs each word and
 * then a last one holding the tail and the length, and is mixed three more times before it is
 * folded to 64 bits.
 */
#include "SeededHash.h"

#include <cstring>
#include <random>

namespace {

struct Key {
  std::uint64_t k0, k1;
};

Key drawKey() {
  std::random_device source;
  Key key;
  key.k0 = (static_cast<std::uint64_t>(source()) << 32) ^ source();
  key.k1 = (static_cast<std::uint64_t>(source()) << 32) ^ source();
  return key;
}

// b must be 1 to 63: a shift by 64 would be undefined.
inline std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

}  // namespace

std::uint64_t seededHash(std::string_view s) {
  // Drawn at the first call and kept, so equal strings hash alike for the whole run.
  static const Key key = drawKey();
  State st{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
           key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  const char* p = s.data();
  std::size_t n = s.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t m;
    std::memcpy(&m, p, 8);  // little-endian machines: the reference order
    st.absorb(m);
  }
  // At most 7 tail bytes fill the low 56 bits; the length modulo 256 on top separates "a" from "a"
  // plus a NUL.
  std::uint64_t last = static_cast<std::uint64_t>(s.size()) << 56;
  for (std::size_t i = 0; i < n; ++i) last |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  st.absorb(last);
  st.v2 ^= 0xff;
  st.round();
  st.round();
  st.round();
  return st.v0 ^ st.v1 ^ st.v2 ^ st.v3;
}
