// ECMA-119 structures the writer records and the readers of this engine parse back:
// directory records, path table records and volume descriptors.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/block_sizes.h"

namespace rv {

// How a reader takes ECMA-119's both-endian fields: both halves must agree, or the
// little-endian half alone. The session importer reads the little half, as readers of
// discs do: a disc whose writer got the big halves wrong still reads.
enum class BothEndian { kAgree, kLittleHalf };

// ECMA-119 9.1 directory record.
struct DirectoryRecord {
    uint8_t extAttrLength = 0;
    uint32_t extent = 0;
    uint32_t dataLength = 0;
    std::array<uint8_t, 7> date{};
    uint8_t flags = 0;  // 0x01 hidden, 0x02 directory, 0x80 more extents follow
    uint8_t unitSize = 0;
    uint8_t gapSize = 0;
    uint16_t volumeSequence = 1;
    std::string identifier;
    std::vector<uint8_t> systemUse;

    // Length on the disc (IsoRecordLength).
    uint32_t length() const;
    // Writes the record at `out` (length() bytes) and returns its length.
    uint32_t serialise(uint8_t* out) const;
    // Reads a record of at most `avail` bytes; false when it is malformed (shorter than
    // 34 bytes, longer than `avail`, an identifier past its end, or, with kAgree, a
    // both-endian field whose halves differ). `*length` receives its length; 0 means the
    // rest of the sector is unused.
    static bool parse(const uint8_t* p, size_t avail, DirectoryRecord* out, uint32_t* length,
                      BothEndian both = BothEndian::kAgree);

    bool isDirectory() const { return (flags & 0x02) != 0; }
    bool isHidden() const { return (flags & 0x01) != 0; }
};

// ECMA-119 9.4 path table record.
struct PathTableRecord {
    uint8_t extAttrLength = 0;
    uint32_t extent = 0;
    uint16_t parent = 1;
    std::string identifier;

    uint32_t length() const;
    uint32_t serialise(uint8_t* out, bool big_endian) const;
    static bool parse(const uint8_t* p, size_t avail, bool big_endian, PathTableRecord* out,
                      uint32_t* length);
};

// ECMA-119 8.4 primary and 8.5 supplementary volume descriptors; the text fields are
// kept as the bytes that lie in them.
struct VolumeDescriptor {
    uint8_t type = 1;
    uint8_t version = 1;
    std::array<uint8_t, 32> systemId{};
    std::array<uint8_t, 32> volumeId{};
    uint32_t volumeSpaceSize = 0;
    std::array<uint8_t, 32> escapes{};
    uint16_t volumeSetSize = 1;
    uint16_t volumeSequence = 1;
    uint16_t blockSize = kBlockBytes;
    uint32_t pathTableSize = 0;
    uint32_t pathTableL = 0;
    uint32_t pathTableM = 0;
    DirectoryRecord root;
    std::array<uint8_t, 128> volumeSetId{};
    std::array<uint8_t, 128> publisherId{};
    std::array<uint8_t, 128> preparerId{};
    std::array<uint8_t, 128> applicationId{};
    std::array<uint8_t, 37> copyrightFile{}, abstractFile{}, bibliographicFile{};
    std::array<uint8_t, 17> created{}, modified{}, expires{}, effective{};
    uint8_t fileStructureVersion = 1;
    std::array<uint8_t, 512> applicationUse{};

    void serialise(uint8_t out[kBlockBytes]) const;
    static bool parse(const uint8_t in[kBlockBytes], VolumeDescriptor* out);
    // The same for a buffer of `avail` bytes: false when it is shorter than a sector,
    // lacks the standard identifier or holds a malformed root record.
    static bool parse(const uint8_t* in, size_t avail, VolumeDescriptor* out, BothEndian both);
};

// ECMA-119 8.1 the start of every volume descriptor: its type and the standard
// identifier "CD001".
struct VolumeDescriptorHeader {
    static constexpr uint8_t kPrimary = 1;
    static constexpr uint8_t kSupplementary = 2;
    static constexpr uint8_t kTerminator = 255;

    uint8_t type = 0;
    uint8_t version = 0;
    // False when `avail` holds less than the header or no standard identifier.
    static bool parse(const uint8_t* in, size_t avail, VolumeDescriptorHeader* out);
};

// ECMA-119 8.3 volume descriptor set terminator.
void SerialiseTerminator(uint8_t out[kBlockBytes]);

}  // namespace rv
