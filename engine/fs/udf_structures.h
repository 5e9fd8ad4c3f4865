// ECMA-167 / UDF 1.02 pieces the UDF writer records: descriptor tags with their CRC,
// entity identifiers, allocation descriptors, file identifier descriptors and file
// entries, each with a matching parse.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rv {

// Tag identifiers (ECMA-167 3/7.2.1, 4/7.2.1).
enum UdfTagId : uint16_t {
    kTagPrimaryVolume = 1,
    kTagAnchor = 2,
    kTagImplementationUse = 4,
    kTagPartition = 5,
    kTagLogicalVolume = 6,
    kTagUnallocatedSpace = 7,
    kTagTerminating = 8,
    kTagIntegrity = 9,
    kTagFileSet = 256,
    kTagFileIdentifier = 257,
    kTagFileEntry = 261,
    kTagExtendedAttributeHeader = 262,
};

// CRC of ITU-T V.41: polynomial 0x1021, initial 0, most significant bit first.
uint16_t UdfCrc(const uint8_t* data, size_t n);

// ECMA-167 3/7.2 descriptor tag.
struct UdfTag {
    uint16_t id = 0;
    uint16_t version = 2;
    uint16_t serial = 1;
    uint16_t crc = 0;
    uint16_t crcLength = 0;
    uint32_t location = 0;

    // Writes the tag in front of the descriptor at `desc`, computing the CRC over the
    // `crc_length` bytes after it and the checksum.
    static void Finish(uint8_t* desc, uint16_t id, uint32_t location, uint16_t crc_length);
    // Reads a tag; false when its checksum or CRC does not verify or the CRC runs past
    // `avail`.
    static bool Parse(const uint8_t* desc, size_t avail, UdfTag* out);
};

// ECMA-167 1/7.4 entity identifier: flags, identifier, suffix.
void PutEntityId(uint8_t* p, const char* id, std::array<uint8_t, 8> suffix = {});
// ECMA-167 1/7.2.1 character set specification: CS0, "OSTA Compressed Unicode".
void PutCharspec(uint8_t* p);

// ECMA-167 4/14.14.1 short allocation descriptor.
struct ShortAd {
    uint32_t length = 0;  // bytes; the top two bits (extent type) 0
    uint32_t position = 0;
    void serialise(uint8_t* p) const;
    static ShortAd parse(const uint8_t* p);
};

// ECMA-167 4/14.14.2 long allocation descriptor.
struct LongAd {
    uint32_t length = 0;
    uint32_t block = 0;
    uint16_t partition = 0;
    void serialise(uint8_t* p) const;
    static LongAd parse(const uint8_t* p);
};

// ECMA-167 4/14.4 file identifier descriptor.
struct FileIdentifier {
    uint8_t characteristics = 0;  // 0x01 hidden, 0x02 directory, 0x08 parent
    LongAd icb;
    std::string name;  // compressed: the compression identifier, then the characters

    uint32_t length() const;
    // Writes the descriptor with its tag at `location` and returns its length.
    uint32_t serialise(uint8_t* out, uint32_t location) const;
    static bool parse(const uint8_t* p, size_t avail, FileIdentifier* out, uint32_t* length);
};

// ECMA-167 4/14.9 file entry, the fields the writer sets.
struct FileEntry {
    uint8_t fileType = 5;  // 4 directory, 5 file
    uint16_t permissions = 0;
    uint16_t linkCount = 1;
    uint64_t informationLength = 0;
    std::array<uint8_t, 12> time{};  // access, modification and attribute time
    uint64_t uniqueId = 0;
    std::vector<ShortAd> ads;

    // Writes the entry and its extended attributes at `out` (one sector) and returns
    // its length.
    uint32_t serialise(uint8_t* out, uint32_t location) const;
    static bool parse(const uint8_t* p, size_t avail, FileEntry* out);
};

// Implementation identifier of every descriptor that has one.
inline constexpr const char* kUdfImplementation = "*RvKit";
// Suffix of a UDF identifier: the UDF revision 1.02.
inline constexpr std::array<uint8_t, 8> kUdfRevisionSuffix = {0x02, 0x01};

}  // namespace rv
