// The layout computation: numbers the directories, measures every directory, gives
// every directory, UDF descriptor and file its sector and fixes the image size.
#pragma once

#include <cstdint>

#include "device/drive_record.h"
#include "fs/fs_types.h"
#include "fs/kept_front.h"

namespace rv {

// Disc facts of the drive the image is computed for.
struct DriveFacts {
    int32_t mediaKind = -1;  // -1: the disc has not been read yet
    bool blank = false;
    uint32_t freeBlocks = 0;
    int32_t nextWritableAddress = -1;
    uint32_t layer0Size = 0;
    uint32_t firstTrackSize = 0;
    uint32_t firstSessionFlags = 0;
};

// Prepares a double-layer DVD-R for layer-jump recording of `total` sectors; on success
// it gives the layer jump start and gap. A failure leaves the layout's fields alone.
class LayerJumpSetup {
  public:
    virtual ~LayerJumpSetup() = default;
    virtual bool Prepare(uint32_t total, uint32_t* start, uint32_t* gap) = 0;
};

struct ComputeRequest {
    uint32_t flags = 0;
    int drive = 0;                        // <= 0: no drive, the image starts at -drive
    const DriveFacts* facts = nullptr;    // the drive's disc facts; null without a drive
    LayerJumpSetup* layerJump = nullptr;  // with a DVD-R DL drive
    uint32_t dvdBase = 0;                 // where VIDEO_TS.IFO is placed
    int* placed = nullptr;                // receives 1 when the DVD placement succeeded
    void (*sort)(FsTree&) = nullptr;      // how the tree is sorted (default: SortTree)
    DiscSectorRead readDisc;              // the drive's sectors (a tree of kind 2 keeps some)
};

// Computes the layout of a tree: 0, or 23 (disc not read), 26 (no writable address, or
// a tree of kind 2 that cannot keep the earlier files at the disc's start), 32 (more
// directories than a path table numbers), 22 (a directory record over 255 bytes), or
// the status of a failed read of those files.
int ComputeLayout(FsTree& tree, const ComputeRequest& request);

// Rounds the total as the image's end requires (UDF, CD run-out, the smallest image).
uint32_t RoundTotal(uint32_t total, uint32_t flags);

}  // namespace rv
