#include "fs/layout.h"

#include <algorithm>
#include <ctime>

#include "fs/dvd_placement.h"
#include "fs/identifiers.h"
#include "fs/iso_sizes.h"
#include "fs/tree_order.h"
#include "fs/tree_walk.h"

namespace rv {

namespace {

constexpr uint32_t kSector = 2048;
constexpr uint32_t kUdfPieceSectors = 0x7FFFF;
constexpr uint32_t kMaxRecordBytes = 255;
constexpr size_t kMaxDirectories = 0xFFFF;
// First block of the UDF partition of a tree rewritten in place.
constexpr uint32_t kInPlaceFileSet = 257;

uint32_t SectorsOf(uint64_t bytes) {
    return static_cast<uint32_t>((bytes + kSector - 1) / kSector);
}

// Sectors of one directory in one name space: "." and ".." in the first sector, then a
// record per child (per extent for a file); a record never straddles two sectors. With
// jump_room, one sector more for a directory holding files: the file that will cross a
// layer jump, not known before the reservation, takes one more record, and one record
// (at most 255 bytes) put in anywhere moves the records after it by one sector at most.
template <class Identifier>
int MeasureDirectory(const FsNode& dir, Identifier identifier, bool jump_room, uint32_t* sectors) {
    uint32_t dot = IsoRecordLength(1, dir.systemUseLength());
    if (dot > kMaxRecordBytes) return 22;
    uint32_t fill = 2 * dot, count = 1;
    bool files = false;
    for (const auto& c : dir.children) {
        if (!c) continue;
        uint32_t len = IsoRecordLength(identifier(*c).size(), c->systemUseLength());
        if (len > kMaxRecordBytes) return 22;
        files = files || !c->is_directory();
        uint32_t records = c->is_directory() ? 1 : IsoExtentCount(c->size());
        for (uint32_t r = 0; r < records; ++r) {
            if (fill + len > kSector) {
                ++count;
                fill = len;
            } else {
                fill += len;
            }
        }
    }
    *sectors = count + (jump_room && files ? 1 : 0);
    return 0;
}

class LayoutPass {
  public:
    LayoutPass(FsTree& tree, uint32_t flags, bool jump_room)
        : tree_(tree), L_(tree.layout), flags_(flags), jumpRoom_(jump_room) {}

    // Steps of one pass: counters cleared, directories numbered, path tables sized.
    int Number() {
        L_.isoPathTableBytes = L_.jolietPathTableBytes = 0;
        L_.isoPathTableSectors = L_.jolietPathTableSectors = 0;
        L_.isoDirSectors = L_.jolietDirSectors = L_.dataSectors = 0;
        L_.udfSectors = udf() ? 2 : 0;
        if (!(flags_ & (kFscIsoNames | kFscJolietNames))) return 0;
        std::vector<FsNode*> dirs = DirectoriesByLevel(*tree_.root);
        if (dirs.size() > kMaxDirectories) return 32;
        uint16_t number = 0;
        for (FsNode* d : dirs) {
            d->dirNumber = ++number;
            if (flags_ & kFscIsoNames)
                L_.isoPathTableBytes += PathTableRecordLength(IsoIdentifier(*d, flags_).size());
            if (flags_ & kFscJolietNames)
                L_.jolietPathTableBytes +=
                    PathTableRecordLength(JolietIdentifier(*d, flags_).size());
        }
        tree_.dirNumberCounter = number;
        L_.isoPathTableSectors = 2 * SectorsOf(L_.isoPathTableBytes);
        L_.jolietPathTableSectors = 2 * SectorsOf(L_.jolietPathTableBytes);
        return 0;
    }

    // Measure and allocate, pre-order: directories before their children.
    int Measure() {
        tree_.fileCount = tree_.dirCount = 0;
        int status = 0;
        ForEachPreOrder(*tree_.root, [&](FsNode& n) {
            if (status == 0) status = n.is_directory() ? MeasureDir(n) : (MeasureFile(n), 0);
        });
        return status;
    }

    bool udf() const { return (flags_ & kFscUdf) != 0; }

  private:
    int MeasureDir(FsNode& d) {
        ++tree_.dirCount;
        uint32_t iso = 0, joliet = 0;
        if (flags_ & kFscIsoNames) {
            auto id = [&](const FsNode& n) { return IsoIdentifier(n, flags_); };
            if (int s = MeasureDirectory(d, id, jumpRoom_, &iso)) return s;
        }
        if (flags_ & kFscJolietNames) {
            auto id = [&](const FsNode& n) { return JolietIdentifier(n, flags_); };
            if (int s = MeasureDirectory(d, id, jumpRoom_, &joliet)) return s;
        }
        d.isoExtent = L_.isoDirSectors;
        d.isoSectors = iso;
        L_.isoDirSectors += iso;
        d.jolietExtent = L_.jolietDirSectors;
        d.jolietSectors = joliet;
        L_.jolietDirSectors += joliet;
        d.udfLocation = L_.udfSectors;
        if (udf()) {
            uint32_t sectors = 2, running = 40, bytes = 40;
            for (const auto& c : d.children) {
                if (!c) continue;
                uint32_t size = UdfFidLength(UdfName(*c).size());
                bytes += size;
                running += size;
                if (running > kSector) {
                    ++sectors;
                    running -= kSector;
                }
            }
            d.udfBytes = bytes;
            L_.udfSectors += sectors;
        }
        return 0;
    }

