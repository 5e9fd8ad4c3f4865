#include "rvclient/operation.h"

#include <cstdio>

#include "rvkit.h"

namespace rvclient {

namespace {

// Overwritable DVDs keep no empty next track after their recorded one.
constexpr int kOverwritableDvds = RV_MEDIA_DVD_RW | RV_MEDIA_DVD_PLUS_RW | RV_MEDIA_DVD_RAM;

class Hooks : public WalkHooks {
  public:
    Hooks(Progress& progress, Waiter& waiter) : progress_(progress), waiter_(waiter) {}
    bool ItemDone() override {
        progress_.ItemAdded();
        waiter_.Wait(0);
        return !waiter_.StopRequested();
    }

  private:
    Progress& progress_;
    Waiter& waiter_;
};

// Tells the user which step begins and remembers it as the phase of any failure that
// follows (the closing steps fail nothing).
void Enter(Activity a, Progress& progress, RecordResult* result) {
    if (a != Activity::Ejecting && a != Activity::Done) result->phase = a;
    progress.Doing(a);
}

unsigned RecordOptions(const RecordRequest& r) {
    return (r.test_write ? RV_RECORD_TEST_WRITE : 0u) |
           (r.verify_only ? RV_RECORD_VERIFY_ONLY : 0u) |
           (r.underrun_protection ? RV_RECORD_UNDERRUN_PROTECTION : 0u) |
           (r.close_after_failure ? RV_RECORD_CLOSE_AFTER_FAILURE : 0u);
}

// How long the end of a recording waits for the input's thread to end: 100 polls of 50 ms.
constexpr int kInputEndPolls = 100;
constexpr unsigned kInputEndPollMs = 50;

// Polls the input and the recording until the recording no longer runs.
void Poll(const RecordRequest& r, RvStream stream, Progress& progress, Waiter& waiter,
          RecordResult* result) {
    bool input_running = true;
    for (;;) {
        waiter.Wait(r.pauses.poll_ms);
        if (input_running) {
            char path[512] = {};
            const int s = RvInputComoVa(stream, nullptr, nullptr, path);
            if (s != RV_RUNNING) input_running = false;
            if (s == RV_ABORTED) {
                result->status = RV_ABORTED;
            } else if (s != 0 && s != RV_RUNNING) {
                result->input_status = s;
                result->input_path = path;
            }
        }
        if (waiter.StopRequested()) RvStop(r.drive);
        int phase = 0, done = 0, total = 0;
        const int s = RvComoVa(r.drive, &phase, &done, &total, nullptr, nullptr);
        result->sectors = done;
        progress.Recording(phase, done, total);
        if (s == RV_RUNNING) continue;
        if (s != 0) result->drive_status = s;
        return;
    }
}

// From the tree on: walk, compute, open, check, record, poll. The tree is ended here.
void RecordTree(const RecordRequest& r, int tree, Progress& progress, Questions& questions,
                Waiter& waiter, RecordResult* result) {
    const bool dvd = IsDvd(r.disc.kind);
    const uint32_t kind = dvd ? kKindDvd : kKindCd;
    progress.AddingStarted(r.entries.size());
    Enter(Activity::Adding, progress, result);
    Hooks hooks(progress, waiter);
    if (WalkEntries(tree, kind, r.entries, hooks, &result->skipped) == RV_ABORTED) {
        result->status = RV_ABORTED;
        RvFSEnd(tree);
        return;
    }
    if (result->skipped.count() != 0 && !questions.RecordWithoutSkipped(result->skipped)) {
        result->status = RV_ABORTED;
        RvFSEnd(tree);
        return;
    }
    const unsigned input = InputFlags(r.disc, r.close_disc, r.cd_mode);
    const uint32_t compute = ComputeFlags(r.disc, input);
    // A blank disc's image starts at sector 0; a layer jump is laid out with the drive.
    const bool with_drive = r.disc.blank != 1 || (compute & RV_FSC_LAYER_JUMP);
    int s = RvFSCompute(tree, with_drive ? r.drive : 0, compute);
    RvStream stream = 0;
    int end = 0, count = 0;
    if (s == 0) s = RvInputFSOpen(&stream, &end, &count, tree, input);
    if (s != 0) {
        result->status = s;
        RvFSEnd(tree);
        return;
    }
    result->image_sectors = count;
    if (!r.verify_only && r.disc.free_blocks >= 0 && count > r.disc.free_blocks) {
        result->status = RV_DISC_FULL;
        RvInputClose(stream);
        RvFSEnd(tree);
        return;
    }
    Enter(Activity::Recording, progress, result);
    int media = r.disc.kind;
    s = RvGetDiscBasicInfo(r.drive, &media, nullptr, nullptr, nullptr, nullptr);
    unsigned options = RecordOptions(r) & ~static_cast<unsigned>(RV_RECORD_TEST_WRITE);
    if (questions.TestWrite(r.test_write)) options |= RV_RECORD_TEST_WRITE;
    if (s == 0) s = RvRecord(r.drive, stream, RV_SPEED_MAXIMUM, options);
    if (s != 0) {
        result->drive_status = s;
        RvInputClose(stream);
        RvFSEnd(tree);
        return;
    }
    s = RvInputStart(stream, BufferParameter(r.disc.kind, r.ring_megabytes, r.batch_kilobytes));
    if (s != 0) {
        // The input's thread may have started and already failed on a source (a file cut
        // short): the recording then runs and ends on that failure, and is waited for like
        // any other. Otherwise the input never started.
        char path[512] = {};
        if (RvInputComoVa(stream, nullptr, nullptr, path) != s || path[0] == '\0') {
            result->status = s;
            RvInputClose(stream);
            RvFSEnd(tree);
            return;
        }
    }
    result->recorded = true;
    Poll(r, stream, progress, waiter, result);
    waiter.Wait(r.pauses.after_ms);
    // The input's thread ends shortly after the recording; until it has, its stream cannot
    // be closed, nor the tree it reads ended.
    for (int i = 0; i < kInputEndPolls; ++i) {
        if (RvInputComoVa(stream, nullptr, nullptr, nullptr) != RV_RUNNING) break;
        waiter.Wait(kInputEndPollMs);
    }
    RvInputEnd(stream);
    RvInputClose(stream);
    RvFSEnd(tree);
}

}  // namespace

bool IsDvd(int kind) {
    return kind > 0 && (kind & 0x3FC0) != 0;
}

bool IsSequentialDvd(int kind) {
    return kind > 0 && (kind & (RV_MEDIA_DVD_R | RV_MEDIA_DVD_RW | RV_MEDIA_DVD_R_DL)) != 0;
}

int ReadDiscFacts(int drive, DiscFacts* f) {
    if (int s = RvGetReadyStatus(drive)) return s;
    f->kind = -2;
    if (int s =
            RvGetDiscBasicInfo(drive, &f->kind, &f->blank, &f->writable, &f->free_blocks, nullptr))
        return s;
    if (int s =
            RvGetDiscAdvancedInfo(drive, nullptr, &f->tracks, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
        return s;
    int flags = -1;
    if (f->tracks > 0) {
        RvGetDiscTrackInfo(drive, f->tracks - 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                           &flags);
    }
    f->next_track_empty = flags != -1 && (flags & RV_TRACK_EMPTY) ? 1 : 0;
    return 0;
}

int ImportTrackIndex(const DiscFacts& d) {
    // An overwritable DVD's last track is its recorded one; a DVD-RW left sequential has
    // the empty next track after it, as a DVD-R has.
    const bool overwritable = d.kind > 0 && (d.kind & kOverwritableDvds) && !d.next_track_empty;
    return d.tracks - 2 + (overwritable ? 1 : 0);
}

unsigned InputFlags(const DiscFacts& d, bool close_disc, unsigned cd_mode) {
    const unsigned session = close_disc ? RV_OPEN_CLOSE_DISC : RV_OPEN_MULTISESSION;
    if (!IsDvd(d.kind)) return RV_OPEN_MODE2 | cd_mode | session;
    unsigned flags = RV_OPEN_CD_ROM | RV_OPEN_RESERVE | session;
    // Disc at once only where it leaves what was asked for: a blank disc, closed.
    if (IsSequentialDvd(d.kind) && !(close_disc && d.blank == 1)) flags |= RV_OPEN_INCREMENTAL;
    return flags;
}

uint32_t ComputeFlags(const DiscFacts& d, unsigned input_flags) {
    if (!IsDvd(d.kind)) return kKindCd | RV_FSC_XA;
    // An incremental DVD-R DL recording crosses the layers by a layer jump.
    const bool jump = (d.kind & RV_MEDIA_DVD_R_DL) && (input_flags & RV_OPEN_INCREMENTAL);
    return kKindDvd | (jump ? RV_FSC_LAYER_JUMP : 0u);
}

unsigned BufferParameter(int kind, unsigned ring_megabytes, unsigned batch_kilobytes) {
    const unsigned sector = IsDvd(kind) ? 2048u : 2336u;
    return ((batch_kilobytes * 1024u / sector) << 16) | (ring_megabytes & 0xFFFFu);
}

std::string PhaseName(int phase, bool dvd) {
    static const char* const kNames[] = {"Initializing", "Power calibration", "Lead/In",
                                         "Sync. cache",  "Lead/Out",          "Terminating",
                                         "Erasing"};
    if (phase >= 1001 && phase <= 1007) return kNames[phase - 1001];
    char text[32];
    std::snprintf(text, sizeof text, dvd ? "Zone %d" : "Track %d", phase);
    return text;
}

RecordResult Record(const RecordRequest& request, Progress& progress, Questions& questions,
                    Waiter& waiter) {
    RecordResult result;
    RecordRequest r = request;
    waiter.Wait(r.pauses.before_ms);
    RvReserve(r.drive, 1 | 4);  // prevent removal, take exclusive use
    Enter(Activity::Initializing, progress, &result);
    // What a failed or killed recording left open is closed first, so that this session
    // starts after it; the disc is then read again.
    int closed = 0;
    if (r.disc.blank != 1 && !r.verify_only && RvCloseIncomplete(r.drive, &closed) == 0 && closed)
        ReadDiscFacts(r.drive, &r.disc);
    int tree = 0;
    if (r.disc.writable != 1 && !r.verify_only) {
        // A closed disc: its last session says so; nothing is read or written.
        result.disc_closed = true;
        result.status = RV_PARAMETER_ERROR;
    } else if (int init = RvFSInit(&tree)) {
        result.status = init;
    } else {
        const std::string label = r.label.empty() ? VolumeLabelAt(std::time(nullptr)) : r.label;
        RvFSSetStrings(tree, label.c_str(), "", "", "", nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr);
        int s = 0;
        if (r.disc.blank != 1 && !r.verify_only) {
            Enter(Activity::ReadingDrive, progress, &result);
            // The last session that reads back: one a failed recording left unreadable
            // is passed over for the one before it. When even the first is one (a first
            // recording that did not complete), nothing recorded reads back and the
            // session is recorded as on a blank disc, importing nothing.
            for (int i = ImportTrackIndex(r.disc); i >= 0; --i) {
                int flags = 0;
                RvGetDiscTrackInfo(r.drive, i, nullptr, nullptr, nullptr, nullptr, nullptr, &flags);
                if (flags != -1 && (flags & RV_TRACK_DAMAGED)) {
                    if (i == 0 && s == 0) result.unreadable_ignored = true;
                    continue;
                }
                s = RvFSLoadExisting(tree, r.drive, i, 0);
                if (s != RV_INVALID_DISC_FORMAT && s >= 0) break;
                if (i > 0) {
                    RvFSEnd(tree);
                    if (int again = RvFSInit(&tree)) {
                        s = again;
                        break;
                    }
                    RvFSSetStrings(tree, label.c_str(), "", "", "", nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
                }
            }
        }
        if (s != 0) {
            result.status = s;
            result.import_failed = true;
            RvFSEnd(tree);
        } else {
            if (r.close_disc) {
                for (const std::string& path : r.erase_when_closing) RvFSErase(tree, path.c_str());
            }
            RecordTree(r, tree, progress, questions, waiter, &result);
        }
    }
    RvReserve(r.drive, 2);  // allow removal
    if (result.recorded && r.eject) {
        Enter(Activity::Ejecting, progress, &result);
        RvEject(r.drive, 2);
        waiter.Wait(r.pauses.eject_ms);
    }
    RvReserve(r.drive, 8);  // give exclusive use back
    Enter(Activity::Done, progress, &result);
    return result;
}

}  // namespace rvclient
