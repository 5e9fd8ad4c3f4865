// What the input stream functions and the engine stop need from the recordings.
#pragma once

#include "device/drive_record.h"

namespace rv {

// Closes the wake-up event of the drive's last recording, if it is still open.
void CloseWakeEvent(DriveRecord& d);
// Waits for the drive's record thread to end and frees what it was started with (the
// recording must have left the states 0 and 1).
void JoinRecording(DriveRecord& d);
// Engine stop: ends every record thread and every input stream.
void EndRecordingPipeline();

}  // namespace rv
