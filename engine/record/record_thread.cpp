#include "record/record_thread.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <random>

#include "core/block_sizes.h"
#include "core/trace.h"
#include "device/mmc_commands.h"
#include "device/scsi_status.h"
#include "disc/disc_cache.h"
#include "disc/drive_speeds.h"
#include "platform/bytes.h"
#include "platform/platform.h"
#include "record/layer_break.h"
#include "record/record_cd.h"
#include "record/record_verify.h"
#include "record/write_params.h"

namespace rv {

namespace {

std::atomic<WaitClock*> g_test_clock{nullptr};
std::atomic<uint32_t> g_not_ready_limit_ms{0};

constexpr uint32_t kWakeWaitMs = 5000;
constexpr uint32_t kReadyPollMs = 200;

enum class Batch {
    kReady,         // *data points at it in the ring until the position moves past it
    kStopped,       // a stop was asked for
    kStreamFailed,  // no more sectors: the stream's status tells why
    kLost,          // the ring no longer holds it, or production ended without it
};

// Waits for the stream's batch at `position`.
Batch NextBatch(Recording& r, int32_t position, const uint8_t** data, int32_t* count,
                uint32_t* cursor) {
    for (;;) {
        if (r.stopping()) return Batch::kStopped;
        const BatchFind taken = FindBatch(r.s, position, data, count, cursor);
        if (taken == BatchFind::kFound) return Batch::kReady;
        if (taken == BatchFind::kLost) return Batch::kLost;
        if (Failed(r.s.status.load())) return Batch::kStreamFailed;
        // Production ended without this batch: the stream and its track disagree.
        if (r.s.thread_state.load() == kInputFinished &&
            FindBatch(r.s, position, data, count, cursor) == BatchFind::kNotYet)
            return Batch::kLost;
        r.p.wake.wait(kWakeWaitMs);
        r.p.wake.reset();
    }
}

// The sectors of a batch as the drive takes them: the batch itself when the drive takes
// the stream's sectors as they are, else converted into the send buffer.
const uint8_t* Convert(Recording& r, const uint8_t* batch, int32_t count, uint32_t write_size) {
    const uint32_t in = r.s.track.sector_size;
    if (in == write_size) return batch;
    // Raw sectors keep their 16 bytes of sync and header before the data the drive takes.
    const uint32_t off = (in == kRawSectorBytes && write_size != kRawSectorBytes) ? 16 : 0;
    for (int32_t i = 0; i < count; ++i) {
        std::memcpy(r.send.data() + static_cast<size_t>(i) * write_size,
                    batch + static_cast<size_t>(i) * in + off, std::min(write_size, in - off));
    }
    return r.send.data();
}

bool IsNotReady(Status s) {
    return IsSense(s, kSenseNotReady, 0x04);
}

// The front of a tree rewritten in place (its volume descriptors and anchors, which make it
// the disc's current tree) is written last, once the rest is on the medium and flushed: a
// recording that fails or is stopped before then leaves the previous tree current and whole.
// The front's own writes are several commands; when one fails, the previous front, read
// before, is written back (best effort) so that no mix of the two trees stays current.
Status WriteFront(Recording& r, const std::vector<uint8_t>& front, int32_t sectors,
                  uint32_t write_size) {
    if (const Status s = FlushAndWait(r.d, r.media, 0, r.clock); Failed(s)) return s;
    // Whole ECC blocks, as restricted overwrite takes them.
    const auto batch = static_cast<int32_t>(std::max(r.s.batch_size / 16 * 16, kMinBatch));
    std::vector<uint8_t> previous(static_cast<size_t>(sectors) * write_size, 0);
    bool have_previous = write_size == kBlockBytes;
    for (int32_t at = 0; have_previous && at < sectors; at += batch) {
        const int32_t n = std::min(batch, sectors - at);
        have_previous = Ok(mmc::Read12(r.dev, static_cast<uint32_t>(at), static_cast<uint32_t>(n),
                                       previous.data() + static_cast<size_t>(at) * write_size,
                                       static_cast<uint32_t>(n) * write_size));
    }
    auto write = [&](const std::vector<uint8_t>& from, int32_t at) {
        const int32_t n = std::min(batch, sectors - at);
        return WriteWithRetry(r, at, static_cast<uint32_t>(n),
                              from.data() + static_cast<size_t>(at) * write_size,
                              static_cast<uint32_t>(n) * write_size);
    };
    for (int32_t at = 0; at < sectors; at += batch) {
        const Status s = write(front, at);
        if (Ok(s)) {
            r.wrote = true;
            continue;
        }
        // The failed command may have written part of its sectors.
        if (have_previous) {
            bool restored = true;
            for (int32_t back = 0; back <= at && restored; back += batch)
                restored = Ok(write(previous, back));
            if (restored) FlushAndWait(r.d, r.media, 0, r.clock);
        }
        return s;
    }
    return Status::kOk;
}

void WriteTrack(Recording& r) {
    const StreamTrack& t = r.s.track;
    const bool cd = IsCdKind(r.media);
    const uint32_t write_size = WriteSize(t, r.flags, cd);
    const bool overwrite = (r.flags & kOpenOverwrite) != 0;
    const int32_t jump_to = static_cast<int32_t>(r.s.tree->layout.startAddress);
    r.p.phase.store(r.verify_only() ? r.track_index + 1 : r.track_number);
    if (overwrite) r.write_address = 0;
    // In place: the front is kept here until the rest is written (verify reads in order).
    const bool hold_front = overwrite && !r.verify_only();
    std::vector<uint8_t> front;
    int32_t front_sectors = 0;
    if (hold_front) {
        try {
            front.assign(static_cast<size_t>(kOverwriteJump) * write_size, 0);
        } catch (const std::bad_alloc&) {
            r.Fail(Status::kNoMemory);
            return;
        }
    }
    int32_t position = 0;
    const int32_t end = r.read_size;
    const bool raw = (r.flags & kOpenRaw) != 0;
    uint32_t cursor = 0;
    uint32_t writes = 0;
    while (position < end) {
        int32_t count = 0;
        const uint8_t* batch = nullptr;
        const Batch got = NextBatch(r, position, &batch, &count, &cursor);
        if (got == Batch::kStopped) {
            r.Stopped();
            return;
        }
        if (got == Batch::kStreamFailed) {
            // The stream failed: its status tells why, and the recording failed with it.
            r.Fail(r.s.status.load());
            return;
        }
        if (got == Batch::kLost) {
            r.Fail(Status::kInternalError);
            return;
        }
        const int32_t use = std::min(count, end - position);
        Status s = Status::kOk;
        if (r.verify_only() || raw) {
            // Compared, or built into raw blocks, from the transfer buffer.
            std::memcpy(r.transfer.data(), batch, static_cast<size_t>(count) * t.sector_size);
            s = r.verify_only() ? VerifyBatch(r, position, use) : WriteRawSectors(r, use);
        } else if (hold_front && position < kOverwriteJump) {
            const int32_t n = std::min(use, kOverwriteJump - position);
            const uint8_t* out = Convert(r, batch, n, write_size);
            std::memcpy(front.data() + static_cast<size_t>(position) * write_size, out,
                        static_cast<size_t>(n) * write_size);
            front_sectors = position + n;
        } else {
            // Sent straight from the ring: the producer keeps the batch until the
            // position below moves past it.
            const uint8_t* out = Convert(r, batch, use, write_size);
            s = WriteWithRetry(r, r.write_address, static_cast<uint32_t>(use), out,
                               static_cast<uint32_t>(use) * write_size);
            if (s == Status::kAborted) {
                r.Stopped();
                return;
            }
            if (Ok(s)) r.wrote = true;
        }
        if (Failed(s)) {
            r.Fail(s);
            return;
        }
        if ((r.options & kRecordMeasureBuffer) && ++writes % 10 == 0) {
            UpdateBufferFill(r.d);
            r.p.buffer_fill.store(r.d.buffer_fill);
        }
        position += count;
        r.write_address += use;
        r.p.track_sectors.fetch_add(use);
        r.p.sectors_done.fetch_add(use);
        if (overwrite && position == kOverwriteJump) {
            const int32_t skip = jump_to - position;
            position = jump_to;
            r.write_address = jump_to;
            r.p.sectors_done.fetch_add(skip);
            r.p.track_sectors.fetch_add(skip);
        }
        const int32_t jump = r.layer_jump ? r.layer_jump->start : 0;
        if (r.media == kMediaDvdRDl && (r.flags & kOpenIncremental) && jump > 0 &&
            r.write_address == jump)
            r.write_address += r.layer_jump->gap;
        r.p.stream_position.store(position);
        r.s.space.set();
    }
    if (hold_front && front_sectors > 0) {
        const Status s = WriteFront(r, front, front_sectors, write_size);
        if (s == Status::kAborted) {
            r.Stopped();
            return;
        }
        if (Failed(s)) {
            r.Fail(s);
            return;
        }
    }
    // The sectors left to the drive count as written.
    r.write_address += r.left_to_drive;
    r.p.track_sectors.fetch_add(r.left_to_drive);
    r.p.sectors_done.fetch_add(r.left_to_drive);
    if (raw) {
        const Status s = FinishRawSession(r);
        if (s == Status::kAborted)
            r.Stopped();
        else if (Failed(s))
            r.Fail(s);
    }
}

// MMC-5 6.27.3: the Read Compatibility LBA of the invisible track, the smallest layer 0
// a double-layer DVD+R takes; 0 when the drive does not say.
uint32_t ReadCompatibilityLba(const Device& dev) {
    uint8_t info[40] = {};
    if (Failed(mmc::ReadTrackInformation(dev, 1, 0xFF, sizeof info, 60, info))) return 0;
    return Be32(info + 36);
}

// MMC-5 6.33.2.8 (format 20h): layer 0 of a blank double-layer DVD+R ends after
// `layer_break` sectors.
Status SendLayerBreak(Recording& r) {
    SetDriveSpeeds(r.d, kSpeedMaximum, r.speed);
    uint8_t p[12] = {};
    PutBe16(p, 10);
    PutBe32(p + 8, r.layer_break);
    if (const Status s = mmc::SendDiscStructure(r.dev, 0x20, p, sizeof p, 150); Failed(s)) return s;
    return WaitUntilReady(r.d, 180, 0, r.clock);
}

// A DVD-RAM that holds data takes no further recording, and one counts as blank while
// the sectors the recognition reads are zeros: a first recording that did not complete
// writes them back to zeros (best effort, its own status stands), so the disc stays usable.
void ReturnToBlank(Recording& r) {
    constexpr int32_t kBlankCheckSectors = 550;
    constexpr int32_t kChunk = 16;
    const std::vector<uint8_t> zeros(static_cast<size_t>(kChunk) * kBlockBytes, 0);
    for (int32_t at = 0; at < kBlankCheckSectors; at += kChunk) {
        const int32_t n = std::min(kChunk, kBlankCheckSectors - at);
        if (WriteWithRetry(r, at, static_cast<uint32_t>(n), zeros.data(),
                           static_cast<uint32_t>(n) * kBlockBytes) != Status::kOk)
            return;
    }
    FlushAndWait(r.d, r.media, 0, r.clock);
}

// Test write is switched off again after the recording (MMC-5 7.5.4.2).
void EndTestWrite(Recording& r) {
    uint8_t info[mmc::kDiscInformationLength] = {};
    mmc::ReadDiscInformation(r.dev, info);
    ClearTestWrite(r.dev);
    mmc::ReadDiscInformation(r.dev, info);
}

void Record(Recording& r) {
    if (r.layer_break != 0) {
        if (const Status s = SendLayerBreak(r); Failed(s)) {
            r.Fail(s);
            return;
        }
    }
    // Wait for the stream to be primed; a stop request ends the wait (a stream that is
    // never started would keep it waiting for ever).
    while (!r.s.ready.wait(kReadyPollMs)) {
        if (r.stopping()) {
            r.Stopped();
            return;
        }
    }
    const int32_t state = r.s.thread_state.load();
    if (state != kInputRunning && state != kInputFinished) {
        const Status st = r.s.status.load();
        r.Fail(Failed(st) ? st : Status::kInternalError);
        return;
    }
    // The stream's geometry and flags are final once it is primed.
    r.flags = r.s.session.flags;
    r.read_size = r.s.track.read_size;
    const uint32_t batch = r.s.batch_size;
    try {
        r.transfer.assign(static_cast<size_t>(batch) * kSlotSectorBytes, 0);
        r.send.assign(static_cast<size_t>(batch) * kSlotSectorBytes, 0);
    } catch (const std::bad_alloc&) {
        r.Fail(Status::kNoMemory);
        return;
    }
    if (r.verify_only()) {
        if (const Status s = OpenVerify(r); Failed(s)) {
            r.Fail(s);
            return;
        }
    } else if (const Status s = PrepareMedium(r); Failed(s)) {
        r.Fail(s);
        return;
    }
    // After a layer break the speeds are set already, and session at once sets them
    // before its cue sheet.
    if (r.layer_break == 0 && !(r.flags & kOpenSao)) SetDriveSpeeds(r.d, kSpeedMaximum, r.speed);
    WriteTrack(r);
    if (r.verify_only()) {
        CloseVerify(r);
        return;
    }
    r.p.phase.store(kPhaseFlushing);
    const uint32_t wait_options = (r.options & kRecordMeasureBuffer) ? kWaitUpdateBufferFill : 0;
    if (const Status s = FlushAndWait(r.d, r.media, wait_options, r.clock); Failed(s)) r.Fail(s);
    if (r.wrote) {
        r.p.phase.store(kPhaseClosing);
        CloseMedium(r);
    }
    if (r.media == kMediaDvdRam && r.blank && r.wrote && r.end_state != kRecordDone)
        ReturnToBlank(r);
}

}  // namespace

uint32_t WriteSize(const StreamTrack& t, uint32_t session_flags, bool cd) {
    if (session_flags & kOpenRaw) return t.sector_size;
    uint32_t size = t.sector_size;
    if (t.data_mode == kDataMode1) size = kBlockBytes;
    if (t.data_mode == kDataMode2) size = kMode2SectorBytes;
    if (t.data_mode == kDataAudio) size = kRawSectorBytes;
    // Track at once takes mode 2 as 2332 bytes: sub-header and 2324 bytes (MMC-5 7.5.4.9,
    // data block type 13).
    if (cd && t.data_mode == kDataMode2 && (session_flags & kOpenTao)) size = 2332;
    return size;
}

Status WriteWithRetry(Recording& r, int32_t lba, uint32_t count, const uint8_t* data,
                      uint32_t length) {
    const uint32_t limit_ms =
        g_not_ready_limit_ms.load() ? g_not_ready_limit_ms.load() : WaitLimitFor(r.media) * 1000;
    const uint32_t started = os::TickCount();
    std::minstd_rand pause(started);
    for (;;) {
        const Status s = mmc::Write10(r.dev, lba, count, data, length);
        if (!IsNotReady(s)) return s;
        if (os::TickCount() - started > limit_ms) return s;
        if (r.stopping()) return Status::kAborted;
        uint32_t ms = pause() % 21;
        if (ms <= 10) ms += 10;
        os::Sleep(ms);
    }
}

void RunRecording(RecordJob& job) {
    TraceCall trace;
    DiscDrive& d = job.drive();
    InputStream& s = job.stream();
    Recording r{d, s, job.progress(), d.device, RecordClock()};
    r.speed = job.speed();
    r.options = job.options();
    r.layer_jump = job.layer_jump();
    const auto disc = KnownDisc(d);
    if (disc) {
        r.media = OrUnknown(disc->media_kind);
        r.blank = disc->blank == 1;
        r.disc_tracks = disc->track_count > 0 ? *disc->track_count : 1;
        r.write_address = OrUnknown(disc->next_writable);
    }
    r.track_number = r.disc_tracks + r.track_index;
    // The break is chosen before the caller may start the stream: choosing it can lay
    // the tree out again.
    if (r.media == kMediaDvdPlusRDl && r.blank && (s.session.flags & kOpenCloseDisc)) {
        const uint32_t free_blocks =
            disc->free_blocks > 0 ? static_cast<uint32_t>(*disc->free_blocks) : 0;
        try {
            r.layer_break = ChooseLayerBreak(s, free_blocks, ReadCompatibilityLba(r.dev));
        } catch (const std::bad_alloc&) {
            r.Fail(Status::kNoMemory);
        }
        r.p.stream_total.store(s.total.load());
    }
    job.SetState(kRecordRunning);
    try {
        if (!r.failed) Record(r);
    } catch (const std::bad_alloc&) {
        r.Fail(Status::kNoMemory);
    } catch (...) {
        r.Fail(Status::kInternalError);
    }
    if (r.test_write() && !r.verify_only()) EndTestWrite(r);
    r.transfer = {};
    r.send = {};
    r.p.phase.store(kPhaseEnding);
    // The caller's progress calls read the cache state meanwhile.
    if (!r.test_write()) ResetDiscCache(d);
    // A recorded session whose disc was closed instead of left open is told from a plain
    // success: the caller's next session would otherwise fail on a closed disc.
    if (r.end_state == kRecordDone && r.closed_instead) r.Fail(Status::kDiscClosed);
    const Status final_status = r.end_state == kRecordFailed ? r.status : Status::kOk;
    r.p.final_status.store(final_status);
    // The stream is not touched once the state leaves "running": its owner may free it.
    s.space.set();
    job.SetState(r.end_state);
    trace.exit(Code(final_status), "Record Thread terminated ( %s ) \r\n", d.device_name);
}

WaitClock& RecordClock() {
    WaitClock* c = g_test_clock.load();
    return c ? *c : SystemWaitClock();
}

void SetRecordWaitClockForTest(WaitClock* clock) {
    g_test_clock.store(clock);
}

void SetNotReadyLimitForTest(uint32_t ms) {
    g_not_ready_limit_ms.store(ms);
}

}  // namespace rv
