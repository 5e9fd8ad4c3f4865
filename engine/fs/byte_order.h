// Little-, big- and both-endian fields of on-disc structures.
#pragma once

#include <cstdint>

namespace rv {

// Stores through bytes, so `p` needs no alignment and the host's byte order does not matter:
// 0x1234 becomes 34 12.
inline void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutBE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The shift falls from 24 to 0, so the highest byte comes first.
inline void PutBE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void PutLE64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// ECMA-119 7.2.3 and 7.3.3: little-endian then big-endian.
inline void PutBoth16(uint8_t* p, uint16_t v) {
    PutLE16(p, v);
    PutBE16(p + 2, v);
}
// Fills eight bytes at `p`: the value 1 gives 01 00 00 00 00 00 00 01.
inline void PutBoth32(uint8_t* p, uint32_t v) {
    PutLE32(p, v);
    PutBE32(p + 4, v);
}

inline uint16_t GetLE16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint16_t GetBE16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
// The top byte is widened to unsigned before its shift, because a value of 0x80 or more moved up
// 24 bits does not fit a signed int.
inline uint32_t GetLE32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint32_t GetBE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
inline uint64_t GetLE64(const uint8_t* p) {
    return GetLE32(p) | (static_cast<uint64_t>(GetLE32(p + 4)) << 32);
}
// A both-endian field is valid when its two halves agree.
inline bool GetBoth32(const uint8_t* p, uint32_t* v) {
    *v = GetLE32(p);
    // The little-endian half is already in `*v` even when this returns false, so callers must test
    // the result before using it.
    return *v == GetBE32(p + 4);
}
inline bool GetBoth16(const uint8_t* p, uint16_t* v) {
    *v = GetLE16(p);
    return *v == GetBE16(p + 2);
}

}  // namespace rv
