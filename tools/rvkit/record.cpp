// rvkit record: records local files and folders as a new session, in the order the
// recording page uses: reserve, tree, texts, import of the previous session, walk,
// layout, stream, size check, record, start, poll, end, close, eject.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define RV_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define RV_ISATTY(f) isatty(fileno(f))
#endif

#include "common.h"
#include "platform/platform.h"
#include "rvkit.h"

namespace {

int RecordUsage() {
    std::fputs(
        "usage: rvkit record DRIVE [--close] [--test] [--verify] [--label L] [--mode M]\n"
        "                   [--times] SOURCES...\n"
        "  --close    close the disc (no further session)\n"
        "  --test     test write: nothing is burnt\n"
        "  --verify   read the disc back and compare instead of writing\n"
        "  --label L  volume label\n"
        "  --mode M   how a CD is written: tao (track at once, the default), sao (session\n"
        "             at once with a cue sheet), raw16 (raw, P-Q sub-channel) or raw96\n"
        "             (raw, P-W sub-channel); DVDs are written as always\n"
        "  --times    print how long each phase took (polls every 5 ms instead of 250)\n",
        stderr);
    return 2;
}

struct Options {
    std::string drive;
    bool close = false, test = false, verify = false, times = false;
    std::string label = "RVKIT";
    unsigned cd_mode = RV_OPEN_TAO;  // the open flags of the CD recording mode
    std::vector<std::string> sources;
};

// The CD recording modes by name.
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

bool Parse(int argc, char** argv, Options* o) {
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--close") {
            o->close = true;
        } else if (a == "--test") {
            o->test = true;
        } else if (a == "--verify") {
            o->verify = true;
        } else if (a == "--times") {
            o->times = true;
        } else if (a == "--label" && i + 1 < argc) {
            o->label = argv[++i];
        } else if (a == "--mode" && i + 1 < argc) {
            if (!CdMode(argv[++i], &o->cd_mode)) return false;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return false;
        } else if (o->drive.empty()) {
            o->drive = a;
        } else {
            o->sources.push_back(a);
        }
    }
    return !o->drive.empty() && !o->sources.empty();
}

// Adds what the file search reports under one source to the tree.
struct Walker {
    int tree = 0;
    std::string source, image;
    int failures = 0;

    static int Found(void* ctx, const char* path, int32_t created, int32_t modified, uint32_t high,
                     uint32_t low, int folder, const RvFindRecord*) {
        auto* w = static_cast<Walker*>(ctx);
        std::string ip = w->image;
        for (const char* c = path + w->source.size(); *c; ++c)
            ip += *c == rv::os::PathSeparator() ? '\\' : *c;
        if (folder && ip.size() > 1 && ip.back() == '\\') ip.pop_back();
        const int s = folder ? RvFSNewDirEx(w->tree, ip.c_str(), created, 0, nullptr, 0)
                             : RvFSNewFileEx(w->tree, ip.c_str(), path, created, modified, high,
                                             low, 0, 0, nullptr, 0);
        // An existing folder, or an imported file replaced by a newer one, is expected.
        if (s != 0 && s != RV_DIR_EXISTS && s != RV_FILE_EXISTS) {
            std::fprintf(stderr, "rvkit: %s left out: %s\n", path, StatusText(0, s).c_str());
            ++w->failures;
        }
        return 1;
    }
};

int Walk(int tree, const std::vector<std::string>& sources) {
    const char sep = rv::os::PathSeparator();
    for (std::string src : sources) {
        while (src.size() > 1 && (src.back() == sep || src.back() == '/')) src.pop_back();
        const size_t cut = src.find_last_of(sep == '\\' ? "\\/" : "/");
        Walker w;
        w.tree = tree;
        w.source = src;
        w.image = "\\" + (cut == std::string::npos ? src : src.substr(cut + 1));
        int s = RvFindFiles(src.c_str(), 0, &w, Walker::Found);
        if (s == 0 && rv::os::IsDirectory(src.c_str()))
            s = RvFindFiles((src + sep + "*").c_str(), 1, &w, Walker::Found);
        if (s != 0) return s;
    }
    return 0;
}

const char* PhaseText(int phase) {
    switch (phase) {
        case RV_PHASE_PREPARING:
            return "preparing";
        case RV_PHASE_FLUSHING:
            return "flushing ";
        case RV_PHASE_CLOSING:
            return "closing  ";
        case RV_PHASE_ENDING:
            return "ending   ";
        default:
            return "writing  ";
    }
}

// Milliseconds spent in each phase of a recording, from the record call to its end.
struct PhaseTimes {
    enum Slot { kPreparing, kWriting, kFlushing, kClosing, kEnding, kSlots };
    uint32_t ms[kSlots] = {};
    uint32_t since = 0;
    int slot = kPreparing;

    static int SlotOf(int phase) {
        switch (phase) {
            case RV_PHASE_PREPARING:
                return kPreparing;
            case RV_PHASE_FLUSHING:
                return kFlushing;
            case RV_PHASE_CLOSING:
                return kClosing;
            case RV_PHASE_ENDING:
                return kEnding;
            default:
                return phase > 0 && phase < RV_PHASE_PREPARING ? kWriting : kPreparing;
        }
    }
    void Start() { since = rv::os::TickCount(); }
    // Charges the time since the last poll to the phase seen then.
    void Poll(int phase) {
        const uint32_t now = rv::os::TickCount();
        ms[slot] += now - since;
        since = now;
        slot = SlotOf(phase);
    }
    void Print() const {
        static const char* const kNames[kSlots] = {"preparing", "writing", "flushing", "closing",
                                                   "ending"};
        std::fputs("times:", stdout);
        for (int i = 0; i < kSlots; ++i)
            std::printf(" %s %u.%03u s%s", kNames[i], ms[i] / 1000, ms[i] % 1000,
                        i + 1 < kSlots ? "," : "\n");
    }
};

