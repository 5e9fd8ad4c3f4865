// The CD-ROM error detection code of ECMA-130: a 32-bit CRC with the polynomial
// x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, least significant bit first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rv {

// Builds the 256-entry table (entry 1 is 0x90910101).
void BuildEdcTable(std::array<uint32_t, 256>& table);

// The engine's table, built at the first engine start (BuildEngineEdcTable, which
// RvInit calls); entry 0 stays -1 until then.
const std::array<uint32_t, 256>& EngineEdcTable();
// Builds the engine's table unless it is built.
void BuildEngineEdcTable();

// EDC over `len` bytes with a built table, initial value 0, no final inversion.
uint32_t ComputeEdc(const std::array<uint32_t, 256>& table, const uint8_t* data, size_t len);

}  // namespace rv
