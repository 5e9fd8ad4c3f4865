// RvCloseIncomplete behind the engine interface.
#include "api/engine_tables.h"
#include "api/export.h"
#include "record/close_incomplete.h"
#include "rvkit.h"

using namespace rv;

extern "C" int RvCloseIncomplete(int handle, int* closed) {
    // Starts at 0, so a call refused by one of the checks reports nothing closed.
    int done = 0;
    return api::Traced(
        [&] {
            if (!EngineStarted()) return Status::kSequenceError;
            DiscDrive* d = LookupDrive(handle);
            if (!d) return Status::kParameterError;
            // Checked before CloseIncomplete is called, so a drive in the middle of a recording
            // gets no closing commands from here.
            if (DriveRecording(*d)) return Status::kDriveBusy;
            return CloseIncomplete(*d, &done);
        },
        [&](TraceCall& t, int status) {
            // The caller sees what was closed, also after a failure.
            if (closed) *closed = done;
            return t.exit(status, "RvCloseIncomplete ( x%04X %s, %d ) \r\n", handle,
                          DriveNameForTrace(handle), done);
        });
}
