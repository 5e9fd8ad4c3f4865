// rvkit image: builds a disc image from local files and folders with the engine's file
// search, layout computation (no drive) and input stream, whose sectors a consumer of
// its own writes into the image file.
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
#include "fs/file_sink.h"
#include "fs/tree_table.h"
#include "platform/platform.h"
#include "record/stream_to_sink.h"
#include "rvkit.h"

namespace {

// The ring between the writer and the file: batches of 64 sectors in 16 MB.
constexpr unsigned kImageBuffer = (64u << 16) | 16u;

int ImageUsage() {
    std::fputs(
        "usage: rvkit image OUT.iso [--dvd|--cd] [--label L] [--start N] [--xa] SOURCES...\n"
        "  --dvd      UDF and ISO 9660 8.3 names (the default)\n"
        "  --cd       ISO 9660 8.3 names and long Joliet names, CD-ROM XA sectors\n"
        "  --label L  volume label (at most 32 characters)\n"
        "  --start N  the image starts at sector N of the disc\n"
        "  --xa       keep the 2336-byte XA sectors (with --cd) instead of 2048-byte ones\n",
        stderr);
    return 2;
}

struct Options {
    std::string out;
    uint32_t flags = RV_FSC_DVD;
    std::string label;
    long start = 0;
    bool xa = false;
    std::vector<std::string> sources;
};

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--dvd") {
            o->flags = RV_FSC_DVD;
        } else if (a == "--cd") {
            o->flags = RV_FSC_CD;
        } else if (a == "--xa") {
            o->xa = true;
        } else if ((a == "--label" || a == "--start") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--label") {
                o->label = v;
            } else {
                char* end = nullptr;
                o->start = std::strtol(v.c_str(), &end, 10);
                if (!end || *end || o->start < 0) return false;
            }
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            return false;
        } else if (o->out.empty()) {
            o->out = a;
        } else {
            o->sources.push_back(a);
        }
    }
    return !o->out.empty() && !o->sources.empty();
}

// Adds what the file search reports under one source to the tree.
struct Builder {
    int tree = 0;
    std::string source;  // the source path without a trailing separator
    std::string image;   // its path in the image, "\name"
    uint32_t files = 0, dirs = 0, skipped = 0;

    // Image path of a local path below the source: separators become "\", and a "\" in
    // a local name (possible on POSIX) becomes "_".
    std::string ImagePath(const std::string& local) const {
        std::string rest = local.substr(source.size());
        std::string out = image;
        const char sep = rv::os::PathSeparator();
        for (char c : rest) {
            if (c == sep || (sep == '\\' && c == '/'))
                out += '\\';
            else
                out += c == '\\' ? '_' : c;
        }
        return out;
    }

    static int Found(void* ctx, const char* path, int32_t created, int32_t modified, uint32_t high,
                     uint32_t low, int folder, const RvFindRecord*) {
        auto* b = static_cast<Builder*>(ctx);
        std::string ip = b->ImagePath(path);
        int s = folder ? RvFSNewDirEx(b->tree, ip.c_str(), created, 0, nullptr, 0)
                       : RvFSNewFileEx(b->tree, ip.c_str(), path, created, modified, high, low, 0,
                                       0, nullptr, 0);
        if (s == 0) {
            (folder ? b->dirs : b->files) += 1;
        } else if (!(folder && s == RV_DIR_EXISTS)) {
            std::fprintf(stderr, "rvkit: %s left out: %s\n", path, StatusText(0, s).c_str());
            ++b->skipped;
        }
        return 1;
    }
};

// A progress bar on a terminal, for images of 4096 sectors and more.
class ProgressBar {
  public:
    ProgressBar() : bar_(RV_ISATTY(stderr) != 0) {}

    void Update(uint32_t done, uint32_t total) {
        if (!bar_ || total < 4096) return;
        int pct = static_cast<int>(100ull * done / total);
        if (pct == drawn_) return;
        drawn_ = pct;
        char bar[41];
        int n = pct * 40 / 100;
        for (int i = 0; i < 40; ++i) bar[i] = i < n ? '#' : '.';
        bar[40] = 0;
        std::fprintf(stderr, "\r[%s] %3d%%", bar, pct);
        std::fflush(stderr);
    }

