// MMC-5 6.19 READ CD with formatted Q (sub-channel 010b), 6.13 PLAY AUDIO(10), 6.30 READ
// SUB-CHANNEL current position and 6.38 STOP PLAY/SCAN; Q positions per ECMA-130 22.3.
#include "disc/pre_gap.h"

#include <algorithm>
#include <vector>

#include "core/block_sizes.h"
#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "disc/msf.h"
#include "platform/bytes.h"
#include "platform/platform.h"

namespace rv {

namespace {

// A raw sector followed by its formatted Q (16 bytes).
constexpr uint32_t kQSectorBytes = kRawSectorBytes + 16;
constexpr int32_t kShortWindow = 300;
constexpr int32_t kLongWindow = 2400;
constexpr int32_t kPlayWindow = 225;
constexpr uint8_t kPlayInProgress = 0x11;
// Bounds of the play method: probes of the halving search, and position polls while the
// head runs through the 36 sectors of the last play (about half a second).
constexpr int kMaxProbes = 64;
constexpr int kMaxPolls = 400;
// The last play is repeated when its polls missed the frames before the first index-0 frame
// they saw (the host was busy between two polls), at most this many times in all; the final
// one takes what it sees, as a drive that reports its position coarsely always looks missed.
constexpr int kMaxLastPlays = 4;

struct Q {
    bool ok = false;
    int adr = 0, track = 0, index = 0;
};

Q ReadQ(const Device& device, int32_t lba) {
    std::vector<uint8_t> r(kQSectorBytes, 0);
    Q q;
    q.ok =
        Ok(mmc::ReadCd(device, 0, static_cast<uint32_t>(lba), 1, 0x10, 2, r.data(), kQSectorBytes));
    q.adr = r[kRawSectorBytes] & 0x0F;
    q.track = r[kRawSectorBytes + 1];
    q.index = r[kRawSectorBytes + 2];
    return q;
}

// The search over Q frames; false when the drive gives no usable Q (the play method is
// then used).
bool SearchQ(const Device& device, int32_t s, int32_t previous, int32_t* pre_gap) {
    Q q = ReadQ(device, s - 1);
    if (!q.ok || q.adr < 1 || q.adr > 3 || q.track == 0) return false;
    if (q.adr != 1) q = ReadQ(device, s - 2);
    if (q.index == 1) {
        *pre_gap = 0;
        return true;
    }
    // Frames that carry a catalogue number or ISRC (ADR 2, 3) give no position: their
    // neighbour is read instead.
    q = ReadQ(device, s - kShortWindow);
    if (q.adr != 1) q = ReadQ(device, s - kShortWindow + 1);
    int32_t m = q.index != 0 ? kShortWindow : std::min(previous, kLongWindow);
    int32_t lo = s - m, hi = s;
    int32_t u = lo + (hi - lo) / 2;
    while (m > 1) {
        q = ReadQ(device, u);
        if (q.adr != 1) q = ReadQ(device, u + 1);
        m /= 2;
        if (q.index != 0) {
            lo = hi - m;
        } else {
            hi = lo + m;
        }
        u = lo + (hi - lo) / 2;
    }
    *pre_gap = s - u - 1;
    return true;
}

struct Position {
    bool ok = false;
    int index = 0;
    int32_t absolute = 0;  // frames
};

Position ReadPosition(const Device& device) {
    uint8_t r[16] = {};
    Position p;
    if (Failed(mmc::ReadSubChannel(device, true, 1, 0, sizeof r, 5, r))) return p;
    p.ok = r[1] == kPlayInProgress;
    p.index = r[7];
    p.absolute = disc::MsfFrames(r[9], r[10], r[11]);
    return p;
}

// Plays 36 sectors from `from` and polls for the first index-0 frame. An index-0 position,
// or one in the track itself, decides only when nothing before it went unseen: the poll
// before it saw the frame just before it, or it is the frame the play began on, or `final`.
// False when the polls missed frames there (the play is worth repeating); true when the
// method ends.
bool LastPlay(const Device& device, int32_t s, int32_t from, bool final, int32_t* pre_gap) {
    if (Failed(mmc::PlayAudio10(device, from, 36))) return true;
    // Absolute address (LBA + 150) of the last frame seen: at first the one before the play.
    int32_t seen = from + 150 - 1;
    for (int poll = 0; poll < kMaxPolls; ++poll) {
        const Position p = ReadPosition(device);
        if (!p.ok) return true;
        const bool passed = s - p.absolute + 150 < 1;  // the track itself: no pre-gap found
        if (p.index == 0 || passed) {
            if (p.absolute != seen + 1 && !final) return false;
            if (!passed) *pre_gap = s - p.absolute + 150;
            return true;
        }
        seen = p.absolute;
        os::Sleep(5);
    }
    return true;
}

// Halves a window around the start of the track by playing a second from its lower end
// and asking where the head is; then plays up to the pre-gap and polls for its first
// sector. The window widens once when its first probe already lies in the pre-gap; a
// pre-gap longer than the widest window is reported as that window.
void PlayMethod(const Device& device, int32_t s, int32_t previous, int32_t* pre_gap) {
    int32_t w = std::min(previous, kPlayWindow);
    int32_t x = s - w;
    int k = 0;
    bool widened = false;
    for (int probe = 0; probe < kMaxProbes; ++probe) {
        if (Failed(mmc::PlayAudio10(device, x, 75))) break;
        if (w > 1) {
            const Position p = ReadPosition(device);
            if (!p.ok) break;
            if (p.index != 0) {
                w /= 2;
                x += w;
                ++k;
                continue;
            }
            if (k != 0) {
                w /= 2;
                x -= w;
                ++k;
                continue;
            }
            if (!widened && w == kPlayWindow) {
                widened = true;
                w = std::min(previous, kLongWindow);
                x = s - w;
                continue;
            }
            *pre_gap = w;  // the whole window is pre-gap
            break;
        }
        for (int play = 0; play < kMaxLastPlays; ++play) {
            if (LastPlay(device, s, x - 5, play + 1 == kMaxLastPlays, pre_gap)) break;
        }
        break;
    }
    mmc::StopPlayScan(device);
}

}  // namespace

void MeasurePreGap(DiscDrive& d, int index) {
    DiscTrack& t = Disc(d).tracks[index];
    if (t.start < 0) return;
    if (index == 0) {
        t.pre_gap = t.start + 150;
        return;
    }
    t.pre_gap = 0;
    const int32_t size = Disc(d).tracks[index - 1].size;
    const int32_t previous = size > 0 ? size : kLongWindow;
    int32_t found = 0;
    if (!SearchQ(d.device, t.start, previous, &found)) {
        PlayMethod(d.device, t.start, previous, &found);
    }
    t.pre_gap = -found;
}

}  // namespace rv
