// RvGetReadyStatus, RvEject, RvReserve: the drive-control calls behind the engine interface.
#include "api/engine_tables.h"
#include "api/export.h"
#include "device/drive_control.h"
#include "disc/disc_drive.h"
#include "rvkit.h"

using namespace rv;

namespace {

// Drive record of a handle for a drive-control call: kSequenceError, kParameterError, or
// kDriveBusy while a recording is starting or running (when `busy_check`).
Status CheckDrive(int handle, bool busy_check, DiscDrive** out) {
    if (!EngineStarted()) return Status::kSequenceError;
    DiscDrive* d = LookupDrive(handle);
    if (!d) return Status::kParameterError;
    if (busy_check && DriveRecording(*d)) return Status::kDriveBusy;
    *out = d;
    return Status::kOk;
}

}  // namespace

extern "C" int RvGetReadyStatus(int handle) {
    return api::Traced(
        [&] {
            DiscDrive* d = nullptr;
            if (const Status s = CheckDrive(handle, true, &d); Failed(s)) return s;
            // A drive that is not ready may have had its disc changed: the disc's facts are
            // read again at the next query.
            const Status ready = ReadyStatus(*d);
            if (IsSense(ready)) ResetDiscCache(*d);
            return ready;
        },
        [&](TraceCall& t, int status) {
            return t.exit(status, "RvGetReadyStatus ( x%04X %s ) \r\n",
                          static_cast<unsigned>(handle), DriveNameForTrace(handle));
        });
}

extern "C" int RvEject(int handle, int mode) {
    return api::Traced(
        [&] {
            DiscDrive* d = nullptr;
            if (const Status s = CheckDrive(handle, true, &d); Failed(s)) return s;
            return EjectMedium(*d, mode);
        },
        [&](TraceCall& t, int status) {
            return t.exit(status, "RvEject ( x%04X %s, x%X ) \r\n", static_cast<unsigned>(handle),
                          DriveNameForTrace(handle), static_cast<unsigned>(mode));
        });
}

extern "C" int RvReserve(int handle, int flags) {
    return api::Traced(
        [&] {
            DiscDrive* d = nullptr;
            if (const Status s = CheckDrive(handle, false, &d); Failed(s)) return s;
            return ReserveDrive(*d, flags);
        },
        [&](TraceCall& t, int status) {
            return t.exit(status, "RvReserve ( x%04X %s, x%X ) \r\n", static_cast<unsigned>(handle),
                          DriveNameForTrace(handle), static_cast<unsigned>(flags));
        });
}
