// Drive control outside recording: readiness, the tray, exclusive use, and the waits of
// the record thread (until ready after a long operation, flush and wait).
#pragma once

#include <cstdint>

#include "core/status.h"
#include "device/drive_record.h"

namespace rv {

// The time source and pause of the waits, replaced in tests.
class WaitClock {
  public:
    virtual ~WaitClock() = default;
    // The seconds clock: system tick count in milliseconds divided by 1000.
    virtual uint32_t Seconds() = 0;
    virtual void Pause(uint32_t ms) = 0;
};
WaitClock& SystemWaitClock();

// Wait option: keep the buffer fill level up to date while waiting.
inline constexpr uint32_t kWaitUpdateBufferFill = 0x10;

// Waits until the drive has finished a long operation: at least 4 s before the first
// test, then TEST UNIT READY and READ DISC INFORMATION every 500 ms while the drive
// reports that it is still busy. kOk (and a 5 s pause) when ready, kDriveBusy beyond
// `limit_s`, or the first failure that is not a waiting condition. An in-process
// recorder (the record's `in_process`) is tested at once and not paused after success;
// it is still polled every 500 ms while it reports busy.
Status WaitUntilReady(DriveRecord& record, uint32_t limit_s, uint32_t options,
                      WaitClock& clock = SystemWaitClock());

// Flushes the drive's cache (SYNCHRONIZE CACHE, Immed when the drive accepts it) and
// waits until ready with a limit by the disc's media kind.
Status FlushAndWait(DriveRecord& record, int32_t media_kind, uint32_t options,
                    WaitClock& clock = SystemWaitClock());

// The wait limit for a disc's media kind: 4200 s single-layer DVD, 10800 s double
// layer, 180 s otherwise (CD).
uint32_t WaitLimitFor(int32_t media_kind);

// READ BUFFER CAPACITY into the record's fill level (0 on failure).
void UpdateBufferFill(DriveRecord& record);

// The drive-control calls on a drive found by the caller: TEST UNIT READY (again after
// a medium-change unit attention), START STOP UNIT by
// the interface's eject mode, and medium lock / exclusive access by its reserve flags.
Status ReadyStatus(DriveRecord& record);
Status EjectMedium(DriveRecord& record, int mode);
Status ReserveDrive(DriveRecord& record, int flags);

}  // namespace rv