// One line of progress: phase, bar, percentage and rate (x of the nominal speed).
void Bar(bool tty, int phase, int done, int total, int rate) {
    if (!tty) return;
    const int pct = total > 0 ? static_cast<int>(100LL * done / total) : 0;
    char bar[31];
    for (int i = 0; i < 30; ++i) bar[i] = i < pct * 30 / 100 ? '#' : '.';
    bar[30] = 0;
    std::fprintf(stderr, "\r%s [%s] %3d%% %3d.%dx", PhaseText(phase), bar, pct, rate / 10,
                 rate % 10);
    std::fflush(stderr);
}

int Record(const Options& o, int drive) {
    int kind = -2, blank = 0, writable = 0, free_blocks = 0;
    int s = RvGetDiscBasicInfo(drive, &kind, &blank, &writable, &free_blocks, nullptr);
    if (s != 0) return s;
    const bool dvd = (kind & 0x3FC0) != 0;
    int tree = 0;
    if ((s = RvFSInit(&tree)) != 0) return s;
    s = RvFSSetStrings(tree, o.label.c_str(), "", "", "", nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr);
    if (s == 0 && blank != 1 && !o.verify) {
        int tracks = 0;
        RvGetDiscAdvancedInfo(drive, nullptr, &tracks, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        const bool rw = (kind & (RV_MEDIA_DVD_RW | RV_MEDIA_DVD_PLUS_RW)) != 0;
        s = RvFSLoadExisting(tree, drive, tracks - (rw ? 1 : 2), 0);
        if (s != 0)
            std::fprintf(stderr, "rvkit: previous session: %s\n", StatusText(drive, s).c_str());
    }
    if (s == 0) s = Walk(tree, o.sources);
    const uint32_t compute = dvd ? RV_FSC_DVD : RV_FSC_CD;
    if (s == 0) s = RvFSCompute(tree, drive, compute);
    RvStream stream = 0;
    int end = 0, count = 0;
    // A CD's mode replaces the track-at-once bit of the application's flags.
    const unsigned cd_flags =
        ((o.close ? RV_OPEN_CD_CLOSE : RV_OPEN_CD_APPEND) & ~unsigned{RV_OPEN_TAO}) | o.cd_mode;
    const unsigned flags = dvd ? (o.close ? RV_OPEN_DVD_CLOSE : RV_OPEN_DVD_APPEND) : cd_flags;
    if (s == 0) s = RvInputFSOpen(&stream, &end, &count, tree, flags);
    if (s == 0 && !o.verify && free_blocks >= 0 && count > free_blocks) s = RV_DISC_FULL;
    const unsigned options =
        (o.test ? RV_RECORD_TEST_WRITE : 0) | (o.verify ? RV_RECORD_VERIFY_ONLY : 0);
    PhaseTimes times;
    times.Start();
    if (s == 0) s = RvRecord(drive, stream, RV_SPEED_MAXIMUM, options);
    int result = s;
    if (s == 0) {
        const unsigned batch = 65536 / (dvd ? 2048 : 2336);
        s = RvInputStart(stream, (batch << 16) | 64);
        const bool tty = RV_ISATTY(stderr) != 0;
        int phase = 0, done = 0, total = 0, rate = 0;
        do {
            RvPumpWait(s != 0 ? 0 : o.times ? 5 : 250);
            result = RvComoVa(drive, &phase, &done, &total, &rate, nullptr);
            times.Poll(phase);
            Bar(tty, phase, done, total, rate);
        } while (result == RV_RUNNING);
        if (o.times) times.Print();
        if (tty) std::fputs("\n", stderr);
        char path[512] = {};
        const int input = RvInputComoVa(stream, nullptr, nullptr, path);
        if (input != 0 && input != RV_RUNNING) {
            std::fprintf(stderr, "rvkit: source %s: %s\n", path, StatusText(drive, input).c_str());
            if (result == 0) result = input;
        }
        if (result == 0)
            std::printf("%s %d sectors %s\n", o.drive.c_str(), done,
                        o.verify ? "verified"
                        : o.test ? "test-written"
                                 : "recorded");
        std::fflush(stdout);
    }
    if (stream) {
        RvInputEnd(stream);
        RvInputClose(stream);
    }
    RvFSEnd(tree);
    return result;
}

}  // namespace

int RecordCommand(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, &o)) return RecordUsage();
    int status = RvInit(DriveTransport(), nullptr);
    if (status != 0) {
        std::fprintf(stderr, "rvkit: the engine did not start: %s\n",
                     StatusText(0, status).c_str());
        return 1;
    }
    int count = 0;
    RvScanDrives(&count, nullptr);
    int drive = 0;
    status = RvGetDriveHandle(o.drive.c_str(), &drive);
    if (status == 0) status = RvReserve(drive, 1 | 4);
    if (status == 0) {
        status = Record(o, drive);
        RvReserve(drive, 2 | 8);
        RvEject(drive, 2);
    }
    if (status != 0)
        std::fprintf(stderr, "rvkit: %s: recording failed: %s\n", o.drive.c_str(),
                     StatusText(drive, status).c_str());
    RvTerminate();
    return status == 0 ? 0 : 1;
}
