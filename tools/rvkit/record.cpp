// rvkit record: records local files and folders as a new session through the recording
// client, the same operation the wizard's recording page runs.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"
#include "rvclient/operation.h"
#include "rvkit.h"

// Records the given sources on a disc, or compares them with it, and turns the outcome into
// messages and an exit status. Run starts the engine, finds the drive, reads the disc's facts and
// puts them with the options into a RecordRequest. One Console object serves rvclient::Record as
// progress display, question handler and waiter; Ctrl-C reaches the recording through a process
// flag that Console hands on when asked. Report and the list of skipped sources follow, before the
// engine is ended, because status texts may need the drive handle.
const char kRecordUsage[] =
    "usage: rvkit record DRIVE [OPTIONS] SOURCES...\n"
    "  Records the files and folders SOURCES as a new session on the disc in DRIVE\n"
    "  (e.g. D:); the files of the disc's last session stay in the new one.\n"
    "  --close     close the disc: no further session can be added\n"
    "  --test      test write: the drive goes through the motions, nothing is burnt\n"
    "  --verify    read the disc back and compare it with the sources instead of writing\n"
    "  --label L   volume label (default: the date and time, e.g. \"Dec 21 06 10:36\")\n"
    "  --mode M    how a CD is written: tao (track at once, the default), sao (session\n"
    "              at once with a cue sheet), raw16 (raw, P-Q sub-channel) or raw96\n"
    "              (raw, P-W sub-channel); DVDs are written as their medium needs\n"
    "  --eject     open the tray when the recording has ended\n"
    "  --times     print how long each phase took (polls every 5 ms instead of 250)\n"
    "  --quiet     print failures only (no progress, no result line)\n"
    "  --verbose   print what the disc holds and what is done\n"
    "  Ctrl-C stops the recording (a second one ends rvkit at once).\n"
    "  --help      this text\n"
    "  Exit status: 0 recorded, 1 failed, 2 bad usage, 3 recorded but some sources were\n"
    "  left out (listed at the end).\n";

namespace {

// Ctrl-C asks the recording to stop (the drive is told, the disc is left as a stopped
// recording leaves it); a second one ends the program at once. A signal reaches a handler
// only through a flag of the process.
std::atomic<bool> g_interrupted{false};
// A signal handler may touch an atomic only if it is lock-free, so the build stops where that does
// not hold.
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterrupt(int) {
    // The handler does no more than set the flag and restore the default action; that second step
    // is what lets the next Ctrl-C end the program.
    g_interrupted.store(true);
    std::signal(SIGINT, SIG_DFL);
}

// The field cd_mode holds engine open flags, not a mode number. An empty label is passed on as it
// is and stands for no --label given.
struct Options {
    std::string drive;
    bool close = false, test = false, verify = false, times = false, eject = false;
    Verbosity say = Verbosity::Normal;
    std::string label;
    unsigned cd_mode = RV_OPEN_TAO;
    std::vector<std::string> sources;
};

// Names must match exactly, in lower case. On an unknown name *flags keeps its value and the
// caller reports the mistake.
bool CdMode(const std::string& name, unsigned* flags) {
    static const struct {
        const char* name;
        unsigned flags;
    } kModes[] = {{"tao", RV_OPEN_TAO},
                  {"sao", RV_OPEN_SAO},
                  {"raw16", RV_OPEN_RAW | RV_OPEN_RAW_PQ},
                  {"raw96", RV_OPEN_RAW}};
    for (const auto& m : kModes) {
        if (name == m.name) {
            *flags = m.flags;
            return true;
        }
    }
    return false;
}

// -1 parsed; else the exit status (usage shown).
int Parse(int argc, char** argv, Options* o) {
    // Once "--" has been seen everything is an operand, so a source named "-old" can be given; kit
    // puts "--" before its file list.
    bool options_end = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Without a following argument --label and --mode miss their own branches and end in the
        // "needs a value" one. A value is taken as it stands, even if it begins with a dash.
        const bool has_value = i + 1 < argc;
        // The first operand becomes the drive and later ones sources: "D: a b" gives drive D: and
        // two sources. A new source element is made only when the drive is already set.
        if (options_end || a.empty() || a[0] != '-' || a == "-") {
            (o->drive.empty() ? o->drive : o->sources.emplace_back()) = a;
        } else if (a == "--") {
            options_end = true;
        } else if (a == "--help" || a == "-h") {
            return ShowUsage(kRecordUsage, true);
        } else if (a == "--close") {
            o->close = true;
        } else if (a == "--test") {
            o->test = true;
        } else if (a == "--verify") {
            o->verify = true;
        } else if (a == "--times") {
            o->times = true;
        } else if (a == "--eject") {
            o->eject = true;
        } else if (a == "--quiet" || a == "-q") {
            o->say = Verbosity::Quiet;
        } else if (a == "--verbose" || a == "-v") {
            o->say = Verbosity::Verbose;
        } else if (a == "--label" && has_value) {
            o->label = argv[++i];
        } else if (a == "--mode" && has_value) {
            const std::string m = argv[++i];
            if (!CdMode(m, &o->cd_mode))
                return ShowUsage(kRecordUsage, false, "record: unknown mode " + m);
        } else if (a == "--label" || a == "--mode") {
            return ShowUsage(kRecordUsage, false, "record: " + a + " needs a value");
        } else {
            return ShowUsage(kRecordUsage, false, "record: unknown option " + a);
        }
    }
    if (o->drive.empty()) return ShowUsage(kRecordUsage, false);
    if (o->sources.empty()) return ShowUsage(kRecordUsage, false, "record: no sources given");
    return -1;
}

