// rvkit info: what the engine knows about the disc in one drive, for a person or (with
// --machine) as KEY=VALUE lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"
#include "rvkit.h"

namespace {

int InfoUsage() {
    std::fputs(
        "usage: rvkit info DRIVE [--tracks] [--machine]\n"
        "  the disc in DRIVE (e.g. E:): medium, state, free space, speeds, sessions and\n"
        "  tracks; --tracks adds each track's pre-gap (measured on audio tracks), ISRC and\n"
        "  CD-TEXT; --machine prints KEY=VALUE lines instead.\n",
        stderr);
    return 2;
}

// Tenths of 1x as "48x" or "2.4x".
std::string Speeds(const int* list) {
    std::string out;
    for (int i = 0; i < RV_SPEED_LIST_ENTRIES && list[i] > 0; ++i) {
        char s[16];
        if (list[i] % 10) {
            std::snprintf(s, sizeof s, "%d.%dx", list[i] / 10, list[i] % 10);
        } else {
            std::snprintf(s, sizeof s, "%dx", list[i] / 10);
        }
        if (!out.empty()) out += ' ';
        out += s;
    }
    return out.empty() ? "-" : out;
}

// A CD-TEXT list (block texts of fields ended by 0x1E) as "[009] title / performer ...".
std::string CdText(const char* list) {
    std::string out;
    for (const char* block = list; *block; block += std::strlen(block) + 1) {
        std::vector<std::string> fields(1);
        for (const char* p = block; *p; ++p) {
            if (*p == 0x1E) {
                fields.emplace_back();
            } else {
                fields.back() += *p;
            }
        }
        if (!out.empty()) out += "; ";
        out += "[" + fields[0] + "]";
        for (size_t i = 1; i < fields.size(); ++i) {
            if (!fields[i].empty()) out += " " + fields[i];
        }
    }
    return out.empty() ? "-" : out;
}

std::string TrackKind(int flags) {
    if (flags == -1) return "unknown";
    std::string k;
    if (flags & RV_TRACK_EMPTY) k = "empty";
    if (flags & RV_TRACK_AUDIO)
        k = (flags & RV_TRACK_PRE_EMPHASIS) ? "audio (pre-emphasis)" : "audio";
    if (flags & RV_TRACK_MODE1) k = "data 2048";
    if (flags & RV_TRACK_MODE2) k = "data mode 2";
    if (flags & RV_TRACK_RESERVED) k += " reserved";
    if (flags & RV_TRACK_DAMAGED) k += " damaged";
    return k.empty() ? "?" : k;
}

const char* YesNo(int v) {
    return v == 1 ? "yes" : v == 0 ? "no" : "unknown";
}

class Printer {
  public:
    explicit Printer(bool machine) : machine_(machine) {}
    void Field(const char* key, const char* label, const std::string& value) {
        if (machine_) {
            std::printf("%s=%s\n", key, value.c_str());
        } else {
            std::printf("%-14s%s\n", label, value.c_str());
        }
    }
    void Field(const char* key, const char* label, long long value) {
        Field(key, label, std::to_string(value));
    }
    bool machine() const { return machine_; }