    void MeasureFile(FsNode& f) {
        ++tree_.fileCount;
        f.udfLocation = L_.udfSectors;
        if (udf()) {
            uint32_t id_size = UdfFidLength(UdfName(f).size());
            uint32_t pieces = std::max(1u, (f.sectors() + kUdfPieceSectors - 1) / kUdfPieceSectors);
            uint32_t sectors = 1, running = 0;
            for (uint32_t p = 0; p < pieces; ++p) {
                running += id_size;
                if (running > kSector) {
                    ++sectors;
                    running -= kSector;
                }
            }
            f.udfBytes = running;
            L_.udfSectors += sectors;
        }
        if (!(f.flags & kNodeOnDisc)) {
            f.dataAddress = L_.dataSectors;
            L_.dataSectors += f.sectors();
        }
    }

    FsTree& tree_;
    FsLayout& L_;
    uint32_t flags_;
    bool jumpRoom_;
};

uint32_t FiveStructureCounts(const FsLayout& L) {
    return L.isoPathTableSectors + L.isoDirSectors + L.jolietPathTableSectors + L.jolietDirSectors +
           L.udfSectors;
}

void KindZeroTotals(FsLayout& L, bool udf) {
    L.descriptorArea = udf ? 272 : 32;
    L.structureStart = L.startAddress + L.descriptorArea;
    L.totalSectors = L.descriptorArea + FiveStructureCounts(L) + L.fixedEnd + L.dataSectors;
    L.firstEmitted = L.startAddress;
    L.dataStart = L.startAddress + L.descriptorArea + FiveStructureCounts(L);
}

void Relocate(FsTree& tree) {
    const FsLayout& L = tree.layout;
    uint32_t udf_shift = L.udfArea - L.udfPartitionStart;
    ForEachPreOrder(*tree.root, [&](FsNode& n) {
        n.udfLocation += udf_shift;
        if (n.is_directory()) {
            n.isoExtent += L.isoDirs;
            n.jolietExtent += L.jolietDirs;
        } else if (!(n.flags & kNodeOnDisc)) {
            n.dataAddress += L.fixedEnd + L.dataStart;
        } else if (!(n.flags & kNodeAbsolute)) {
            n.dataAddress = n.placedAddress + L.dataStart;
        }
    });
}

// The last steps of every computation: addresses made absolute, the volume's time, and
// whether the DVD placement succeeded.
int Complete(FsTree& tree, const ComputeRequest& req) {
    Relocate(tree);
    tree.volumeTime = static_cast<int32_t>(std::time(nullptr));
    if (req.placed) *req.placed = tree.layout.dvdOrderStatus == 0 ? 1 : 0;
    return 0;
}

}  // namespace

uint32_t RoundTotal(uint32_t total, uint32_t flags) {
    if (flags & kFscUdf) return 32 * ((total + 1) / 32 + 1);
    // At least two sectors of padding: a track written track at once leaves its last two
    // to the drive's run-out, which must not take any data.
    total = 16 * ((total + 1) / 16 + 1);
    if (flags & kFscCdRunout) return total < 154 ? 304 : total + 160;
    return total < 300 ? 304 : total;
}

int ComputeLayout(FsTree& tree, const ComputeRequest& req, LayerJumpPlan* plan) {
    if (plan) *plan = LayerJumpPlan{};
    uint32_t flags = req.flags;
    const DriveFacts* drive = req.facts;
    uint32_t fill_target = 0;
    if (drive) {
        if (drive->mediaKind == -1) return 23;
        if (drive->nextWritableAddress == -1) return 26;
        if (flags & kFscFill) {
            if (drive->blank && (drive->mediaKind & 0x3000) == 0)
                fill_target = drive->freeBlocks - 1000;
            else
                flags &= ~kFscFill;
        }
    } else {
        flags &= ~kFscFill;  // no blank disc to fill
    }
    (req.sort ? req.sort : SortTree)(tree);
    // Only a computation for the drive reads the disc; one without it (the record thread
    // computes again) keeps what was read.
    if (drive && RewritesInPlace(tree.kind)) {
        if (int s = KeepEarlierFront(tree, req.readDisc, &flags)) return s;
    } else if (drive) {
        tree.keptFront.clear();
        tree.keptSectors.reset();
    }

    FsLayout& L = tree.layout;
    tree.flags = flags;
    if (drive) {
        // A tree rewritten in place goes on after the sectors it rewrites at the start.
        L.startAddress = RewritesInPlace(tree.kind)
                             ? std::max(drive->firstTrackSize, kInPlaceFront)
                             : static_cast<uint32_t>(drive->nextWritableAddress);
    } else {
        L.startAddress = static_cast<uint32_t>(-req.drive);
        L.layerJumpStart = L.layerJumpGap = 0;
    }
    L.sectorSize = (flags & kFscXa) ? 2336 : 2048;

    // Whether this recording may use layer jump mode (see below).
    const bool udf = (flags & kFscUdf) != 0;
    bool layer_jump = drive && drive->mediaKind == kMediaDvdRDl && udf &&
                      ((flags & kFscIso83) || (drive->firstSessionFlags & 0x10));
    const bool jump_possible = layer_jump && (flags & kFscLayerJump) && plan;
    LayoutPass pass(tree, flags, jump_possible);
    if (int s = pass.Number()) return s;
    L.dvdOrderStatus = (flags & kFscNoDvdOrder) ? 202 : PlaceDvdFiles(tree, req.dvdBase);
    if (int s = pass.Measure()) return s;

    L.fixedStart = L.fixedEnd = 0;
    bool any_fixed = false;
    ForEachPreOrder(*tree.root, [&](FsNode& n) {
        if (n.is_directory() || (n.flags & (kNodeOnDisc | kNodeAbsolute)) != kNodeOnDisc) return;
        L.fixedStart = any_fixed ? std::min(L.fixedStart, n.placedAddress) : n.placedAddress;
        L.fixedEnd = std::max(L.fixedEnd, n.placedAddress + n.sectors());
        any_fixed = true;
    });

    if (RewritesInPlace(tree.kind)) {
        // Sectors 0 to kInPlaceFront - 1 are rewritten: earlier files there are kept.
        L.descriptorArea = udf ? 272 : 32;
        L.structureStart = L.startAddress;
        L.totalSectors = L.startAddress + FiveStructureCounts(L) + L.fixedEnd + L.dataSectors;
        L.firstEmitted = 0;
        L.dataStart = L.startAddress + FiveStructureCounts(L);
    } else {
        KindZeroTotals(L, udf);
    }

    if (flags & kFscFill) {
        L.fixedStart = L.fixedEnd = fill_target - L.dataSectors;
        if (int s = pass.Number()) return s;
        if (int s = pass.Measure()) return s;
        KindZeroTotals(L, udf);
    }

    L.isoL = L.structureStart;
    L.isoM = L.isoL + L.isoPathTableSectors / 2;
    L.isoDirs = L.isoL + L.isoPathTableSectors;
    L.jolietL = L.isoDirs + L.isoDirSectors;
    L.jolietM = L.jolietL + L.jolietPathTableSectors / 2;
    L.jolietDirs = L.jolietL + L.jolietPathTableSectors;
    L.udfArea = L.jolietDirs + L.jolietDirSectors;
    L.afterUdf = L.udfArea + L.udfSectors;
    if (RewritesInPlace(tree.kind) && udf) {
        // The partition starts right after the anchor at 256, below every file of the
        // earlier trees, with the file set descriptor in its first block.
        L.udfPartitionStart = kInPlaceFileSet;
        L.fileSetSector = kInPlaceFileSet;
    } else {
        L.udfPartitionStart =
            (IsNewVolume(tree.kind) && udf && L.startAddress == 0) ? L.udfArea : 272;
        L.fileSetSector = 0;
    }
    L.structureSectors = L.totalSectors - L.dataSectors;

    L.totalSectors = RoundTotal(L.totalSectors, flags);
    if (layer_jump && L.totalSectors < 20480) L.totalSectors = 20480;

    // The set-up reserves the image's track in layer jump mode: only for a recording
    // that will use that mode (a disc-at-once recording reserves its own track).
    if (!(flags & kFscLayerJump)) layer_jump = false;
    if (layer_jump && plan) {
        plan->wanted = true;
        plan->reserveSectors = L.totalSectors;
        return 0;
    }
    L.layerJumpStart = L.layerJumpGap = 0;
    return Complete(tree, req);
}

int FinishLayerJumpLayout(FsTree& tree, const ComputeRequest& req,
                          const LayerJumpPlacement& placement) {
    FsLayout& L = tree.layout;
    if (placement.prepared) {
        L.layerJumpStart = placement.start;
        L.layerJumpGap = placement.gap;
    }
    // Directories, path tables and UDF structures are not split at a jump: they must
    // lie wholly before it (a jump at about half of at least 20480 sectors).
    if (L.layerJumpStart != 0 && L.layerJumpStart < L.dataStart) return 26;
    return Complete(tree, req);
}

}  // namespace rv
