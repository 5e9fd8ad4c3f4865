#include "fs/layout.h"

#include <algorithm>
#include <ctime>

#include "core/block_sizes.h"
#include "core/status.h"
#include "disc/disc_cache.h"
#include "fs/dvd_placement.h"
#include "fs/image_writer.h"
#include "fs/tree_order.h"
#include "fs/tree_walk.h"

namespace rv {

namespace {

// The layout's passes over the image's writers, in list order.
class LayoutPass {
  public:
    LayoutPass(FsTree& tree, uint32_t flags, bool jump_room)
        : tree_(tree), writers_(WritersFor(tree, flags, jump_room)) {}

    // Counters cleared, directories numbered, path tables sized.
    Status Number() {
        for (const auto& w : writers_)
            if (Status s = w->Number(); Failed(s)) return s;
        return Status::kOk;
    }

    // Measure and allocate, pre-order: directories before their children.
    Status Measure() {
        tree_.fileCount = tree_.dirCount = 0;
        Status status = Status::kOk;
        ForEachPreOrder(*tree_.root, [&](FsNode& n) {
            if (Failed(status)) return;
            ++(n.is_directory() ? tree_.dirCount : tree_.fileCount);
            for (const auto& w : writers_)
                if (status = w->Measure(n); Failed(status)) return;
        });
        return status;
    }

    // Sectors of every structure between the descriptor area and the data area.
    uint32_t StructureSectors() const {
        uint32_t sum = 0;
        for (const auto& w : writers_) sum += w->StructureSectors();
        return sum;
    }

    // Each writer's structures after the previous one's, from the structure start.
    void Place() {
        uint32_t at = tree_.layout.structureStart;
        for (const auto& w : writers_) at = w->Place(at);
    }

    void Relocate() {
        ForEachPreOrder(*tree_.root, [&](FsNode& n) {
            for (const auto& w : writers_) w->Relocate(n);
        });
    }

  private:
    FsTree& tree_;
    ImageWriters writers_;
};

void NewVolumeTotals(FsLayout& L, bool udf, uint32_t structures) {
    L.descriptorArea = udf ? kUdfDescriptorAreaSectors : kDescriptorAreaSectors;
    L.structureStart = L.startAddress + L.descriptorArea;
    L.totalSectors = L.descriptorArea + structures + L.fixedEnd + L.dataSectors;
    L.firstEmitted = L.startAddress;
    L.dataStart = L.startAddress + L.descriptorArea + structures;
}

// The last steps of every computation: addresses made absolute, the volume's time, and
// whether the DVD placement succeeded.
Status Complete(FsTree& tree, const ComputeRequest& req) {
    LayoutPass(tree, tree.flags, false).Relocate();
    tree.volumeTime = static_cast<int32_t>(std::time(nullptr));
    if (req.placed) *req.placed = tree.layout.dvdPlacement == DvdPlacement::kPlaced ? 1 : 0;
    return Status::kOk;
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

Status ComputeLayout(FsTree& tree, const ComputeRequest& req, LayerJumpPlan* plan) {
    if (plan) *plan = LayerJumpPlan{};
    uint32_t flags = req.flags;
    const DriveFacts* drive = req.facts;
    uint32_t fill_target = 0;
    if (drive) {
        if (drive->mediaKind == -1) return Status::kSequenceError;
        if (drive->nextWritableAddress == -1) return Status::kInvalidDiscFormat;
        if (flags & kFscFill) {
            if (drive->blank && (drive->mediaKind & (kMediaDvdPlusRDl | kMediaDvdRDl)) == 0)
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
        if (Status s = KeepEarlierFront(tree, req.readDisc, &flags); Failed(s)) return s;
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
    L.sectorSize = (flags & kFscXa) ? kMode2SectorBytes : kBlockBytes;

    // Whether this recording may use layer jump mode (see below).
    const bool udf = (flags & kFscUdf) != 0;
    bool layer_jump = drive && drive->mediaKind == kMediaDvdRDl && udf &&
                      ((flags & kFscIso83) || (drive->firstSessionFlags & kSessionDvdOpen));
    const bool jump_possible = layer_jump && (flags & kFscLayerJump) && plan;
    // Each computation starts every format's fields afresh: a format not in this one's
    // list keeps none from an earlier one.
    L.iso = NameSpaceLayout{};
    L.joliet = NameSpaceLayout{};
    L.udf = UdfLayout{};
    LayoutPass pass(tree, flags, jump_possible);
    if (Status s = pass.Number(); Failed(s)) return s;
    L.dvdPlacement =
        (flags & kFscNoDvdOrder) ? DvdPlacement::kNotApplicable : PlaceDvdFiles(tree, req.dvdBase);
    if (Status s = pass.Measure(); Failed(s)) return s;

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
        L.descriptorArea = udf ? kUdfDescriptorAreaSectors : kDescriptorAreaSectors;
        L.structureStart = L.startAddress;
        L.totalSectors = L.startAddress + pass.StructureSectors() + L.fixedEnd + L.dataSectors;
        L.firstEmitted = 0;
        L.dataStart = L.startAddress + pass.StructureSectors();
    } else {
        NewVolumeTotals(L, udf, pass.StructureSectors());
    }

    if (flags & kFscFill) {
        L.fixedStart = L.fixedEnd = fill_target - L.dataSectors;
        if (Status s = pass.Number(); Failed(s)) return s;
        if (Status s = pass.Measure(); Failed(s)) return s;
        NewVolumeTotals(L, udf, pass.StructureSectors());
    }

    pass.Place();
    L.structureSectors = L.totalSectors - L.dataSectors;

    L.totalSectors = RoundTotal(L.totalSectors, flags);
    if (layer_jump && L.totalSectors < 20480) L.totalSectors = 20480;

    // The set-up reserves the image's track in layer jump mode: only for a recording
    // that will use that mode (a disc-at-once recording reserves its own track).
    if (!(flags & kFscLayerJump)) layer_jump = false;
    if (layer_jump && plan) {
        plan->wanted = true;
        plan->reserveSectors = L.totalSectors;
        return Status::kOk;
    }
    L.layerJumpStart = L.layerJumpGap = 0;
    return Complete(tree, req);
}

Status FinishLayerJumpLayout(FsTree& tree, const ComputeRequest& req,
                             const LayerJumpPlacement& placement) {
    FsLayout& L = tree.layout;
    if (placement.prepared) {
        L.layerJumpStart = placement.start;
        L.layerJumpGap = placement.gap;
    }
    // Directories, path tables and UDF structures are not split at a jump: they must
    // lie wholly before it (a jump at about half of at least 20480 sectors).
    if (L.layerJumpStart != 0 && L.layerJumpStart < L.dataStart) return Status::kInvalidDiscFormat;
    return Complete(tree, req);
}

}  // namespace rv
