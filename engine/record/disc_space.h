// Whether a recording fits the disc: checked when the recording is asked for, before
// anything is written.
#pragma once

#include <cstdint>

#include "core/status.h"
#include "disc/disc_drive.h"
#include "record/input_stream.h"

namespace rv {

// Sectors from the next writable address that recording `s` onto a CD takes: the track
// and, written track at once, the drive's two run-out blocks after it, which must lie
// before the lead-out too; they cover the image's last two sectors when those are
// padding (the track then leaves them to the drive).
uint32_t CdSectorsNeeded(const InputStream& s);

// kOk, or kDiscFull when the stream needs more than the free blocks the disc information
// found on a CD (not known: not checked). A verification writes nothing and is not checked.
Status CheckDiscSpace(const DiscDrive& d, const InputStream& s, uint32_t options);

}  // namespace rv
