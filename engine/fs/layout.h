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

// What a layer-jump recording of a double-layer DVD-R needs from the drive before the
// image can be laid out around the jump: its track reserved in layer jump mode for
// `reserveSectors`. The layout asks for it; the recording side carries it out.
struct LayerJumpPlan {
    bool wanted = false;
    uint32_t reserveSectors = 0;
};

// What the drive's set-up gave: the jump start and gap; not prepared when a command
// failed, which leaves the layout's jump fields as they were.
struct LayerJumpPlacement {
    bool prepared = false;
    uint32_t start = 0, gap = 0;
};

struct ComputeRequest {
    uint32_t flags = 0;
    int drive = 0;                      // <= 0: no drive, the image starts at -drive
    const DriveFacts* facts = nullptr;  // the drive's disc facts; null without a drive
    uint32_t dvdBase = 0;               // where VIDEO_TS.IFO is placed
    int* placed = nullptr;              // receives 1 when the DVD placement succeeded
    void (*sort)(FsTree&) = nullptr;    // how the tree is sorted (default: SortTree)
    DiscSectorRead readDisc;            // the drive's sectors (a tree grown in place keeps some)
};

// Computes the layout of a tree: kOk, or kSequenceError (disc not read),
// kInvalidDiscFormat (no writable address, or a tree grown in place that cannot keep the
// earlier files at the disc's start), kNotSupported (more directories than a path table
// numbers, more pieces than a UDF file entry holds), kParameterError (a directory record
// over 255 bytes), or the status of a failed read of those files.
//
// With `plan`, the caller can set up a layer jump on the drive: directories are measured
// with room for the record of a file split at the jump, and when the recording will use
// that mode the computation stops with plan->wanted set, to be completed by
// FinishLayerJumpLayout once the drive is set up. Without it no jump is laid out.
Status ComputeLayout(FsTree& tree, const ComputeRequest& request, LayerJumpPlan* plan = nullptr);

// Completes a computation that asked for a layer jump, with what the drive's set-up
// gave: kOk, or kInvalidDiscFormat when the jump falls before the end of the file-system
// structures.
Status FinishLayerJumpLayout(FsTree& tree, const ComputeRequest& request,
                             const LayerJumpPlacement& placement);

// Rounds the total as the image's end requires (UDF, CD run-out, the smallest image).
uint32_t RoundTotal(uint32_t total, uint32_t flags);

}  // namespace rv
