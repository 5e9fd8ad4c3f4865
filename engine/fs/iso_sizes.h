// Sizes of ISO 9660 directory records, shared by the layout and the writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rv {

// Largest extent of one directory record: the 32-bit data length, whole sectors.
inline constexpr uint64_t kMaxExtentBytes = 0xFFFFF800u;
inline constexpr uint32_t kMaxExtentSectors = static_cast<uint32_t>(kMaxExtentBytes / 2048);

// Directory records a file needs: one per extent (ECMA-119 6.5.1 multi-extent files).
inline uint32_t IsoExtentCount(uint64_t size) {
    return size <= kMaxExtentBytes
               ? 1u
               : static_cast<uint32_t>((size + kMaxExtentBytes - 1) / kMaxExtentBytes);
}

// ECMA-119 9.1: 33 bytes, the identifier, a padding byte when the identifier length is
// even, the system-use data; then one more zero byte when that is odd, so that every
// record has an even length.
inline uint32_t IsoRecordLength(size_t identifier_length, size_t system_use_length) {
    size_t n = 33 + identifier_length + (identifier_length % 2 == 0 ? 1 : 0) + system_use_length;
    return static_cast<uint32_t>(n + (n & 1));
}

// Path table record (ECMA-119 9.4): 8 bytes and the identifier, padded to even.
inline uint32_t PathTableRecordLength(size_t identifier_length) {
    return static_cast<uint32_t>(8 + identifier_length + (identifier_length & 1));
}

inline uint32_t RoundUp4(size_t n) {
    return static_cast<uint32_t>((n + 3) & ~size_t{3});
}

// UDF file identifier descriptor (ECMA-167 4/14.4): 38 bytes and the name, padded to 4.
inline uint32_t UdfFidLength(size_t name_bytes) {
    return RoundUp4(38 + name_bytes);
}

}  // namespace rv
