// 64-bit sizes kept as a pair of 32-bit halves, as file and volume sizes travel
// through the engine.
#pragma once

#include <cstdint>

namespace rv {

struct Size64 {
    uint32_t high = 0;
    uint32_t low = 0;

    static Size64 From(uint64_t v) {
        return {static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
    }
    uint64_t value() const { return (static_cast<uint64_t>(high) << 32) | low; }
};

// Adds an unsigned 32-bit value, carrying into the high half.
inline Size64 Add(Size64 s, uint32_t v) {
    uint32_t low = s.low + v;
    return {s.high + (low < s.low ? 1u : 0u), low};
}

// Subtracts an unsigned 32-bit value, borrowing from the high half.
inline Size64 Subtract(Size64 s, uint32_t v) {
    return {s.high - (s.low < v ? 1u : 0u), s.low - v};
}

// Divides by `unit` rounding up, (value + unit - 1) / unit, and gives the low 32 bits
// of the quotient. The signed 64-bit division underneath yields the largest positive
// 64-bit value for a zero unit, whose low half is 0xFFFFFFFF.
inline uint32_t DivideRoundUp(Size64 s, uint32_t unit) {
    if (unit == 0) return 0xFFFFFFFFu;
    uint64_t v = s.value();
    return static_cast<uint32_t>(v / unit + (v % unit != 0 ? 1u : 0u));
}

}  // namespace rv