// Milliseconds spent in each phase of a recording, from the record call to its end.
class PhaseTimes {
  public:
    // Sets just the starting point; the slot is still preparing, so the time up to the first poll
    // counts as that.
    void Start() { since_ = Clock::now(); }
    // Charges the time since the last poll to the phase seen then.
    void Poll(int phase) {
        // The elapsed time goes to the slot remembered from the poll before, and only then is the
        // new phase noted. If the first poll comes after 250 ms and sees writing, those 250 ms are
        // preparing, and the next interval is writing.
        const auto now = Clock::now();
        ms_[slot_] += std::chrono::duration_cast<std::chrono::milliseconds>(now - since_).count();
        since_ = now;
        slot_ = SlotOf(phase);
    }
    void Print() const {
        static const char* const kNames[kSlots] = {"preparing", "writing", "flushing", "closing",
                                                   "ending"};
        std::fputs("times:", stdout);
        // Seconds and a zero-padded remainder: 1005 ms prints as "1.005 s". The last entry ends
        // the line instead of adding a comma.
        for (int i = 0; i < kSlots; ++i)
            std::printf(" %s %lu.%03lu s%s", kNames[i], static_cast<unsigned long>(ms_[i] / 1000),
                        static_cast<unsigned long>(ms_[i] % 1000), i + 1 < kSlots ? "," : "\n");
    }

  private:
    using Clock = std::chrono::steady_clock;
    // The values index both ms_ and kNames in Print, so the two orders must stay alike; kSlots
    // must remain last, as it is the array size.
    enum Slot { kPreparing, kWriting, kFlushing, kClosing, kEnding, kSlots };
    static int SlotOf(int phase) {
        switch (phase) {
            case RV_PHASE_FLUSHING:
                return kFlushing;
            case RV_PHASE_CLOSING:
                return kClosing;
            case RV_PHASE_ENDING:
                return kEnding;
            default:
                // Positive values below RV_PHASE_PREPARING all count as writing; zero, negative
                // values and whatever else is not named above count as preparing.
                return phase > 0 && phase < RV_PHASE_PREPARING ? kWriting : kPreparing;
        }
    }
    long long ms_[kSlots] = {};
    Clock::time_point since_;
    int slot_ = kPreparing;
};

// The console's side of the operation: a progress bar on a terminal, the skipped list,
// plain sleeps.
class Console : public rvclient::Progress, public rvclient::Questions, public rvclient::Waiter {
  public:
    // The bar goes to stderr, so that is the stream that has to be a terminal. The options are
    // kept by reference and must outlive this object.
    Console(const Options& o, bool dvd)
        : o_(o), dvd_(dvd), bar_(o.say != Verbosity::Quiet && ErrorIsTerminal()) {}