    void Finish() {
        if (bar_ && drawn_ >= 0) std::fputs("\n", stderr);
    }

  private:
    bool bar_;
    int drawn_ = -1;
};

int Build(const Options& o) {
    int tree = 0;
    int s = RvFSInit(&tree);
    if (s == 0)
        s = RvFSSetStrings(tree, o.label.c_str(), "", "", "", nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr);
    if (s != 0) {
        std::fprintf(stderr, "rvkit: %s\n", StatusText(0, s).c_str());
        return 1;
    }
    Builder b;
    b.tree = tree;
    const char sep = rv::os::PathSeparator();
    for (std::string src : o.sources) {
        while (src.size() > 1 && (src.back() == sep || src.back() == '/')) src.pop_back();
        size_t cut = src.find_last_of(sep == '\\' ? "\\/" : "/");
        std::string name = cut == std::string::npos ? src : src.substr(cut + 1);
        b.source = src;
        b.image = "\\" + name;
        s = RvFindFiles(src.c_str(), 0, &b, Builder::Found);
        if (s == 0 && rv::os::IsDirectory(src.c_str()))
            s = RvFindFiles((src + sep + "*").c_str(), 1, &b, Builder::Found);
        if (s != 0) {
            std::fprintf(stderr, "rvkit: %s: %s\n", src.c_str(), StatusText(0, s).c_str());
            return 1;
        }
    }
    uint32_t flags = o.flags;
    s = RvFSCompute(tree, static_cast<int>(-o.start), flags);
    if (s != 0) {
        std::fprintf(stderr, "rvkit: layout: %s\n", StatusText(0, s).c_str());
        return 1;
    }
    rv::FsTree& t = *rv::LookupTree(tree);
    // The image comes out of an input stream as a recording's sectors do. Disc at once:
    // the consumer takes every sector, none is left to a drive's run-out. XA sectors stay
    // whole in the ring; the file sink keeps or drops their sub-headers.
    const bool xa_sectors = t.layout.sectorSize == 2336;
    const unsigned open_flags = RV_OPEN_SAO | (xa_sectors ? RV_OPEN_MODE2 : 0u);
    RvStream stream = 0;
    s = RvInputFSOpen(&stream, nullptr, nullptr, tree, open_flags);
    if (s != 0) {
        std::fprintf(stderr, "rvkit: input stream: %s\n", StatusText(0, s).c_str());
        return 1;
    }
    rv::os::File f;
    if (f.open(o.out.c_str(), rv::os::OpenMode::Create) != rv::os::FileError::None) {
        std::fprintf(stderr, "rvkit: cannot create %s\n", o.out.c_str());
        RvInputClose(stream);
        return 1;
    }
    rv::FileImageSink file(f, t.layout.sectorSize, o.xa);
    ProgressBar bar;
    s = rv::CopyStreamToSink(stream, kImageBuffer, file,
                             [&](uint32_t done, uint32_t total) { bar.Update(done, total); });
    // A failed source file is named by the stream.
    char failed[512] = {};
    if (s != 0) RvInputComoVa(stream, nullptr, nullptr, failed);
    if (s == 0) s = file.finish();
    bar.Finish();
    f.close();
    RvInputEnd(stream);
    RvInputClose(stream);
    if (s != 0) {
        std::fprintf(stderr, "rvkit: writing %s: %s%s%s\n", o.out.c_str(), StatusText(0, s).c_str(),
                     failed[0] ? " - " : "", failed);
        return 1;
    }
    std::printf("%s: %u sectors of %u bytes, %u files, %u folders%s\n", o.out.c_str(),
                t.layout.totalSectors, o.xa ? t.layout.sectorSize : 2048u, b.files, b.dirs,
                b.skipped ? ", some entries left out" : "");
    RvFSEnd(tree);
    return b.skipped ? 1 : 0;
}

}  // namespace

int ImageCommand(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, &o)) return ImageUsage();
    int s = RvInit(RV_TRANSPORT_PASS_THROUGH, nullptr);
    if (s != 0) {
        std::fprintf(stderr, "rvkit: the engine did not start: %s\n", StatusText(0, s).c_str());
        return 1;
    }
    int rc = Build(o);
    RvTerminate();
    return rc;
}
