// DVD-Video and DVD-Audio placement: the files of a VIDEO_TS or AUDIO_TS folder are put
// where their information files say they lie, relative to the data area.
#pragma once

#include <cstdint>

#include "fs/fs_types.h"

namespace rv {

// Places the files relative to base `base` (DvdPlacement gives the outcomes). Files
// placed before a failure keep their places.
DvdPlacement PlaceDvdFiles(FsTree& tree, uint32_t base);

}  // namespace rv
