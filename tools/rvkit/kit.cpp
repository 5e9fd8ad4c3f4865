// rvkit kit: the first session of the discs the wizard runs from (the program, its four
// language libraries and the Autorun.inf that starts it), as an image file or recorded
// onto a blank disc as an open first session. It is an image or a recording of exactly
// those files, so it goes through the same commands with fixed options.
#include <cstdio>
#include <string>
#include <vector>

#include "common.h"
#include "rvclient/operation.h"
#include "rvkit.h"

const char kKitUsage[] =
    "usage: rvkit kit (OUT.iso | DRIVE) KIT_FOLDER [OPTIONS]\n"
    "  Makes the first session of a disc the wizard runs from, out of KIT_FOLDER (the\n"
    "  build's kit folder: Brenk.exe, Brenk_S.dll, Brenk_G.dll, Brenk_I.dll,\n"
    "  Brenk_F.dll and Autorun.inf): as an image file OUT.iso, or recorded onto the\n"
    "  blank disc in DRIVE (e.g. D:) as a first session that stays open for the\n"
    "  wizard's recordings.\n"
    "  --cd        the image as on a CD (ISO 9660 and Joliet; the default)\n"
    "  --dvd       the image as on a DVD (ISO 9660 and UDF)\n"
    "  --label L   volume label (default BRENK)\n"
    "  --quiet     print failures only\n"
    "  --help      this text\n"
    "  Exit status: 0 done, 1 failed (a file of the kit missing, the disc not blank),\n"
    "  2 bad usage.\n";

namespace {

// The files of the kit, in the order they are put on the disc.
const char* const kKitFiles[] = {"Brenk.exe",   "Brenk_S.dll", "Brenk_G.dll",
                                 "Brenk_I.dll", "Brenk_F.dll", "Autorun.inf"};

struct Options {
    std::string target, folder, label = "BRENK";
    bool dvd = false, quiet = false;
};

// A drive name as the engine takes it: "D:" or "h0t1".
bool IsDriveName(const std::string& s) {
    if (s.size() == 2 && s[1] == ':' &&
        ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
        return true;
    unsigned host = 0, target = 0;
    char end = 0;
    return std::sscanf(s.c_str(), "h%ut%u%c", &host, &target, &end) == 2;
}

int Parse(int argc, char** argv, Options* o) {
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.empty() || a[0] != '-' || a == "-") {
            if (o->target.empty()) {
                o->target = a;
            } else if (o->folder.empty()) {
                o->folder = a;
            } else {
                return ShowUsage(kKitUsage, false, "kit: one target and one kit folder");
            }
        } else if (a == "--help" || a == "-h") {
            return ShowUsage(kKitUsage, true);
        } else if (a == "--cd") {
            o->dvd = false;
        } else if (a == "--dvd") {
            o->dvd = true;
        } else if (a == "--quiet" || a == "-q") {
            o->quiet = true;
        } else if (a == "--label" && i + 1 < argc) {
            o->label = argv[++i];
        } else if (a == "--label") {
            return ShowUsage(kKitUsage, false, "kit: --label needs a value");
        } else {
            return ShowUsage(kKitUsage, false, "kit: unknown option " + a);
        }
    }
    if (o->target.empty() || o->folder.empty()) return ShowUsage(kKitUsage, false);
    return -1;
}

// The kit's files in `folder`; empty after naming the first one that is missing.
std::vector<std::string> KitFiles(const std::string& folder) {
    std::vector<std::string> paths;
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const char* name : kKitFiles) {
        const std::string path = base + name;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            std::fprintf(stderr, "rvkit: the kit folder %s has no %s\n", folder.c_str(), name);
            return {};
        }
        std::fclose(f);
        paths.push_back(path);
    }
    return paths;
}

// Runs another command on an argument list of its own.
int Run(int (*command)(int, char**), std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return command(static_cast<int>(args.size()), argv.data());
}

// The kit is a disc's first session: the disc must be blank. 0, or the exit status.
int CheckBlank(const std::string& name) {
    int status = RvInit(DriveTransport(), nullptr);
    if (status != 0) {
        std::fprintf(stderr, "rvkit: the engine did not start: %s\n",
                     StatusText(0, status).c_str());
        return kExitFailed;
    }
    int count = 0, drive = 0;
    RvScanDrives(&count, nullptr);
    status = RvGetDriveHandle(name.c_str(), &drive);
    rvclient::DiscFacts disc;
    if (status == 0) status = rvclient::ReadDiscFacts(drive, &disc);
    int rc = 0;
    if (status != 0) {
        std::fprintf(stderr, "rvkit: no readable disc in %s (%s)\n", name.c_str(),
                     StatusText(drive, status).c_str());
        rc = kExitFailed;
    } else if (disc.blank != 1) {
        std::fprintf(stderr,
                     "rvkit: the disc in %s is not blank: the kit can only be its first "
                     "session\n",
                     name.c_str());
        rc = kExitFailed;
    }
    RvTerminate();
    return rc;
}

}  // namespace

int KitCommand(int argc, char** argv) {
    Options o;
    if (int rc = Parse(argc, argv, &o); rc >= 0) return rc;
    const std::vector<std::string> files = KitFiles(o.folder);
    if (files.empty()) return kExitFailed;
    std::vector<std::string> args = {argv[0]};
    if (IsDriveName(o.target)) {
        if (int rc = CheckBlank(o.target)) return rc;
        // Not closed: a sequential DVD is then recorded incrementally and every disc stays
        // open for the wizard's sessions. The tray stays shut.
        args.insert(args.end(), {"record", o.target, "--label", o.label});
    } else {
        args.insert(args.end(), {"image", o.target, o.dvd ? "--dvd" : "--cd", "--label", o.label});
    }
    if (o.quiet) args.push_back("--quiet");
    args.push_back("--");
    args.insert(args.end(), files.begin(), files.end());
    return Run(IsDriveName(o.target) ? RecordCommand : ImageCommand, args);
}
