// CD audio: MMC-5 PLAY AUDIO (10)/(12)/MSF, PAUSE/RESUME, STOP PLAY/SCAN and READ
// SUB-CHANNEL.
#include <chrono>
#include <cmath>

#include "command.h"
#include "subchannel.h"

namespace vdrive {
namespace {

// MMC-5 READ SUB-CHANNEL: audio status codes.
constexpr uint8_t kAudioPlaying = 0x11;
constexpr uint8_t kAudioPaused = 0x12;
constexpr uint8_t kAudioCompleted = 0x13;
constexpr uint8_t kAudioNoStatus = 0x15;

// The audio clock: the host's steady clock, or the drive's per-command simulated time.
uint64_t now_us(const DriveState& st) {
    if (st.settings.audio_clock == AudioClock::PerCommand) return st.command_clock_us;
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Where the pick-up is now; a play that reached its end becomes Completed.
uint32_t position(DriveState& st) {
    AudioPlayer& p = st.player;
    if (p.state == AudioPlayer::State::Paused || p.state == AudioPlayer::State::Stopped)
        return p.paused_at;
    if (p.state != AudioPlayer::State::Playing) return p.paused_at;
    const double blocks =
        double(now_us(st) - p.since_us) * 75.0 * st.settings.audio_play_rate / 1e6;
    const uint64_t at = p.origin + uint64_t(std::floor(blocks));
    if (at >= p.end) {
        p.state = AudioPlayer::State::Completed;
        p.paused_at = p.end > 0 ? p.end - 1 : 0;
        return p.paused_at;
    }
    return uint32_t(at);
}

bool audio_block(const Layout& l, uint32_t lba) {
    const Track* t = l.track_at(lba);
    return t && t->audio() && l.classify(lba) == BlockClass::Recorded;
}

void put_address(Reply& r, int32_t lba, bool msf) {
    if (msf) {
        Msf m = lba_to_msf(lba);
        r.u8(0), r.u8(m.m), r.u8(m.s), r.u8(m.f);
    } else {
        r.u32(uint32_t(lba));
    }
}

}  // namespace

Sense play_audio(DriveState& st, Command& c) {
    const Layout& l = st.disc->layout();
    if (!l.medium().cd) return sense::kCannotReadIncompatible;
    int64_t start = 0, length = 0;
    if (c.cdb[0] == 0x47) {  // MSF: start and end times
        const bool current = c.cdb[3] == 0xFF && c.cdb[4] == 0xFF && c.cdb[5] == 0xFF;
        start = current ? position(st) : msf_to_lba(c.cdb[3], c.cdb[4], c.cdb[5]);
        length = int64_t(msf_to_lba(c.cdb[6], c.cdb[7], c.cdb[8])) - start;
        if (length < 0) return sense::kInvalidField;
    } else {
        const uint32_t raw = get32(c.cdb + 2);
        start = raw == 0xFFFFFFFFu ? position(st) : int64_t(int32_t(raw));
        length = c.cdb[0] == 0x45 ? get16(c.cdb + 7) : get32(c.cdb + 6);
    }
    if (length == 0) return sense::kNone;  // no play, not an error (MMC-5 PLAY AUDIO)
    if (start < 0 || uint64_t(start) + uint64_t(length) > l.disc_end())
        return sense::kLbaOutOfRange;
    if (!audio_block(l, uint32_t(start))) return sense::kIllegalModeForTrack;
    AudioPlayer& p = st.player;
    p.state = AudioPlayer::State::Playing;
    p.origin = uint32_t(start);
    p.end = uint32_t(start + length);
    p.since_us = now_us(st);
    p.completion_reported = false;
    return sense::kNone;
}

Sense pause_resume(DriveState& st, Command& c) {
    AudioPlayer& p = st.player;
    const uint32_t at = position(st);
    const bool resume = c.cdb[8] & 0x01;
    if (p.state != AudioPlayer::State::Playing && p.state != AudioPlayer::State::Paused)
        return sense::kCommandSequenceError;  // MMC-5 PAUSE/RESUME: nothing is playing
    if (resume) {
        if (p.state == AudioPlayer::State::Paused) {
            p.state = AudioPlayer::State::Playing;
            p.origin = p.paused_at;
            p.since_us = now_us(st);
        }
    } else if (p.state == AudioPlayer::State::Playing) {
        p.state = AudioPlayer::State::Paused;
        p.paused_at = at;
    }
    return sense::kNone;
}

Sense stop_play_scan(DriveState& st, Command&) {
    AudioPlayer& p = st.player;
    const uint32_t at = position(st);
    if (p.state == AudioPlayer::State::Playing || p.state == AudioPlayer::State::Paused) {
        p.state = AudioPlayer::State::Stopped;
        p.paused_at = at;
    }
    return sense::kNone;
}

Sense read_sub_channel(DriveState& st, Command& c) {
    const Layout& l = st.disc->layout();
    if (!l.medium().cd) return sense::kCannotReadIncompatible;
    const bool msf = c.cdb[1] & 0x02;
    const bool subq = c.cdb[2] & 0x40;
    const uint8_t format = c.cdb[3];
    const uint8_t track_number = c.cdb[6];
    if (subq && (format < 1 || format > 3)) return sense::kInvalidField;

    const uint32_t at = position(st);
    AudioPlayer& p = st.player;
    uint8_t status = kAudioNoStatus;
    switch (p.state) {
        case AudioPlayer::State::Playing:
            status = kAudioPlaying;
            break;
        case AudioPlayer::State::Paused:
            status = kAudioPaused;
            break;
        case AudioPlayer::State::Completed:
            // Reported once, then there is no current status (MMC-5 READ SUB-CHANNEL).
            status = p.completion_reported ? kAudioNoStatus : kAudioCompleted;
            p.completion_reported = true;
            break;
        default:
            break;
    }
    Reply r;
    r.u8(0);
    r.u8(status);
    r.u16(0);
    if (subq && format == 1) {  // current position
        const QPoint q = q_point(l, at);
        const uint8_t control = q.track ? q.track->control : 4;
        r.u8(0x01);
        r.u8(uint8_t(0x10 | control));  // ADR 1 in the high nibble
        r.u8(uint8_t(q.track ? q.track->number : 1));
        r.u8(q.index);
        put_address(r, int32_t(at), msf);
        if (msf) {
            const uint32_t rel = uint32_t(std::abs(q.relative));
            r.u8(0), r.u8(uint8_t(rel / 4500)), r.u8(uint8_t(rel / 75 % 60)),
                r.u8(uint8_t(rel % 75));
        } else {
            r.u32(uint32_t(q.relative));
        }
    } else if (subq && format == 2) {  // media catalogue number
        r.u8(0x02);
        r.zeros(3);
        const std::string& mcn = l.catalog();
        r.u8(mcn.empty() ? 0x00 : 0x80);  // MCVal
        for (std::size_t i = 0; i < 15; ++i) r.u8(i < mcn.size() ? uint8_t(mcn[i]) : 0);
    } else if (subq && format == 3) {  // ISRC of a track
        const Track* t = l.track(track_number);
        if (!t) return sense::kInvalidField;
        r.u8(0x03);
        r.u8(uint8_t(0x30 | t->control));
        r.u8(uint8_t(t->number));
        r.u8(0);
        r.u8(t->isrc.empty() ? 0x00 : 0x80);  // TCVal
        for (std::size_t i = 0; i < 15; ++i) r.u8(i < t->isrc.size() ? uint8_t(t->isrc[i]) : 0);
    }
    put16(r.at(2), uint32_t(r.size() - 4));
    c.send(r, get16(c.cdb + 7));
    return sense::kNone;
}

}  // namespace vdrive