  private:
    bool machine_;
};

struct Disc {
    int kind = 0, blank = 0, writable = 0, free_blocks = 0;
    char name[10] = "?";
    int sessions = 0, tracks = 0, next = 0, capacity = 0, css = 0, lead_in = 0, reserved = 0;
    int test_write = 0;
    int read[RV_SPEED_LIST_ENTRIES] = {}, write[RV_SPEED_LIST_ENTRIES] = {};
    unsigned char reserved8[8] = {};
    char catalogue[14] = {};
    char cd_text[RV_CD_TEXT_LIST_BYTES] = {};
};

void PrintTrack(Printer& out, int handle, int t, bool details) {
    int start = 0, size = 0, gap = 0, flags = 0;
    char isrc[13] = {};
    std::vector<char> text(RV_CD_TEXT_LIST_BYTES, 0);
    const int status =
        RvGetDiscTrackInfo(handle, t, &start, &size, details ? &gap : nullptr,
                           details ? isrc : nullptr, details ? text.data() : nullptr, &flags);
    const std::string key = "track" + std::to_string(t + 1);
    if (status != 0) {
        out.Field(key.c_str(), ("Track " + std::to_string(t + 1) + ":").c_str(),
                  "(" + StatusText(handle, status) + ")");
        return;
    }
    if (out.machine()) {
        char line[160];
        std::snprintf(line, sizeof line, "%d,%d,0x%X", start, size, static_cast<unsigned>(flags));
        out.Field(key.c_str(), "", line);
        if (details) {
            out.Field((key + "_pregap").c_str(), "", gap);
            out.Field((key + "_isrc").c_str(), "", isrc);
            out.Field((key + "_cdtext").c_str(), "", CdText(text.data()));
        }
        return;
    }
    std::printf("    Track %-3d %-22s start %8d  size %8d", t + 1, TrackKind(flags).c_str(), start,
                size);
    if (details) {
        // A measured pre-gap is reported negated.
        std::printf("  pre-gap %d%s", gap < 0 ? -gap : gap, gap < 0 ? " (measured)" : "");
        if (*isrc) std::printf("  ISRC %s", isrc);
        if (text[0]) std::printf("  %s", CdText(text.data()).c_str());
    }
    std::printf("\n");
}

int Info(const char* device, bool details, bool machine) {
    const int transport = DriveTransport();
    int status = RvInit(transport, nullptr);
    if (status != 0) {
        std::fprintf(stderr, "rvkit: the engine did not start on transport %d: %s\n", transport,
                     StatusText(0, status).c_str());
        return 1;
    }
    int count = 0;
    RvScanDrives(&count, nullptr);
    int handle = 0;
    status = RvGetDriveHandle(device, &handle);
    if (status != 0) {
        std::fprintf(stderr, "rvkit: %s: %s\n", device, StatusText(0, status).c_str());
        RvTerminate();
        return 1;
    }
    Disc d;
    d.kind = -2;
    status = RvGetDiscBasicInfo(handle, &d.kind, &d.blank, &d.writable, &d.free_blocks, d.name);
    if (status != 0) {
        std::fprintf(stderr, "rvkit: %s: no disc information: %s\n", device,
                     StatusText(handle, status).c_str());
        RvTerminate();
        return 1;
    }
    RvGetDiscAdvancedInfo(handle, &d.sessions, &d.tracks, &d.next, &d.capacity, d.read, d.write,
                          d.reserved8, &d.css, d.catalogue, d.cd_text, &d.lead_in, &d.reserved,
                          &d.test_write);
    Printer out(machine);
    char text[64];
    out.Field("drive", "Drive:", device);
    std::snprintf(text, sizeof text, "%s (0x%04X)", d.name, static_cast<unsigned>(d.kind));
    out.Field("medium", "Medium:", machine ? std::string(d.name) : std::string(text));
    out.Field("blank", "Blank:", machine ? std::to_string(d.blank) : YesNo(d.blank));
    out.Field("writable", "Writable:", machine ? std::to_string(d.writable) : YesNo(d.writable));
    std::snprintf(text, sizeof text, "%d sectors (%.1f MB)", d.free_blocks,
                  d.free_blocks * 2048.0 / (1024 * 1024));
    out.Field("free", "Free:", machine ? std::to_string(d.free_blocks) : std::string(text));
    out.Field("next_writable", "Next address:", d.next);
    out.Field("capacity", "Capacity:", d.capacity);
    out.Field("sessions", "Sessions:", d.sessions);
    out.Field("tracks", "Tracks:", d.tracks);
    out.Field("read_speeds", "Read speeds:", Speeds(d.read));
    out.Field("write_speeds", "Write speeds:", Speeds(d.write));
    out.Field("test_write",
              "Test write:", machine ? std::to_string(d.test_write) : YesNo(d.test_write));
    out.Field("css", "CSS:", machine ? std::to_string(d.css) : YesNo(d.css));
    out.Field("catalogue", "Catalogue:", *d.catalogue ? d.catalogue : (machine ? "" : "-"));
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(d.lead_in));
    out.Field("lead_in_start", "Lead-in:", d.lead_in == -1 ? "-" : text);
    out.Field("cd_text", "CD-TEXT:", CdText(d.cd_text));
    for (int s = 0; s < d.sessions; ++s) {
        int first = 0, tracks = 0, flags = 0;
        if (RvGetDiscSessionInfo(handle, s, &first, &tracks, &flags) != 0) continue;
        const std::string key = "session" + std::to_string(s + 1);
        if (machine) {
            std::snprintf(text, sizeof text, "%d,%d,0x%X", first + 1, tracks,
                          static_cast<unsigned>(flags));
            out.Field(key.c_str(), "", text);
        } else {
            std::printf("Session %d: tracks %d to %d, flags 0x%04X%s\n", s + 1, first + 1,
                        first + tracks, static_cast<unsigned>(flags),
                        (flags & 0x0100)   ? " (more can follow)"
                        : (flags & 0x0200) ? " (last)"
                                           : "");
        }
        for (int t = first; t >= 0 && t < first + tracks && t < d.tracks; ++t) {
            PrintTrack(out, handle, t, details);
        }
    }
    RvTerminate();
    return 0;
}

}  // namespace

int InfoCommand(int argc, char** argv) {
    const char* device = nullptr;
    bool details = false, machine = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tracks") == 0) {
            details = true;
        } else if (std::strcmp(argv[i], "--machine") == 0) {
            machine = true;
        } else if (!device && argv[i][0] != '-') {
            device = argv[i];
        } else {
            return InfoUsage();
        }
    }
    return device ? Info(device, details, machine) : InfoUsage();
}