    void Doing(rvclient::Activity a) override {
        // The clock is started before the verbosity check, so that --times works without
        // --verbose.
        if (a == rvclient::Activity::Recording) times_.Start();
        if (o_.say != Verbosity::Verbose) return;
        // Indexed by the numeric value of Activity, so the texts must stay in the order of its
        // enumerators.
        static const char* const kTexts[] = {"initializing",       "reading the last session",
                                             "adding the sources", "recording",
                                             "ejecting",           "done"};
        std::fprintf(stderr, "rvkit: %s\n", kTexts[static_cast<int>(a)]);
    }
    void Recording(int phase, int done, int total) override {
        // Polled before the bar is considered; otherwise --times would measure nothing with
        // --quiet or redirected output.
        times_.Poll(phase);
        if (!bar_) return;
        drawn_ = true;
        // The long long factor keeps 100 * done from overflowing an int, which would happen above
        // 21474836. A total of zero or less shows as 0%.
        const int pct = total > 0 ? static_cast<int>(100LL * done / total) : 0;
        char bar[31];
        // Rounds down: 50% fills 15 of the 30 places and 99% fills 29, so the bar is full only at
        // 100%.
        for (int i = 0; i < 30; ++i) bar[i] = i < pct * 30 / 100 ? '#' : '.';
        bar[30] = 0;
        // The carriage return redraws the same line, and the padded name covers a longer one left
        // from the phase before. No newline is written here; drawn_ makes Finish add it.
        std::fprintf(stderr, "\r%-17s [%s] %3d%%", rvclient::PhaseName(phase, dvd_).c_str(), bar,
                     pct);
        std::fflush(stderr);
    }
    bool RecordWithoutSkipped(const rvclient::SkippedList&) override {
        // A command line has no one to ask: the rest is recorded, and what was left out is
        // listed at the end, the exit status saying so.
        return true;
    }
    void Wait(unsigned ms) override {
        if (ms) RvSleep(ms);
    }
    bool StopRequested() override { return g_interrupted.load(); }

    // Must run after the recording and before other messages, which would otherwise continue on
    // the line of the bar.
    void Finish() {
        if (drawn_) std::fputs("\n", stderr);
        if (o_.times) times_.Print();
    }

  private:
    const Options& o_;
    bool dvd_;
    bool bar_;
    bool drawn_ = false;
    PhaseTimes times_;
};

// The exit status of a finished operation, with its message.
int Report(const Options& o, int drive, const rvclient::RecordRequest& request,
           const rvclient::RecordResult& r) {
    // The order of the tests decides which message is given, as the first failure that fits
    // returns. The notes about an ignored recording and about a source that failed to read do not
    // return; the exit status is left to the tests after them.
    const char* d = o.drive.c_str();
    if (r.disc_closed) {
        std::fprintf(stderr,
                     "rvkit: the disc in %s is closed: no further session can be recorded on "
                     "it\n",
                     d);
        return kExitFailed;
    }
    if (r.import_failed) {
        std::fprintf(stderr, "rvkit: the last session of the disc in %s cannot be read: %s\n", d,
                     StatusText(drive, r.status).c_str());
        return kExitFailed;
    }
    if (r.unreadable_ignored) {
        std::fprintf(stderr,
                     "rvkit: the disc in %s held only an earlier recording that did not "
                     "complete and cannot be read: it was ignored, the disc recorded as a "
                     "blank one\n",
                     d);
    }
    if (r.input_status != 0) {
        std::fprintf(stderr, "rvkit: reading %s failed: %s\n",
                     r.input_path.empty() ? "a source" : r.input_path.c_str(),
                     StatusText(0, r.input_status).c_str());
    }
    // Has a branch of its own so that the sectors needed and the sectors free can be named
    // together.
    if (r.status == RV_DISC_FULL) {
        std::fprintf(stderr,
                     "rvkit: not enough space on the disc in %s (the session needs %d sectors, "
                     "%d are free)\n",
                     d, r.image_sectors, request.disc.free_blocks);
        return kExitFailed;
    }
    // A stop can show up in either status, and is tested before the general failure so that Ctrl-C
    // is reported as a stop.
    if (r.status == RV_ABORTED || r.drive_status == RV_ABORTED) {
        std::fprintf(stderr, "rvkit: the recording on %s was stopped\n", d);
        return kExitFailed;
    }
    // The data is on the disc here, so this case gets its own exit status and has to be tested
    // ahead of the general failure.
    if (r.status == 0 && r.input_status == 0 && r.drive_status == RV_DISC_CLOSED) {
        std::fprintf(stderr,
                     "rvkit: %d sectors recorded on %s, but the drive closed the disc: no "
                     "further session can be recorded on it\n",
                     r.sectors, d);
        return kExitDiscClosed;
    }
    if (r.Final() != 0) {
        // The drive's handle is used for the text only when neither the operation nor the input
        // reported a status, which leaves the drive's own; otherwise handle 0 is used.
        const int s = r.Final();
        std::fprintf(stderr, "rvkit: recording on %s failed: %s\n", d,
                     StatusText(r.status == 0 && r.input_status == 0 ? drive : 0, s).c_str());
        return kExitFailed;
    }
    // If both --verify and --test were given, the result line says "verified".
    if (o.say != Verbosity::Quiet) {
        std::printf("%d sectors %s on %s\n", r.sectors,
                    o.verify ? "verified"
                    : o.test ? "test-written"
                             : "recorded",
                    d);
    }
    return kExitDone;
}

