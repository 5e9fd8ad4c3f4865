// RvCloseIncomplete: what a failed or killed recording left open on a sequential disc (a
// track still writable, a session holding recorded tracks but never closed) is closed, so
// that the next session starts after it instead of inside it (MMC-5 6.3 CLOSE TRACK/SESSION,
// 6.22 READ DISC INFORMATION, 6.27 READ TRACK INFORMATION).
#include "record/close_incomplete.h"

#include <vector>

#include "core/block_sizes.h"
#include "core/guard.h"
#include "core/status.h"
#include "core/trace.h"
#include "device/drive_control.h"
#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "disc/disc_probes.h"
#include "disc/next_writable.h"
#include "platform/bytes.h"
#include "platform/platform.h"
#include "record/record_thread.h"
#include "record/write_params.h"
#include "rvkit.h"

namespace rv {

namespace {

constexpr uint32_t kCloseWaitS = 960;
constexpr uint32_t kEccBlock = 16;
constexpr int kProfileRestrictedOverwrite = 0x13;

// Overwritable profiles (DVD-RAM, DVD-RW restricted overwrite, DVD+RW) have no tracks to
// close: their sessions are rewritten in place.
bool Overwritable(int profile) {
    return profile == 0x12 || profile == 0x13 || profile == 0x1A || profile == 0x2A;
}

Status CloseAndWait(DiscDrive& d, uint8_t function, uint16_t track) {
    if (const Status s = mmc::CloseTrackSession(d.device, true, function, track, 60); Failed(s))
        return s;
    return WaitUntilReady(d, kCloseWaitS, 0, RecordClock());
}

}  // namespace

Status CloseIncomplete(DiscDrive& record, int* closed) {
    if (closed) *closed = 0;
    DiscDrive* d = &record;
    const Device& dev = d->device;
    DiscInformation di;
    if (const Status s = ReadDiscInfo(dev, &di); Failed(s)) return s;
    // A DVD-RW in restricted overwrite reports a complete disc; a quick format or grow that
    // a failed recording left in the intermediate state is ended as the recording would
    // have ended it (MMC-5 6.3.3.2.3): what it wrote becomes formatted, and the next
    // recording may grow the disc again.
    const bool open = di.disc_status() == 1 && di.last_session_state() == 1;
    if (!open && di.disc_status() != 2) return Status::kOk;
    const int profile = CurrentProfile(dev);
    if (profile == kProfileRestrictedOverwrite) {
        if (!DvdRwIntermediate(dev)) return Status::kOk;
        if (const Status s = CloseAndWait(*d, 2, 0); Failed(s)) return s;
        if (closed) *closed = 1;
        ResetDiscCache(*d);
        return Status::kOk;
    }
    // Otherwise only an appendable disc whose last session is still open can hold such a
    // leftover.
    if (!open || Overwritable(profile)) return Status::kOk;
    // CD and DVD-R/-RW close a session as the write parameters say; DVD+R has none.
    const bool by_parameters = profile != 0x1B && profile != 0x2B;
    const bool dvd_minus = profile == 0x11 || profile == 0x14 || profile == 0x15 || profile == 0x16;
    // The session is closed as the Multi-session field says (MMC-5 7.5.4.3): 11b keeps the
    // disc open for the next session. A DVD-R/-RW track written incrementally (write type
    // 0) keeps it open too; one recorded at once closes the disc.
    if (by_parameters) {
        ModePage page;
        if (const Status s = SenseModePage(dev, kWriteParametersPage, &page); Failed(s)) return s;
        page[3] = static_cast<uint8_t>((page[3] & 0x3F) | 0xC0);
        if (dvd_minus) page[2] = static_cast<uint8_t>(page[2] & 0xF0);
        if (const Status s = SelectModePage(dev, page, 25); Failed(s)) return s;
    }
    const int first = di.first_track_in_last_session();
    const int last = di.last_track_in_last_session();
    bool recorded = false;
    for (int t = first; t <= last; ++t) {
        uint8_t r[kTrackInformationAllocation] = {};
        if (const Status s = mmc::ReadTrackInformation(dev, 1, static_cast<uint32_t>(t),
                                                       kTrackInformationAllocation, 45, r);
            Failed(s))
            return s;
        const bool blank = (r[6] & 0x40) != 0;
        const bool writable = (r[7] & 0x01) != 0;
        const uint32_t size = Be32(r + 24);
        // The last blank track is the one left for the next recording; a blank reserved
        // track before it, and a track recorded but still writable, are closed.
        if (blank && t == last) continue;
        if (!blank) recorded = true;
        if (writable || (blank && size > 0)) {
            // A closed track, even a reserved one never written, belongs to the open
            // session, which is then closed with it.
            recorded = true;
            // A DVD-R/-RW track reserved but never written gets one incremental ECC block
            // of zeros first: the session it closes then stays open to the next.
            if (blank && dvd_minus && writable) {
                std::vector<uint8_t> zeros(kEccBlock * kBlockBytes, 0);
                const auto nwa = static_cast<int32_t>(Be32(r + 12));
                if (const Status s = mmc::Write10(dev, nwa, kEccBlock, zeros.data(),
                                                  static_cast<uint32_t>(zeros.size()));
                    Failed(s))
                    return s;
            }
            if (const Status s = CloseAndWait(*d, 1, static_cast<uint16_t>(t)); Failed(s)) return s;
            if (closed) *closed = 1;
        }
    }
    if (recorded) {
        if (const Status s = CloseAndWait(*d, 2, 0); Failed(s)) return s;
        if (closed) *closed = 1;
    }
    // The disc is read again by the next question.
    ResetDiscCache(*d);
    return Status::kOk;
}

}  // namespace rv
