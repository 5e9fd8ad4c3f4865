// CD recognition and the session and track counts: MMC-5 6.22 READ DISC INFORMATION and
// 6.26 READ TOC/PMA/ATIP formats 0 and 1.
#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "disc/disc_probes.h"
#include "disc/recognition_steps.h"
#include "platform/bytes.h"

namespace rv {

Status RecogniseCd(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    DiscInformation di;
    if (Failed(ReadDiscInfo(d.device, &di))) return Status::kOk;  // the kind stays unknown
    const bool erasable = di.erasable();
    switch (di.disc_status()) {
        case 0:
            if (di.first_track_in_last_session() > di.last_track_in_last_session())
                return Status::kInvalidDiscFormat;
            c.blank = 1;
            c.next_writable = 0;
            c.writable = 1;
            if (erasable) {
                c.media_kind = kMediaCdRw;
            } else {
                c.media_kind = kMediaCdR;
                c.lead_in_start = KnownUnlessMinusOne(static_cast<int32_t>(Be32(di.raw + 16)));
            }
            break;
        case 1:
            c.blank = 0;
            c.writable = 1;
            c.media_kind = erasable ? kMediaCdRw : kMediaCdR;
            break;
        default:
            // A closed CD-R cannot be told from a pressed disc: it reads as CD-ROM.
            c.blank = 0;
            c.writable = 0;
            c.media_kind = erasable ? kMediaCdRw : kMediaCdRom;
            break;
    }
    // An open session with a recorded track is what a failed or stopped recording leaves:
    // the disc still takes sessions once that track and session are closed.
    if (di.last_session_state() == 1) c.last_session_incomplete = 1;
    return Status::kOk;
}

Status CountSessionsAndTracks(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    const Device& dev = d.device;
    if (c.blank == 1) {
        c.session_count = 1;
        c.track_count = 1;
        return Status::kOk;
    }
    DiscInformation di;
    if (IsDvdKind(c.media_kind)) {
        if (const Status s = ReadDiscInfo(dev, &di); Failed(s)) return s;
        c.session_count = di.sessions();
        c.track_count = di.last_track_in_last_session();
        return Status::kOk;
    }
    // The next session and track of a writable disc count too.
    const int more = c.writable == 1 && c.last_session_incomplete != 1 ? 1 : 0;
    uint8_t sessions[12] = {};
    const Status s = mmc::ReadTocPmaAtip(dev, 1, false, 0, 0, sizeof sessions, 30, sessions);
    if (Ok(s)) {
        c.session_count = sessions[3] + more;
        uint8_t toc[804] = {};
        if (const Status t = mmc::ReadTocPmaAtip(dev, 0, false, 0, 0, sizeof toc, 30, toc);
            Failed(t))
            return t;
        c.track_count = toc[3] + more;
        return Status::kOk;
    }
    if (c.last_session_incomplete == 0) return s;
    if (const Status r = ReadDiscInfo(dev, &di); Failed(r)) return r;
    c.session_count = di.sessions();
    c.track_count = di.last_track_in_last_session();
    return Status::kOk;
}

}  // namespace rv
