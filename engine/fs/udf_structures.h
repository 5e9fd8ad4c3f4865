// ECMA-167 / UDF 1.02 pieces the UDF writer records and the session importer reads:
// descriptor tags with their CRC, entity identifiers, allocation descriptors, the volume
// descriptors that lead to the file set, file identifier descriptors and file entries.
// Every parse checks that what it reads lies inside the buffer it is given.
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
    // Reads a tag's fields without verifying them; false when `avail` is under 16 bytes.
    static bool Read(const uint8_t* desc, size_t avail, UdfTag* out);
};

// How a reader takes a descriptor's tag: verified (checksum and CRC), or known by its
// identifier alone. The session importer takes the latter and checks every field it
// uses instead, so that a disc with a stale CRC still imports.
enum class TagCheck { kVerified, kIdentifier };

// Reads the tag of a descriptor that must be `id`: false when it is not, when it does
// not verify (kVerified) or when `avail` is under 16 bytes.
bool ParseTagOf(const uint8_t* desc, size_t avail, uint16_t id, TagCheck check, UdfTag* out);

// ECMA-167 1/7.4 entity identifier: flags, identifier, suffix.
void PutEntityId(uint8_t* p, const char* id, std::array<uint8_t, 8> suffix = {});
// ECMA-167 1/7.2.1 character set specification: CS0, "OSTA Compressed Unicode".
void PutCharspec(uint8_t* p);

// ECMA-167 4/14.14.1 short allocation descriptor.
struct ShortAd {
    static constexpr uint32_t kBytes = 8;
    uint32_t length = 0;  // bytes; the top two bits (extent type) 0
    uint32_t position = 0;
    void serialise(uint8_t* p) const;
    static ShortAd parse(const uint8_t* p);
    // ECMA-167 4/14.14.1.1: the extent's type (0 recorded, 1 allocated but unrecorded,
    // 2 unallocated, 3 the next extent of descriptors) and its length in bytes.
    uint32_t extentType() const { return length >> 30; }
    uint32_t bytes() const { return length & 0x3FFFFFFF; }
};

// ECMA-167 4/14.14.2 long allocation descriptor.
struct LongAd {
    static constexpr uint32_t kBytes = 16;
    uint32_t length = 0;
    uint32_t block = 0;
    uint16_t partition = 0;
    void serialise(uint8_t* p) const;
    static LongAd parse(const uint8_t* p);
};

// ECMA-167 1/7.3 timestamp, the fields of a date.
struct UdfTimestamp {
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
    static UdfTimestamp parse(const std::array<uint8_t, 12>& t);
};

// ECMA-167 3/7.1 extent descriptor.
struct ExtentAd {
    uint32_t length = 0;  // bytes
    uint32_t location = 0;
    static ExtentAd parse(const uint8_t* p);
};

// ECMA-167 3/10.2 anchor volume descriptor pointer.
struct AnchorDescriptor {
    static constexpr uint32_t kBytes = 32;
    UdfTag tag;
    ExtentAd mainSequence;
    ExtentAd reserveSequence;
    static bool parse(const uint8_t* p, size_t avail, TagCheck check, AnchorDescriptor* out);
};

// ECMA-167 3/10.5 partition descriptor, the fields that place the partition.
struct PartitionDescriptor {
    static constexpr uint32_t kBytes = 196;
    UdfTag tag;
    uint16_t number = 0;
    uint32_t start = 0;   // the partition's first sector
    uint32_t length = 0;  // in sectors
    static bool parse(const uint8_t* p, size_t avail, TagCheck check, PartitionDescriptor* out);
};

// ECMA-167 3/10.6 logical volume descriptor, the fields that lead to the file set.
struct LogicalVolumeDescriptor {
    static constexpr uint32_t kBytes = 264;
    UdfTag tag;
    uint32_t blockSize = 0;
    LongAd fileSet;  // logical volume contents use: where the file set descriptor lies
    static bool parse(const uint8_t* p, size_t avail, TagCheck check, LogicalVolumeDescriptor* out);
};

// ECMA-167 4/14.1 file set descriptor, the field that leads to the root.
struct FileSetDescriptor {
    static constexpr uint32_t kBytes = 416;
    UdfTag tag;
    LongAd rootIcb;
    static bool parse(const uint8_t* p, size_t avail, TagCheck check, FileSetDescriptor* out);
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
    // The same with the tag taken as `check` says; false also when the implementation
    // use and the identifier run past `avail` (the padding after them may). `*length`
    // receives the length with its padding.
    static bool parse(const uint8_t* p, size_t avail, TagCheck check, FileIdentifier* out,
                      uint32_t* length);

    bool isHidden() const { return (characteristics & 0x01) != 0; }
    // A deleted entry or the parent's: no entry of the directory's own.
    bool isDeletedOrParent() const { return (characteristics & 0x0C) != 0; }
};

// ECMA-167 4/14.9 file entry, the fields the writer sets.
struct FileEntry {
    static constexpr uint32_t kFixedBytes = 176;
    static constexpr uint8_t kTypeDirectory = 4;
    static constexpr uint8_t kTypeFile = 5;
    // ECMA-167 4/14.6.8: the kind of allocation descriptors (the ICB tag's flags, bits 0-2).
    enum AdKind : uint8_t { kShortAds = 0, kLongAds = 1, kExtendedAds = 2, kEmbedded = 3 };

    uint8_t fileType = 5;  // 4 directory, 5 file
    uint16_t permissions = 0;
    uint16_t linkCount = 1;
    uint64_t informationLength = 0;
    std::array<uint8_t, 12> time{};  // access, modification and attribute time
    uint64_t uniqueId = 0;
    std::vector<ShortAd> ads;

    // Read by the importer's parse only (the writer records short descriptors, its
    // block count from the length and `time` as all three times).
    uint8_t adKind = kShortAds;
    uint64_t logicalBlocks = 0;
    std::array<uint8_t, 12> accessTime{};
    std::vector<uint8_t> embedded;  // the data itself, with kEmbedded

    // Writes the entry and its extended attributes at `out` (one sector) and returns
    // its length.
    uint32_t serialise(uint8_t* out, uint32_t location) const;
    static bool parse(const uint8_t* p, size_t avail, FileEntry* out);
    // The same with the tag taken as `check` says, for entries of any writer: false when
    // the extended attributes and descriptors run past `avail`. Short descriptors are
    // read into `ads` (a partial one at the end ignored), embedded data into `embedded`;
    // the other kinds are left unread.
    static bool parse(const uint8_t* p, size_t avail, TagCheck check, FileEntry* out);
};

// Implementation identifier of every descriptor that has one.
inline constexpr const char* kUdfImplementation = "*RvKit";
// Suffix of a UDF identifier: the UDF revision 1.02.
inline constexpr std::array<uint8_t, 8> kUdfRevisionSuffix = {0x02, 0x01};

}  // namespace rv
