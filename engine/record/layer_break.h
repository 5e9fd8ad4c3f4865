// The layer break of a double-layer DVD+R (MMC-5 6.33.2.8): how many sectors of the
// image go to layer 0. For a DVD-Video title the break lies on a cell boundary where
// playback may pause, so that players change layers between cells.
#pragma once

#include <cstdint>

#include "fs/fs_types.h"
#include "record/input_stream.h"

namespace rv {

// The DVD-Video cell boundary nearest below the middle of a disc of `free_blocks`
// sectors (at least `minimum`, the drive's Read Compatibility LBA) for the computed
// `tree` of `total` sectors: the first sector of a non-seamless cell of the last title
// set that reaches that far, or 0 when there is none or the title does not suit a
// break (larger than the disc, smaller than half of it).
uint32_t FindVideoLayerBreak(const FsTree& tree, uint32_t free_blocks, uint32_t minimum);

// The break for a stream: its preset break, else the cell boundary (laying the tree out
// again, VIDEO_TS.IFO moved, when that boundary is no ECC block boundary and the stream
// has not started), else the middle of the track rounded to 16; never below `minimum`.
// Updates the stream's track size when the layout changed.
uint32_t ChooseLayerBreak(InputStream& s, uint32_t free_blocks, uint32_t minimum);

}  // namespace rv
