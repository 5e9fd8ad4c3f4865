// rvkit image: builds a disc image file from local files and folders: the recording
// client's walk (with its name rules), the engine's layout computation without a drive,
// and the stream a recording takes, written into the file by the engine.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common.h"
#include "rvclient/walker.h"
#include "rvkit.h"

const char kImageUsage[] =
    "usage: rvkit image OUT.iso [OPTIONS] SOURCES...\n"
    "  Builds a disc image of the files and folders SOURCES.\n"
    "  --dvd       UDF and ISO 9660 (8.3 names) as on a DVD (the default)\n"
    "  --cd        ISO 9660 (8.3 names) and long Joliet names as on a CD, CD-ROM XA sectors\n"
    "  --label L   volume label (at most 32 characters)\n"
    "  --start N   the image starts at sector N of the disc\n"
    "  --xa        keep the 2336-byte XA sectors (with --cd) instead of 2048-byte ones\n"
    "  --quiet     print failures only\n"
    "  --help      this text\n"
    "  Exit status: 0 written, 1 failed, 2 bad usage, 3 written but some sources were\n"
    "  left out (listed at the end).\n";

namespace {

// The ring between the writer and the file: batches of 64 sectors in 16 MB.
constexpr unsigned kImageBuffer = (64u << 16) | 16u;

struct Options {
    std::string out;
    bool cd = false;
    std::string label;
    long start = 0;
    bool xa = false;
    bool quiet = false;
    std::vector<std::string> sources;
};

int ParseOptions(int argc, char** argv, Options* o) {
    bool options_end = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (options_end || a.empty() || a[0] != '-' || a == "-") {
            (o->out.empty() ? o->out : o->sources.emplace_back()) = a;
        } else if (a == "--") {
            options_end = true;
        } else if (a == "--help" || a == "-h") {
            return ShowUsage(kImageUsage, true);
        } else if (a == "--dvd") {
            o->cd = false;
        } else if (a == "--cd") {
            o->cd = true;
        } else if (a == "--xa") {
            o->xa = true;
        } else if (a == "--quiet" || a == "-q") {
            o->quiet = true;
        } else if (a == "--label" && i + 1 < argc) {
            o->label = argv[++i];
        } else if (a == "--start" && i + 1 < argc) {
            char* end = nullptr;
            const std::string v = argv[++i];
            o->start = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || !end || *end || o->start < 0)
                return ShowUsage(kImageUsage, false, "image: --start takes a sector number");
        } else if (a == "--label" || a == "--start") {
            return ShowUsage(kImageUsage, false, "image: " + a + " needs a value");
        } else {
            return ShowUsage(kImageUsage, false, "image: unknown option " + a);
        }
    }
    if (o->out.empty()) return ShowUsage(kImageUsage, false);
    if (o->sources.empty()) return ShowUsage(kImageUsage, false, "image: no sources given");
    return -1;
}

// A progress bar on a terminal, for images of 4096 sectors and more.
class ProgressBar {
  public:
    explicit ProgressBar(bool shown) : bar_(shown) {}

    static void Update(void* context, uint32_t done, uint32_t total) {
        static_cast<ProgressBar*>(context)->Draw(done, total);
    }
    void Finish() {
        if (drawn_ >= 0) std::fputs("\n", stderr);
    }

  private:
    void Draw(uint32_t done, uint32_t total) {
        if (!bar_ || total < 4096) return;
        const int pct = static_cast<int>(100ull * done / total);
        if (pct == drawn_) return;
        drawn_ = pct;
        char bar[41];
        const int n = pct * 40 / 100;
        for (int i = 0; i < 40; ++i) bar[i] = i < n ? '#' : '.';
        bar[40] = 0;
        std::fprintf(stderr, "\r[%s] %3d%%", bar, pct);
        std::fflush(stderr);
    }

    bool bar_;
    int drawn_ = -1;
};

// The walk's stop request: an image is never stopped.
struct NoStop : rvclient::WalkHooks {
    bool ItemDone() override { return true; }
};

