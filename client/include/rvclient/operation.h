// The recording operation: a compile list recorded as a new session on the disc of one
// drive, in the recording page's order (reserve, tree, label, import of the last recorded
// track, walk, compute, open, size check, record, input start, polling, closing steps).
// It reports through a progress interface, asks its user through a question interface
// and waits through a wait interface, so a window pumps its messages while a console
// program simply sleeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rvclient/names.h"
#include "rvclient/walker.h"

namespace rvclient {

// What the operation needs to know of the disc, read once before it (the wizard's drive
// table holds the same fields).
struct DiscFacts {
    int kind = 0;         // media kind bit
    int blank = 0;        // 1: holds no data
    int writable = 0;     // 1: a session can be added
    int free_blocks = 0;  // free 2048-byte sectors
    int tracks = 0;       // including the empty next track of an appendable disc
    // 1: the last track is that empty next track (an overwritable DVD has none; a DVD-RW
    // recorded sequentially does).
    int next_track_empty = 0;
};

// Reads the facts of the disc in `drive`: 0, or the status of the first call that failed
// (the drive's ready status when it holds no readable disc).
int ReadDiscFacts(int drive, DiscFacts* facts);

bool IsDvd(int kind);
// DVD-R, DVD-RW and DVD-R DL: recorded in sequence, incrementally or disc at once.
bool IsSequentialDvd(int kind);

// The values the operation passes.
// The zero-based index of the disc's last recorded track, for the import.
int ImportTrackIndex(const DiscFacts& disc);
// The input stream's flags. `cd_mode` is the CD's write type (RV_OPEN_TAO, RV_OPEN_SAO,
// RV_OPEN_RAW...). A sequential DVD is recorded incrementally unless it is blank and to
// be closed: disc at once closes it, and drives refuse it on a disc that holds data.
unsigned InputFlags(const DiscFacts& disc, bool close_disc, unsigned cd_mode = 0x0001);
// RvFSCompute's flags for a recording with these input flags.
uint32_t ComputeFlags(const DiscFacts& disc, unsigned input_flags);
// RvInputStart's parameter: ring megabytes low, sectors per batch high.
unsigned BufferParameter(int kind, unsigned ring_megabytes, unsigned batch_kilobytes);
// The name of a phase RvComoVa reports: "Initializing", ..., "Zone 1" (DVD), "Track 1".
std::string PhaseName(int phase, bool dvd);

// What the page's controls show while the operation runs.
enum class Activity { Initializing, ReadingDrive, Adding, Recording, Ejecting, Done };

class Progress {
  public:
    virtual ~Progress() = default;
    virtual void Doing(Activity) {}
    // Adding: `entries` entries to walk; then one call per item added.
    virtual void AddingStarted(size_t /*entries*/) {}
    virtual void ItemAdded() {}
    // Recording: the last poll's phase and sectors.
    virtual void Recording(int /*phase*/, int /*done*/, int /*total*/) {}
};

class Questions {
  public:
    virtual ~Questions() = default;
    // Some items cannot be recorded: true records the rest, false ends the operation.
    virtual bool RecordWithoutSkipped(const SkippedList& skipped) = 0;
    // Asked as the recording starts, with the request's choice: whether it is a test write
    // (the wizard reads a key held at that moment).
    virtual bool TestWrite(bool requested) { return requested; }
};

class Waiter {
  public:
    virtual ~Waiter() = default;
    // Waits `ms` milliseconds (a window dispatches its messages meanwhile; 0 dispatches
    // what is queued once).
    virtual void Wait(unsigned ms) = 0;
    // The user asked to stop.
    virtual bool StopRequested() = 0;
};

// The page's pauses; a console program needs none but the polling interval.
struct Pauses {
    unsigned before_ms = 100;  // before the operation
    unsigned poll_ms = 750;    // between polls
    unsigned after_ms = 500;   // after the recording ended
    unsigned eject_ms = 250;   // after the eject
};

struct RecordRequest {
    int drive = 0;
    DiscFacts disc;
    std::vector<Entry> entries;
    std::string label;  // empty: the date and time
    bool close_disc = false;
    // Removed from the imported tree when the disc is closed (the wizard's own files).
    std::vector<std::string> erase_when_closing;
    bool test_write = false;
    bool verify_only = false;  // compare the disc with the image instead of writing
    bool underrun_protection = false;
    bool close_after_failure = false;
    unsigned cd_mode = 0x0001;  // RV_OPEN_TAO
    unsigned ring_megabytes = 64;
    unsigned batch_kilobytes = 64;
    bool eject = true;  // open the tray once the recording was started
    Pauses pauses;
};

struct RecordResult {
    int status = 0;              // a failure before the drive records (or 28: stopped)
    int drive_status = 0;        // a failure of the drive (or 28: stopped while recording)
    bool disc_closed = false;    // refused: the disc takes no further session
    bool import_failed = false;  // `status` is the import's
    // The disc held only what a recording that did not complete left, which reads back
    // in no part: it was recorded over or after, as a blank disc is, nothing imported.
    bool unreadable_ignored = false;
    int input_status = 0;  // the input's failure, with the source it names
    std::string input_path;
    // The step the operation was in when it ended: on a failure the one that failed
    // (Initializing up to the import, ReadingDrive for the import, Adding from the walk to
    // the size check, Recording from the drive's start on).
    Activity phase = Activity::Initializing;
    bool recorded = false;  // the recording was started (the eject flag)
    int sectors = 0;        // sectors the recording reported done
    int image_sectors = 0;  // the image's size
    SkippedList skipped;
    int Final() const {
        return status != 0 ? status : drive_status != 0 ? drive_status : input_status;
    }
};

RecordResult Record(const RecordRequest& request, Progress& progress, Questions& questions,
                    Waiter& waiter);

}  // namespace rvclient
