#include "record/layer_break.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/block_sizes.h"
#include "core/source_files.h"
#include "core/status.h"
#include "fs/layout.h"
#include "fs/tree_walk.h"
#include "platform/bytes.h"

namespace rv {

namespace {

constexpr size_t kCellEntryBytes = 24;
constexpr uint8_t kSeamlessCell = 0x08;
// An information file larger than this is not a title set's IFO.
constexpr uint64_t kIfoLimit = 16u << 20;

const FsNode* FindTitleSetIfo(const FsTree& tree, int n) {
    char path[40];
    std::snprintf(path, sizeof path, "\\VIDEO_TS\\VTS_%02d_0.IFO", n);
    WalkInput in;
    in.mode = kWalkLookUp;
    WalkResult r = WalkPath(const_cast<FsTree&>(tree), path, in);
    return r.code == kWalkExisted && !r.node->is_directory() ? r.node : nullptr;
}

bool ReadWhole(const FsNode& f, std::vector<uint8_t>* out) {
    if (f.size() > kIfoLimit) return false;
    out->assign(static_cast<size_t>(f.size()), 0);
    ScopedSourceFile file;
    if (Failed(file.open(f.source.c_str(), kFileModeRead))) return false;
    size_t done = 0;
    while (done < out->size()) {
        uint32_t got = 0;
        if (Failed(SourceFileRead(file.handle(), out->data() + done,
                                  static_cast<uint32_t>(out->size() - done), &got)) ||
            got == 0)
            return false;
        done += got;
    }
    return true;
}

// The break inside one title set: 0 and *found false when no cell of its first program
// chain spans `target`.
uint32_t CellBreak(const std::vector<uint8_t>& ifo, uint64_t vob_start, uint64_t target,
                   uint64_t half_total, bool* found) {
    *found = false;
    const size_t n = ifo.size();
    if (n < 0xD0) return 0;
    const uint64_t pgcit = uint64_t{Be32(&ifo[0xCC])} * kBlockBytes;
    if (pgcit + 16 > n) return 0;
    const uint64_t pgc = pgcit + Be32(&ifo[pgcit + 12]);
    if (pgc + 0xEA > n) return 0;
    const uint32_t cells = ifo[pgc + 3];
    const uint64_t table = pgc + Be16(&ifo[pgc + 0xE8]);
    int spanning = -1;
    for (uint32_t i = 0; i < cells; ++i) {
        const uint64_t c = table + uint64_t{i} * kCellEntryBytes;
        if (c + kCellEntryBytes > n) break;
        const uint64_t first = vob_start + Be32(&ifo[c + 8]);
        const uint64_t last = vob_start + Be32(&ifo[c + 20]);
        // The cell that holds the target sector; a target on a cell's first sector
        // belongs to that cell (a break there still fits layer 0).
        if (first <= target && target <= last) {
            spanning = static_cast<int>(i);
            break;
        }
    }
    for (int i = spanning; i >= 0; --i) {
        const uint64_t c = table + static_cast<uint64_t>(i) * kCellEntryBytes;
        if (ifo[c] & kSeamlessCell) continue;
        const uint64_t b = vob_start + Be32(&ifo[c + 8]);
        // An earlier cell said to begin past the target (cells out of order in a hostile
        // file) is no break below the middle.
        if (b > target) continue;
        *found = true;
        return b < half_total || b > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(b);
    }
    return 0;
}

}  // namespace

uint32_t FindVideoLayerBreak(const FsTree& tree, uint32_t free_blocks, uint32_t minimum) {
    const uint32_t total = tree.layout.totalSectors;
    if (free_blocks < total || total < free_blocks / 2 || total / 2 < minimum) return 0;
    const uint32_t target = std::max(free_blocks / 2, minimum);
    std::vector<uint8_t> ifo;
    for (int n = 99; n >= 1; --n) {
        const FsNode* f = FindTitleSetIfo(tree, n);
        if (!f) continue;
        // A title set that cannot be read: the middle itself is the best guess left.
        if (!ReadWhole(*f, &ifo) || ifo.size() < 0xC8) return target;
        const uint64_t vob_start = uint64_t{f->dataAddress} + Be32(&ifo[0xC4]);
        if (target < vob_start) continue;
        bool found = false;
        const uint32_t b = CellBreak(ifo, vob_start, target, total / 2, &found);
        if (found) return b;
    }
    return 0;
}

uint32_t ChooseLayerBreak(InputStream& s, uint32_t free_blocks, uint32_t minimum) {
    uint32_t b = s.layer_break > 0 ? static_cast<uint32_t>(s.layer_break) : 0;
    FsTree* tree = s.input_kind == kInputKindImage ? s.tree : nullptr;
    if (b == 0 && tree && tree->layout.dvdPlacement == DvdPlacement::kPlaced) {
        b = FindVideoLayerBreak(*tree, free_blocks, minimum);
        // The break must be a multiple of 16: move the whole title by what is missing.
        // Only a stream whose producer has not started may have its tree laid out again.
        if (b % 16 != 0 && s.thread_state.load() == kInputOpened) {
            ComputeRequest req;
            req.flags = tree->flags;
            req.drive = 0;
            req.dvdBase = 16 - b % 16;
            if (Ok(ComputeLayout(*tree, req))) {
                s.track.size = static_cast<int32_t>(tree->layout.totalSectors);
                s.track.read_size = s.track.size;
                s.total.store(static_cast<uint32_t>(s.track.size));
                b = FindVideoLayerBreak(*tree, free_blocks, minimum);
            }
        }
    }
    if (b == 0) b = (static_cast<uint32_t>(s.track.size) + 15) / 32 * 16 + 16;
    return std::max(b, minimum);
}

}  // namespace rv
