// The in-memory directory tree that every image is built from: the tree record, its
// nodes, the node flags and the compute flags.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/block_sizes.h"

namespace rv {

// Node flags.
inline constexpr uint16_t kNodeDirectory = 0x0001;
inline constexpr uint16_t kNodeOnDisc = 0x0002;    // contents at dataAddress, not moved
inline constexpr uint16_t kNodeAbsolute = 0x0004;  // file: absolute address; dir: made for one
inline constexpr uint16_t kNodeVideoCd = 0x0008;   // 2336-byte stream file
inline constexpr uint16_t kNodeHidden = 0x0100;
inline constexpr uint16_t kNodeRoot = 0x8000;

// Compute flags.
inline constexpr uint32_t kFscXa = 0x0001;
inline constexpr uint32_t kFscIso83 = 0x0010;
inline constexpr uint32_t kFscIsoLong = 0x0020;
inline constexpr uint32_t kFscJoliet = 0x0040;
inline constexpr uint32_t kFscJolietLong = 0x0080;
inline constexpr uint32_t kFscUdf = 0x7000;
inline constexpr uint32_t kFscLayerJump = 0x0100;  // DVD-R DL layer jump set-up
inline constexpr uint32_t kFscNoDvdOrder = 0x8000;
inline constexpr uint32_t kFscCdRunout = 0x10000;
inline constexpr uint32_t kFscFill = 0x20000;
inline constexpr uint32_t kFscVideoCd = 0x80000000u;

// What a tree's image is written as.
enum class TreeKind : int32_t {
    // A volume of its own: from the start the computation gives (0, a later session's
    // start, or the drive's next writable address).
    NewVolume = 0,
    // The volume of an overwritable disc grown in place: its image rewrites the disc's
    // first sectors (descriptors, and the earlier files there) and goes on at the start
    // address, after what the disc holds; its sector counts run from sector 0.
    GrownInPlace = 2,
};

inline constexpr bool IsNewVolume(TreeKind kind) {
    return kind == TreeKind::NewVolume;
}
inline constexpr bool RewritesInPlace(TreeKind kind) {
    return kind == TreeKind::GrownInPlace;
}

// Sectors at the start of the disc that a tree grown in place rewrites before it goes on
// at its start address.
inline constexpr uint32_t kInPlaceFront = 272;

// Sectors of an image's descriptor area: the system area and the ISO 9660 volume
// descriptors; with UDF also its descriptors, up to and past the anchor at 256. The
// structures follow it.
inline constexpr uint32_t kDescriptorAreaSectors = 32;
inline constexpr uint32_t kUdfDescriptorAreaSectors = 272;
inline constexpr uint32_t kFscIsoNames = kFscIso83 | kFscIsoLong;
inline constexpr uint32_t kFscJolietNames = kFscJoliet | kFscJolietLong;

inline constexpr size_t kVolumeTextBytes = 257;

// Bytes the engine's node record takes on the 32-bit build, for the nodeBytes count:
// the fixed fields, then 4 bytes per child slot and the trailing blocks.
inline constexpr int32_t kNodeFixedBytes = 64;
inline constexpr int32_t kSlotBytes = 4;
inline constexpr uint32_t kSlotGrowth = 10;

struct FsNode;

// Per-directory index over the child slots: the name key (upper-cased in the system's
// rules, so equal keys are equal case-insensitive names) of every occupied slot, and
// the empty slots in ascending order. Look-up and insertion then cost no scan, while the
// slots keep the order the walk would give them.
struct DirectoryIndex {
    std::unordered_map<std::string, FsNode*> by_key;
    std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> empty_slots;
};

struct FsNode {
    FsNode* parent = nullptr;  // the root points to itself
    int32_t id = 0;
    uint16_t flags = 0;
    uint16_t dirNumber = 0;
    int32_t created = 0;
    int32_t modified = 0;
    uint32_t sizeHigh = 0;      // file
    uint32_t sizeLow = 0;       // file
    uint32_t isoExtent = 0;     // directory
    uint32_t jolietExtent = 0;  // directory
    uint32_t udfLocation = 0;
    uint32_t dataAddress = 0;
    // File on the disc at an address relative to the data area (flag 0x0002 without
    // 0x0004): that relative address, kept so that every computation relocates it anew.
    uint32_t placedAddress = 0;
    uint32_t extent1Length = 0;
    uint32_t extent2Address = 0;
    uint32_t extent2Length = 0;
    uint32_t isoSectors = 0;
    uint32_t jolietSectors = 0;
    uint32_t udfBytes = 0;
    // Slots: a multiple of 10 for a directory, none for a file; null = empty.
    std::vector<std::unique_ptr<FsNode>> children;
    std::vector<uint8_t> systemUse;
    std::string name;    // as the caller spelled it (ANSI code page)
    std::string source;  // file: local source path; directory: empty
    // Bookkeeping beside the record: the node's slot in its parent and, for a
    // directory, the index over its slots.
    uint32_t slot = 0;
    std::unique_ptr<DirectoryIndex> index;

