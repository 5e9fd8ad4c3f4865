// What the layout, the input stream functions and the engine stop need from the recordings.
#pragma once

#include <optional>

#include "disc/disc_drive.h"
#include "record/layer_jump_setup.h"

namespace rv {

// Waits for the drive's current record thread to end (the recording must have left the
// states starting and running). The job stays the drive's current one: its progress
// remains readable until the next recording.
void JoinRecording(const DiscDrive& d);
// Engine stop: ends every record thread and every input stream, and forgets the layer
// jumps kept for the drives.
void EndRecordingPipeline();

// The layer jump a layout set up on the drive, kept for the drive's next recording, which
// takes it (a later set-up replaces it). A drive keeps its slot until the engine stops,
// so the slot holds it.
void KeepLayerJump(const DiscDrive& d, const LayerJumpReservation& layer_jump);
std::optional<LayerJumpReservation> KeptLayerJump(const DiscDrive& d);

}  // namespace rv