int Run(const Options& o) {
    int status = RvInit(DriveTransport(), nullptr);
    if (status != 0) {
        std::fprintf(stderr, "rvkit: the engine did not start: %s\n",
                     StatusText(0, status).c_str());
        return kExitFailed;
    }
    int count = 0;
    RvScanDrives(&count, nullptr);
    int drive = 0;
    status = RvGetDriveHandle(o.drive.c_str(), &drive);
    // From here on the engine is running, so each early return has to call RvTerminate first.
    if (status != 0) {
        std::fprintf(stderr, "rvkit: no drive %s (%s)\n", o.drive.c_str(),
                     StatusText(0, status).c_str());
        RvTerminate();
        return kExitFailed;
    }
    rvclient::RecordRequest request;
    status = rvclient::ReadDiscFacts(drive, &request.disc);
    if (status != 0) {
        std::fprintf(stderr, "rvkit: no readable disc in %s (%s)\n", o.drive.c_str(),
                     StatusText(drive, status).c_str());
        RvTerminate();
        return kExitFailed;
    }
    request.drive = drive;
    for (const std::string& s : o.sources) request.entries.push_back(rvclient::EntryFor(s));
    request.label = o.label;
    request.close_disc = o.close;
    request.test_write = o.test;
    request.verify_only = o.verify;
    request.cd_mode = o.cd_mode;
    request.eject = o.eject;
    // The second value is the polling interval in milliseconds. Phase changes are noticed only at
    // a poll, so --times needs the short one to give useful figures.
    request.pauses = rvclient::Pauses{0, o.times ? 5u : 250u, 0, 0};
    const bool dvd = rvclient::IsDvd(request.disc.kind);
    if (o.say == Verbosity::Verbose) {
        const rvclient::DiscFacts& f = request.disc;
        std::fprintf(stderr,
                     "rvkit: disc in %s (medium 0x%04X): %s, %d free sectors, %d tracks; "
                     "input flags 0x%04X\n",
                     o.drive.c_str(), static_cast<unsigned>(f.kind),
                     f.blank == 1      ? "blank"
                     : f.writable == 1 ? "appendable"
                                       : "closed",
                     f.free_blocks, f.tracks, rvclient::InputFlags(f, o.close, o.cd_mode));
        for (const auto& e : request.entries)
            std::fprintf(stderr, "rvkit: %s -> %s\n", e.source.c_str(), e.destination.c_str());
    }
    // The same object is passed in all three roles, so that the phase times, the bar and the stop
    // request share one state.
    Console console(o, dvd);
    // The handler is in place only while Record runs, as nothing else here looks at the flag;
    // before and after, Ctrl-C ends the program in the default way.
    std::signal(SIGINT, OnInterrupt);
    const rvclient::RecordResult result = rvclient::Record(request, console, console, console);
    std::signal(SIGINT, SIG_DFL);
    console.Finish();
    // Times go to stdout and failures to stderr; flushing keeps them in order when both end up in
    // the same file.
    std::fflush(stdout);
    int rc = Report(o, drive, request, result);
    // Flushed again so that the result line precedes the list. ListLeftOut stands first in the
    // condition below, so the list is printed after a failure too, but it replaces the exit status
    // only when that was kExitDone.
    std::fflush(stdout);
    // What was left out is listed after the result; it gives its own exit status when the
    // rest was recorded.
    if (ListLeftOut(result.skipped, dvd) && rc == kExitDone) rc = kExitLeftOut;
    RvTerminate();
    return rc;
}

}  // namespace

int RecordCommand(int argc, char** argv) {
    Options o;
    // Parse gives -1 to go on; 0 after --help and the usage errors end the command here. Arguments
    // are read from index 2, so a caller such as kit must supply a program and a command name
    // first.
    if (int rc = Parse(argc, argv, &o); rc >= 0) return rc;
    return Run(o);
}
