/*
 * Collects the sectors of earlier files in the rewritten front as a bitmap, checks them against
 * the new descriptors and reads them into a buffer. The tree and the caller's flags take the
 * result after the last read, so a failure leaves nothing kept and the flags unchanged.
 */
#include "fs/kept_front.h"

#include <algorithm>

#include "core/block_sizes.h"
#include "core/status.h"
#include "fs/tree_order.h"

namespace rv {

namespace {

uint32_t SectorsOf(uint64_t bytes) {
    return static_cast<uint32_t>((bytes + kBlockBytes - 1) / kBlockBytes);
}

// Marks the sectors of [start, start + sectors) that lie in the front.
void Mark(std::bitset<kInPlaceFront>& kept, uint32_t start, uint32_t sectors) {
    // Comparing the distance from the start avoids a sum that could overflow; a start beyond the
    // front marks nothing.
    for (uint32_t s = start; s < kInPlaceFront && s - start < sectors; ++s) kept.set(s);
}

}  // namespace

Status KeepEarlierFront(FsTree& tree, const DiscSectorRead& read, uint32_t* flags) {
    tree.keptFront.clear();
    tree.keptSectors.reset();
    std::bitset<kInPlaceFront> kept;
    ForEachPreOrder(*tree.root, [&](FsNode& n) {
        const uint16_t recorded = kNodeOnDisc | kNodeAbsolute;
        if (n.is_directory() || (n.flags & recorded) != recorded) return;
        if (n.extent1Length != 0) {  // a UDF file in two extents
            Mark(kept, n.dataAddress, SectorsOf(n.extent1Length));
            Mark(kept, n.extent2Address, SectorsOf(n.extent2Length));
        } else {
            Mark(kept, n.dataAddress, n.sectors());
        }
    });
    if (kept.none()) return Status::kOk;
    if (!read) return Status::kInvalidDiscFormat;

    uint32_t f = *flags;
    if (f & kFscUdf) {
        f &= ~kFscUdf;
        if (!(f & kFscJolietNames)) f |= kFscJolietLong;
    }
    const uint32_t iso = (f & kFscIsoNames) ? 1 : 0, joliet = (f & kFscJolietNames) ? 1 : 0;
    // With ISO and Joliet names this is 16 + 1 + 1 + 1 = 19, so sectors 16 to 18 must be free.
    const uint32_t descriptors_end = 16 + iso + joliet + 1;  // and the terminator
    for (uint32_t s = 16; s < descriptors_end; ++s)
        if (kept.test(s)) return Status::kInvalidDiscFormat;

    // Covers the whole front, so sector s lies at s * 2048 and sectors not kept stay zero.
    std::vector<uint8_t> data(static_cast<size_t>(kInPlaceFront) * kBlockBytes, 0);
    for (uint32_t s = 0; s < kInPlaceFront;) {
        if (!kept.test(s)) {
            ++s;
            continue;
        }
        // Neighbouring kept sectors are read together, at most 16 at a time.
        uint32_t run = 1;
        while (s + run < kInPlaceFront && kept.test(s + run) && run < 16) ++run;
        if (Status st = read(s, run, data.data() + static_cast<size_t>(s) * kBlockBytes);
            Failed(st))
            return st;
        s += run;
    }
    tree.keptFront = std::move(data);
    tree.keptSectors = kept;
    *flags = f;
    return Status::kOk;
}

}  // namespace rv