    bool is_directory() const { return (flags & kNodeDirectory) != 0; }
    uint32_t slotCount() const { return static_cast<uint32_t>(children.size()); }
    uint16_t systemUseLength() const { return static_cast<uint16_t>(systemUse.size()); }
    uint64_t size() const { return (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow; }
    // Sectors of the contents: ceil(size / 2048).
    uint32_t sectors() const {
        return static_cast<uint32_t>((size() + kBlockBytes - 1) / kBlockBytes);
    }
};

// Layout fields of one ISO 9660 name space (the primary tree or the Joliet tree).
struct NameSpaceLayout {
    uint32_t pathTableBytes = 0;
    uint32_t pathTableSectors = 0;  // the type L and the type M table together
    uint32_t dirSectors = 0;
    uint32_t tableL = 0, tableM = 0, dirs = 0;  // where the tables and directories start
};

// Layout fields of the UDF structures.
struct UdfLayout {
    uint32_t sectors = 0;  // of the UDF area
    uint32_t area = 0, end = 0;
    uint32_t partitionStart = 0;
    // 0: the file set descriptor and its terminator take the UDF area's first two
    // sectors. A tree rewritten in place has them in the partition's first two blocks
    // inside the descriptor area, from this sector (readers that take the file set from
    // block 0 find it there).
    uint32_t fileSetSector = 0;
};

// What the placement of the DVD-Video and DVD-Audio files gave (dvd_placement.h). Only
// kPlaced counts as placed for the layer break search and the compute request.
enum class DvdPlacement : uint8_t {
    kPlaced,            // every file where its information files say
    kPlacedWithBackup,  // and the DVD-Audio backup DVDAUDIO.BUP after them
    kUnreadable,        // an information file unreadable or short, or a place out of range
    kNotApplicable,     // no such folder, no UDF, switched off, or a required file missing
};

// Layout of the last computation: the image's regions, each format's own fields, and
// the data area.
struct FsLayout {
    uint32_t startAddress = 0;
    uint32_t sectorSize = kBlockBytes;
    uint32_t descriptorArea = 0;
    NameSpaceLayout iso, joliet;
    UdfLayout udf;
    uint32_t dataSectors = 0;
    uint32_t fixedStart = 0, fixedEnd = 0;
    uint32_t structureStart = 0;
    uint32_t firstEmitted = 0;
    uint32_t dataStart = 0;
    uint32_t totalSectors = 0;
    uint32_t structureSectors = 0;
    uint32_t layerJumpStart = 0, layerJumpGap = 0;
    DvdPlacement dvdPlacement = DvdPlacement::kPlaced;
};

struct FsTree {
    uint32_t flags = 0;
    std::unique_ptr<FsNode> root;  // null = free record
    int32_t lastNodeId = 0;
    char separator[2] = {0, 0};
    int32_t volumeTime = 0;
    int32_t nodeBytes = 0;
    int32_t fileCount = 0, dirCount = 0;
    char volumeId[kVolumeTextBytes] = {};
    char publisher[kVolumeTextBytes] = {};
    char dataPreparer[kVolumeTextBytes] = {};
    char application[kVolumeTextBytes] = {};
    void* inputStream = nullptr;
    // Input streams opened on the tree and not yet closed: they read its nodes and layout,
    // so the tree is not ended while one is open.
    int32_t openStreams = 0;
    TreeKind kind = TreeKind::NewVolume;
    FsLayout layout;
    int32_t previousSession = 0;
    // Grown in place over another writer's files: the contents of the front sectors that hold
    // them (kInPlaceFront sectors of 2048 bytes), written again as they were; else empty.
    std::vector<uint8_t> keptFront;
    std::bitset<kInPlaceFront> keptSectors;
    uint16_t dirNumberCounter = 0;
    int32_t passMarker = 0;
};

// Bytes the engine's record of `node` takes (see kNodeFixedBytes).
int32_t NodeRecordBytes(const FsNode& node);

}  // namespace rv
