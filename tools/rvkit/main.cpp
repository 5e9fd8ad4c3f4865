// rvkit: command-line tool over the engine.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common.h"
#include "rvkit.h"

namespace {

// Picks the command named by the first argument and returns its exit status. The commands image,
// record, info and kit read their own arguments; the others go through Simple, which deals with
// --help, unknown options and the operand count before it calls them. Scan and Drive share
// StartAndScan and DescribeDrive, and must call RvTerminate once StartAndScan has succeeded.
// Describe translates a status without starting the engine.
const char kMainUsage[] =
    "usage: rvkit COMMAND [OPTIONS] [ARGS]\n"
    "  version               engine build and operating system\n"
    "  describe STATUS       text of an engine status or failed drive command\n"
    "                        (decimal, or hexadecimal with 0x)\n"
    "  scan                  list the drives: name, display name, kind, capability\n"
    "                        mask, feature flags, buffer size\n"
    "  drive DRIVE           the full description of one drive (e.g. D:)\n"
    "  info DRIVE [--tracks] [--machine | --raw]\n"
    "                        the disc in a drive: medium, state, free space, sessions,\n"
    "                        tracks\n"
    "  record DRIVE [--close] [--test] [--verify] [--label L] [--mode tao|sao|raw16|raw96]\n"
    "               [--eject] [--times] [--quiet | --verbose] SOURCES...\n"
    "                        record files and folders as a new session\n"
    "  image OUT.iso [--dvd | --cd] [--label L] [--start N] [--xa] [--quiet] SOURCES...\n"
    "                        build a disc image file\n"
    "  kit (OUT.iso | DRIVE) KIT_FOLDER [--cd | --dvd] [--label L] [--quiet]\n"
    "                        the first session of a disc the wizard runs from, as an\n"
    "                        image or recorded onto a blank disc, left open\n"
    "  rvkit COMMAND --help prints a command's options; rvkit --help this text;\n"
    "  rvkit --version is rvkit version.\n"
    "Drives are reached through the transport in RVKIT_TRANSPORT (11, 12, 13, 14\n"
    "or 69); by default the helper driver when RVKIT_VDRIVES lists virtual discs,\n"
    "else the system's SCSI pass-through (ASPI before Windows 2000).\n"
    "Exit status: 0 done, 1 the engine or a drive failed, 2 bad usage, 3 recorded (or\n"
    "written) but some sources were left out.\n";

const char kVersionUsage[] = "usage: rvkit version\n  the engine build and the operating system\n";
const char kDescribeUsage[] =
    "usage: rvkit describe STATUS\n"
    "  the text of an engine status or failed drive command (decimal, or hexadecimal\n"
    "  with 0x)\n";
const char kScanUsage[] =
    "usage: rvkit scan\n"
    "  lists the drives: name, display name, kind, capability mask, feature flags and\n"
    "  buffer size\n";
const char kDriveUsage[] =
    "usage: rvkit drive DRIVE\n  the full description of one drive (e.g. D:)\n";

// Meant for failures that belong to no drive, hence handle 0 for the text.
void PrintFailure(const char* what, int status) {
    std::fprintf(stderr, "rvkit: %s: %s\n", what, StatusText(0, status).c_str());
}

// Starts the engine and scans; the device names are in `names`. False after a failure.
bool StartAndScan(int* count, char* names) {
    // After false the engine is not left running, so the caller just returns; after true the
    // caller has to end it.
    const int transport = DriveTransport();
    int status = RvInit(transport, nullptr);
    if (status != 0) {
        char what[64];
        std::snprintf(what, sizeof what, "the engine did not start on transport %d", transport);
        PrintFailure(what, status);
        return false;
    }
    status = RvScanDrives(count, names);
    // A scan status of 1 is let through like 0, and the caller judges by the count and the names.
    if (status != 0 && status != 1) {
        PrintFailure("the drives could not be listed", status);
        RvTerminate();
        return false;
    }
    return true;
}

// The vendor, product and revision buffers hold the 8, 16 and 4 characters of the SCSI INQUIRY
// fields plus a terminating zero. All start zeroed, so untouched ones print as empty strings.
struct Description {
    int host = 0, target = 0, lun = 0, bus = 0, mask = 0, flags = 0, buffer = 0;
    char vendor[9] = {}, product[17] = {}, revision[5] = {}, serial[25] = {};
    char display[64] = {}, kind[64] = {};
};

int DescribeDrive(const char* name, Description* d, int* handle) {
    // A failed lookup returns before the description is asked for, so *handle is of use only when
    // the result is 0; Drive goes on to use it for the ready check.
    int status = RvGetDriveHandle(name, handle);
    if (status != 0) return status;
    return RvDriveDescr(*handle, &d->host, &d->target, &d->lun, &d->bus, &d->mask, &d->flags,
                        &d->buffer, d->vendor, d->product, d->revision, d->serial, d->display,
                        d->kind);
}

int Scan() {
    int count = 0;
    char names[23 * 8 + 1] = {};
    if (!StartAndScan(&count, names)) return 1;
    int result = 0;
    // The names are packed one after another, each with its own zero, and an empty name ends them:
    // "D:", "E:" and then a further zero. The zeroed buffer makes the loop stop at once when
    // nothing was filled in.
    for (const char* name = names; *name; name += std::strlen(name) + 1) {
        Description d;
        int handle = 0;
        const int status = DescribeDrive(name, &d, &handle);
        // One drive that cannot be described does not end the listing; the others are still
        // printed and the exit status becomes 1.
        if (status != 0) {
            std::fprintf(stderr, "rvkit: drive %s cannot be described: %s\n", name,
                         StatusText(0, status).c_str());
            result = 1;
            continue;
        }
        std::printf("%-6s %s [%s] mask 0x%04X flags 0x%05X buffer %d KB\n", name, d.display, d.kind,
                    static_cast<unsigned>(d.mask), static_cast<unsigned>(d.flags), d.buffer);
    }
    // Finding no drives is told on stderr but does not change the result, which stays 0.
    if (count == 0) std::fputs("no drives found\n", stderr);
    RvTerminate();
    return result;
}

int Drive(const char* wanted) {
    int count = 0;
    char names[23 * 8 + 1] = {};
    if (!StartAndScan(&count, names)) return 1;
    Description d;
    int handle = 0;
    const int status = DescribeDrive(wanted, &d, &handle);
    if (status != 0) {
        std::fprintf(stderr, "rvkit: no drive %s (%s)\n", wanted, StatusText(0, status).c_str());
        RvTerminate();
        return 1;
    }
    // The bus arrives as a character code in an int; the second element makes it a string for %s,
    // and a code of 0 is printed as "-" instead.
    const char bus[2] = {static_cast<char>(d.bus), 0};
    std::printf(
        "Device:       %s\nDisplay name: %s\nVendor:       %s\nProduct:      %s\n"
        "Revision:     %s\nSerial:       %s\nAddress:      host %d, target %d, LUN %d\n"
        "Bus:          %s\nKind:         %s\nCapabilities: 0x%04X\nFeatures:     0x%05X\n"
        "Buffer:       %d KB\n",
        wanted, d.display, d.vendor, d.product, d.revision, d.serial, d.host, d.target, d.lun,
        d.bus ? bus : "-", d.kind, static_cast<unsigned>(d.mask), static_cast<unsigned>(d.flags),
        d.buffer);
    // A drive that is not ready is part of the description, not a failure: the reason is printed
    // and the exit status stays 0.
    const int ready = RvGetReadyStatus(handle);
    if (ready == 0) {
        std::puts("Ready:        yes");
    } else {
        char text[128] = {};
        // The drive's own handle is passed because this status comes from that drive.
        RvDescribeError(handle, ready, 1, text);
        std::printf("Ready:        no (%s)\n", text);
    }
    RvTerminate();
    return 0;
}

int Version() {
    char build[16] = {};
    // Uses the pass-through transport outright, whatever DriveTransport would choose. The same
    // call fills in the build text.
    int status = RvInit(RV_TRANSPORT_PASS_THROUGH, build);
    if (status != 0) {
        char text[128];
        RvDescribeError(0, status, 1, text);
        std::fprintf(stderr, "rvkit: the engine did not start: %s\n", text);
        return 1;
    }
    int code = 0;
    char os[256] = {};
    RvGetOsVersion(&code, os);
    char stamp[30];
    RvDateStamp(stamp);
    std::printf("RvKit %s\nSystem: %s (code %d)\nTime:   %s\n", build, os, code, stamp);
    RvTerminate();
    return 0;
}

int Describe(const char* arg) {
    char* end = nullptr;
    // Base 0 takes decimal, 0x hexadecimal and, with a leading zero, octal, so "010" means 8. The
    // test on end refuses trailing characters such as in "12x".
    long long v = std::strtoll(arg, &end, 0);
    if (!end || *end) {
        std::fprintf(stderr, "rvkit: not a status: %s\n", arg);
        return 2;
    }
    // Going through unsigned keeps the low 32 bits, so that 0xFFFFFFFF and -1 name the same
    // status.
    int status = static_cast<int>(static_cast<unsigned>(v));
    char text[128] = {};
    int rc = RvDescribeError(0, status, 1, text);
    if (rc != 0) {
        // A failed drive command needs a drive handle; describe the sense triple alone.
        std::printf("Err:%02X-%02X-%02X Cmd:%02X\n", RV_SENSE_KEY(status), RV_ASC(status),
                    RV_ASCQ(status), RV_OPCODE(status));
        return 0;
    }
    std::printf("%s\n", text);
    return 0;
}

// The commands without options of their own: ARGS operands, then `run`.
int Simple(int argc, char** argv, const char* usage, int operands, int (*run)(char**)) {
    // All arguments are looked at before they are counted, so --help works even with the wrong
    // number of operands.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") return ShowUsage(usage, true);
        // A negative number is an operand (a failed drive command's status).
        if (a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1]))) {
            return ShowUsage(usage, false, std::string(argv[1]) + ": unknown option " + a);
        }
    }
    // The program and the command name are not operands, hence the 2; run can then rely on exactly
    // that many entries from argv + 2.
    if (argc - 2 != operands) return ShowUsage(usage, false);
    return run(argv + 2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return ShowUsage(kMainUsage, false);
    const std::string cmd = argv[1];
    if (cmd == "image") return ImageCommand(argc, argv);
    if (cmd == "record") return RecordCommand(argc, argv);
    if (cmd == "info") return InfoCommand(argc, argv);
    if (cmd == "kit") return KitCommand(argc, argv);
    if (cmd == "version" || cmd == "--version")
        return Simple(argc, argv, kVersionUsage, 0, [](char**) { return Version(); });
    // The lambdas capture nothing and so convert to the plain function pointer Simple takes;
    // reading a[0] is valid because Simple has checked for one operand.
    if (cmd == "describe")
        return Simple(argc, argv, kDescribeUsage, 1, [](char** a) { return Describe(a[0]); });
    if (cmd == "scan") return Simple(argc, argv, kScanUsage, 0, [](char**) { return Scan(); });
    if (cmd == "drive")
        return Simple(argc, argv, kDriveUsage, 1, [](char** a) { return Drive(a[0]); });
    if (cmd == "--help" || cmd == "-h" || cmd == "help") return ShowUsage(kMainUsage, true);
    return ShowUsage(kMainUsage, false, "unknown command " + cmd);
}
