// Sizes of ISO 9660 directory records, shared by the layout and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/block_sizes.h"

namespace rv {

// Largest extent of one directory record: the 32-bit data length, whole sectors.
inline constexpr uint64_t kMaxExtentBytes = 0xFFFFF800u;
inline constexpr uint32_t kMaxExtentSectors = static_cast<uint32_t>(kMaxExtentBytes / kBlockBytes);

// Directory records a file needs: one per extent (ECMA-119 6.5.1 multi-extent files).
inline uint32_t IsoExtentCount(uint64_t size) {
    return size <= kMaxExtentBytes
               ? 1u
               : static_cast<uint32_t>((size + kMaxExtentBytes - 1) / kMaxExtentBytes);
}

// One extent of a file's directory records: where it lies and how many bytes it holds.
struct IsoExtent {
    uint32_t location;
    uint32_t length;
};

// The extents a file's directory records name, in order. On a layer-jump recording the
// image's sectors from jump_start on lie gap sectors further: an extent there moves by
// the gap, one across jump_start is split there (one more record). Files recorded at
// absolute addresses are not moved. jump_start 0: no jump.
inline std::vector<IsoExtent> IsoFileExtents(uint32_t address, uint64_t size, bool absolute,
                                             uint32_t jump_start, uint32_t gap) {
    std::vector<IsoExtent> out;
    const uint32_t records = IsoExtentCount(size);
    out.reserve(records + 1);
    for (uint32_t k = 0; k < records; ++k) {
        const uint64_t rest = size - static_cast<uint64_t>(k) * kMaxExtentBytes;
        const uint32_t start = address + k * kMaxExtentSectors;
        const uint32_t length =
            static_cast<uint32_t>(rest < kMaxExtentBytes ? rest : kMaxExtentBytes);
        const uint32_t end = start + (length + kBlockBytes - 1) / kBlockBytes;
        if (jump_start != 0 && start < jump_start && end > jump_start) {
            const uint32_t first = (jump_start - start) * kBlockBytes;
            out.push_back({start, first});
            out.push_back({jump_start + gap, length - first});
        } else if (jump_start != 0 && start >= jump_start && !absolute) {
            out.push_back({start + gap, length});
        } else {
            out.push_back({start, length});
        }
    }
    return out;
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