int Build(const Options& o) {
    int tree = 0;
    int s = RvFSInit(&tree);
    if (s == 0)
        s = RvFSSetStrings(tree, o.label.c_str(), "", "", "", nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr);
    if (s != 0) {
        std::fprintf(stderr, "rvkit: %s\n", StatusText(0, s).c_str());
        if (tree) RvFSEnd(tree);
        return kExitFailed;
    }
    std::vector<rvclient::Entry> entries;
    for (const std::string& src : o.sources) entries.push_back(rvclient::EntryFor(src));
    rvclient::SkippedList skipped;
    NoStop hooks;
    // A file that cannot be read fails the image when its contents are copied, named;
    // the walk does not open every file beforehand.
    rvclient::WalkEntries(tree, o.cd ? rvclient::kKindCd : rvclient::kKindDvd, entries, hooks,
                          &skipped, false);
    const uint32_t flags = o.cd ? RV_FSC_CD : RV_FSC_DVD;
    s = RvFSCompute(tree, static_cast<int>(-o.start), flags);
    if (s != 0) {
        std::fprintf(stderr, "rvkit: layout: %s\n", StatusText(0, s).c_str());
        RvFSEnd(tree);
        ListLeftOut(skipped, !o.cd);
        return kExitFailed;
    }
    // The image comes out of an input stream as a recording's sectors do, disc at once:
    // every sector is taken, none is left to a drive's run-out. XA sectors stay whole in
    // the ring; the engine keeps or drops their sub-headers in the file.
    const bool xa_sectors = (flags & RV_FSC_XA) != 0;
    const unsigned open_flags = RV_OPEN_SAO | (xa_sectors ? RV_OPEN_MODE2 : 0u);
    RvStream stream = 0;
    int sectors = 0;
    s = RvInputFSOpen(&stream, nullptr, &sectors, tree, open_flags);
    if (s != 0) {
        std::fprintf(stderr, "rvkit: input stream: %s\n", StatusText(0, s).c_str());
        RvFSEnd(tree);
        ListLeftOut(skipped, !o.cd);
        return kExitFailed;
    }
    ProgressBar bar(!o.quiet && ErrorIsTerminal());
    s = RvInputWriteImage(stream, o.out.c_str(), kImageBuffer, o.xa ? 1 : 0, ProgressBar::Update,
                          &bar);
    bar.Finish();
    // A failed source file is named by the stream.
    char failed[512] = {};
    if (s != 0) RvInputComoVa(stream, nullptr, nullptr, failed);
    RvInputEnd(stream);
    RvInputClose(stream);
    RvFSEnd(tree);
    if (s != 0) {
        if (failed[0]) {
            std::fprintf(stderr, "rvkit: writing %s: reading %s failed: %s\n", o.out.c_str(),
                         failed, StatusText(0, s).c_str());
        } else {
            std::fprintf(stderr, "rvkit: writing %s failed: %s\n", o.out.c_str(),
                         StatusText(0, s).c_str());
        }
        ListLeftOut(skipped, !o.cd);
        return kExitFailed;
    }
    if (!o.quiet)
        std::printf("%s: %d sectors of %u bytes\n", o.out.c_str(), sectors,
                    o.xa && xa_sectors ? 2336u : 2048u);
    std::fflush(stdout);
    return ListLeftOut(skipped, !o.cd) ? kExitLeftOut : kExitDone;
}

}  // namespace

int ImageCommand(int argc, char** argv) {
    Options o;
    if (int rc = ParseOptions(argc, argv, &o); rc >= 0) return rc;
    const int s = RvInit(RV_TRANSPORT_PASS_THROUGH, nullptr);
    if (s != 0) {
        std::fprintf(stderr, "rvkit: the engine did not start: %s\n", StatusText(0, s).c_str());
        return kExitFailed;
    }
    const int rc = Build(o);
    RvTerminate();
    return rc;
}
