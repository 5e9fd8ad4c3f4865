#include "device/drive_control.h"

#include "core/guard.h"
#include "core/trace.h"
#include "device/execute.h"
#include "device/mmc_commands.h"
#include "device/scsi_status.h"
#include "platform/bytes.h"
#include "platform/platform.h"

namespace rv {

namespace {

class SystemClock : public WaitClock {
  public:
    uint32_t Seconds() override { return os::TickCount() / 1000; }
    void Pause(uint32_t ms) override { os::Sleep(ms); }
};

// The failures during which a drive is still working: becoming ready (2/04/xx), and
// under any sense key 64/00, 06/28 and 09/03.
bool StillBusy(Status s) {
    if (!IsSense(s)) return false;
    const unsigned asc = AscOf(s), ascq = AscqOf(s);
    return IsSense(s, kSenseNotReady, 0x04) || (asc == 0x64 && ascq == 0x00) ||
           (asc == 0x06 && ascq == 0x28) || (asc == 0x09 && ascq == 0x03);
}

constexpr uint32_t kPollMs = 500;
constexpr int kLeadInPolls = 8;
constexpr uint32_t kSettleMs = 5000;

}  // namespace

WaitClock& SystemWaitClock() {
    static SystemClock clock;
    return clock;
}

void UpdateBufferFill(DriveRecord& record) {
    uint8_t r[mmc::kBufferCapacityLength] = {};
    int32_t fill = 0;
    if (Ok(mmc::ReadBufferCapacity(record.device, r))) {
        const uint32_t length = Be32(&r[4]);
        const uint32_t blank = Be32(&r[8]);
        if (length != 0) {
            const int64_t v = 100 - int64_t(blank) * 100 / length;
            fill = v < 0 ? 0 : static_cast<int32_t>(v);
        }
    }
    record.buffer_fill = fill;
}

Status WaitUntilReady(DriveRecord& record, uint32_t limit_s, uint32_t options, WaitClock& clock) {
    const uint32_t start = clock.Seconds();
    const bool update = (options & kWaitUpdateBufferFill) != 0;
    // A mechanical drive may still report ready for a moment after a long operation has
    // begun, and needs a moment after it ends; an in-process recorder is done when it
    // answers, so it is tested at once and not left to settle.
    const bool settles = record.in_process != 1;
    if (settles) {
        for (int i = 0; i < kLeadInPolls; ++i) {
            if (update) UpdateBufferFill(record);
            clock.Pause(kPollMs);
        }
    } else if (update) {
        UpdateBufferFill(record);
    }
    for (;;) {
        Status s = mmc::TestUnitReady(record.device);
        if (Ok(s)) {
            uint8_t info[mmc::kDiscInformationLength] = {};
            s = mmc::ReadDiscInformation(record.device, info);
            if (Ok(s)) {
                if (settles) clock.Pause(kSettleMs);
                return Status::kOk;
            }
        }
        if (!StillBusy(s)) return s;
        if (clock.Seconds() - start > limit_s) return Status::kDriveBusy;
        if (update) UpdateBufferFill(record);
        clock.Pause(kPollMs);
    }
}

uint32_t WaitLimitFor(int32_t media_kind) {
    constexpr int32_t kSingleLayerDvd =
        kMediaDvdR | kMediaDvdRw | kMediaDvdPlusR | kMediaDvdPlusRw | kMediaDvdRam;
    constexpr int32_t kDoubleLayerDvd = kMediaDvdPlusRDl | kMediaDvdRDl;
    if (media_kind & kSingleLayerDvd) return 4200;
    if (media_kind & kDoubleLayerDvd) return 10800;
    return 180;
}

Status FlushAndWait(DriveRecord& record, int32_t media_kind, uint32_t options, WaitClock& clock) {
    const Status s = mmc::SynchronizeCache(record.device, true);
    if (Failed(s) && !IsSense(s)) return s;
    if (IsSense(s)) {
        // Command sequence error, loss of streaming, becoming ready.
        const bool wait_anyway = IsSense(s, kSenseIllegalRequest, 0x2C, 0x00) ||
                                 IsSense(s, kSenseMediumError, 0x0C, 0x09) ||
                                 IsSense(s, kSenseNotReady, 0x04);
        if (!wait_anyway) {
            // Anything but an invalid field in the command (Immed) is the answer.
            if (!IsSense(s, kSenseIllegalRequest, 0x24, 0x00)) return s;
            // The drive does not take Immed: flush in one go, no wait follows.
            const Status again = mmc::SynchronizeCache(record.device, false);
            return Ok(again) || IsSense(again, kSenseMediumError, 0x0C, 0x09) ? Status::kOk : again;
        }
    }
    return WaitUntilReady(record, WaitLimitFor(media_kind), options, clock);
}

Status ReadyStatus(DriveRecord& d) {
    Status s = mmc::TestUnitReady(d.device);
    // Unit attention after a medium change: the next test tells the state.
    if (IsSense(s, kSenseUnitAttention, 0x28)) s = mmc::TestUnitReady(d.device);
    return s;
}

Status EjectMedium(DriveRecord& d, int mode) {
    const bool open_tray = mode == 2 || mode == 3;
    return mmc::StartStopUnit(d.device, (mode & 1) != 0, true, !open_tray);
}

Status ReserveDrive(DriveRecord& d, int flags) {
    Status s = Status::kOk;
    if (flags & 3) {
        s = mmc::PreventAllowMediumRemoval(d.device, (flags & 1) != 0);
        if (Failed(s)) return s;
    }
    if (flags & 0xC) s = ExclusiveAccess(d.device, (flags & 4) ? 1 : 2);
    return s;
}

}  // namespace rv
