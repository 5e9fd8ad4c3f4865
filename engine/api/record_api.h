// What the input stream functions and the engine stop need from the recordings.
#pragma once

#include "disc/disc_drive.h"

namespace rv {

// Waits for the drive's current record thread to end (the recording must have left the
// states starting and running). The job stays the drive's current one: its progress
// remains readable until the next recording.
void JoinRecording(const DiscDrive& d);
// Engine stop: ends every record thread and every input stream.
void EndRecordingPipeline();

}  // namespace rv
