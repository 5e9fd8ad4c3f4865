// rvkit info: what the engine knows about the disc in one drive, for a person or (with
// --machine) as KEY=VALUE lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common.h"
#include "rvkit.h"

// Reports what the engine knows about one disc, as text for a person, as raw engine numbers or as
// KEY=VALUE lines. InfoCommand turns the arguments into a drive name, a details switch and a
// Style; Info starts the engine, looks up the drive and fills a Disc. The sessions are gathered
// before anything is printed, because the header lines need to know which of them are empty.
// Printer then lays out the header fields, and PrintTrack asks the engine for each track as its
// line is written. After a successful RvInit, each way out of Info passes through RvTerminate.
const char kInfoUsage[] =
    "usage: rvkit info DRIVE [--tracks] [--machine | --raw]\n"
    "  The disc in DRIVE (e.g. D:): medium, state, free space, speeds, sessions and\n"
    "  tracks. Sessions and tracks are counted as recorded; the empty one an appendable\n"
    "  disc keeps open for the next recording is shown as such, and what the drive does\n"
    "  not report is left out.\n"
    "  --tracks    add each track's pre-gap (measured on audio tracks), ISRC and CD-TEXT\n"
    "  --raw       the engine's numbers as they are (-1: not known), every session and\n"
    "              track as the drive counts them\n"
    "  --machine   KEY=VALUE lines with the engine's numbers\n"
    "  --help      this text\n";

namespace {

// Tenths of 1x as "48x" or "2.4x".
std::string Speeds(const int* list) {
    // The list ends at the first entry that is zero or negative, or after RV_SPEED_LIST_ENTRIES,
    // so a list left at its zeros gives "-".
    std::string out;
    for (int i = 0; i < RV_SPEED_LIST_ENTRIES && list[i] > 0; ++i) {
        char s[16];
        // Integer arithmetic splits the tenths: 24 becomes "2.4x" and 480 becomes "48x", without a
        // ".0".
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
    // The blocks stand one after another, each with its own zero, and an empty block ends the
    // list; the step therefore skips the text and its terminator. A buffer that begins with a zero
    // has no blocks and gives "-".
    for (const char* block = list; *block; block += std::strlen(block) + 1) {
        // Starting with one empty field guarantees that fields[0] exists below, even when a block
        // begins with the separator.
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
        // Empty fields are dropped: "009", "Song", "" and "Singer" come out as "[009] Song
        // Singer", so a field's position cannot be told from the result.
        for (size_t i = 1; i < fields.size(); ++i) {
            if (!fields[i].empty()) out += " " + fields[i];
        }
    }
    return out.empty() ? "-" : out;
}

std::string TrackKind(int flags) {
    // This must come before the bit tests: -1 has all bits set and would match each flag below.
    if (flags == -1) return "unknown";
    std::string k;
    // From here to the mode 2 test a later match overwrites an earlier one, so the order is the
    // precedence: mode 2 over mode 1 over audio over empty. Reserved and damaged are appended to
    // whatever was chosen.
    if (flags & RV_TRACK_EMPTY) k = "empty";
    if (flags & RV_TRACK_AUDIO)
        k = (flags & RV_TRACK_PRE_EMPHASIS) ? "audio (pre-emphasis)" : "audio";
    if (flags & RV_TRACK_MODE1) k = "data 2048";
    if (flags & RV_TRACK_MODE2) k = "data mode 2";
    if (flags & RV_TRACK_RESERVED) k += " reserved";
    if (flags & RV_TRACK_DAMAGED) k += " damaged";
    return k.empty() ? "?" : k;
}

// Just 1 and 0 count as answers; -1 and other values come out as "unknown".
const char* YesNo(int v) {
    return v == 1 ? "yes" : v == 0 ? "no" : "unknown";
}

// Callers pass both a key and a label and need not know the layout: machine output uses the key
// and drops the label, the other layout pads the label to 14 columns and drops the key.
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
    // Numbers go through the text overload unchanged, so a -1 is printed as -1; callers that want
    // other words for it must choose them first.
    void Field(const char* key, const char* label, long long value) {
        Field(key, label, std::to_string(value));
    }
    bool machine() const { return machine_; }

  private:
    bool machine_;
};

// Takes the results of the basic and the advanced disc query. The zeros matter because Info goes
// on whatever the advanced query returns: fields it leaves alone then read as no sessions, empty
// lists and empty strings.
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

// How the disc's numbers are shown.
enum class Style { Person, Raw, Machine };

// A number the engine may not know (-1): "unknown" for a person.
std::string Number(Style style, int v) {
    // With -1 a person gets "unknown", while the other styles get "-1".
    return v < 0 && style == Style::Person ? std::string("unknown") : std::to_string(v);
}

void PrintTrack(Printer& out, Style style, int handle, int t, bool details, int next) {
    // The index t counts from zero as the engine does, and the output shows t + 1. The pre-gap,
    // ISRC and CD-TEXT pointers are null unless details are wanted.
    int start = 0, size = 0, gap = 0, flags = 0;
    char isrc[13] = {};
    // Zero-filled, so a buffer the engine leaves untouched reads as an empty CD-TEXT list.
    std::vector<char> text(RV_CD_TEXT_LIST_BYTES, 0);
    const int status =
        RvGetDiscTrackInfo(handle, t, &start, &size, details ? &gap : nullptr,
                           details ? isrc : nullptr, details ? text.data() : nullptr, &flags);
    const std::string key = "track" + std::to_string(t + 1);
    // A track that cannot be read still gets its line, with the status text in place of the
    // numbers, and the caller carries on with the next one.
    if (status != 0) {
        out.Field(key.c_str(), ("    Track " + std::to_string(t + 1) + ":").c_str(),
                  "(" + StatusText(handle, status) + ")");
        return;
    }
    if (out.machine()) {
        char line[160];
        // Start, size and flags share one value, as in "0,1000,0x1"; unknown flags (-1) appear as
        // 0xFFFFFFFF because of the unsigned cast.
        std::snprintf(line, sizeof line, "%d,%d,0x%X", start, size, static_cast<unsigned>(flags));
        out.Field(key.c_str(), "", line);
        if (details) {
            // The sign is kept here, so a reader of the machine lines can still tell a measured
            // pre-gap (negative) from a reported one.
            out.Field((key + "_pregap").c_str(), "", gap);
            out.Field((key + "_isrc").c_str(), "", isrc);
            out.Field((key + "_cdtext").c_str(), "", CdText(text.data()));
        }
        return;
    }
    // Unknown flags are ruled out before the bit test, since -1 also has the empty bit set. Raw
    // style skips this branch and shows the empty track with its numbers.
    if (style == Style::Person && flags != -1 && (flags & RV_TRACK_EMPTY)) {
        std::printf("    Track %-3d empty: the next recording goes here", t + 1);
        if (next >= 0) std::printf(", from sector %d", next);
        std::printf("\n");
        return;
    }
    std::printf("    Track %-3d %-22s start %8s  size %8s", t + 1, TrackKind(flags).c_str(),
                Number(style, start).c_str(), Number(style, size).c_str());
    if (details) {
        // A measured pre-gap is reported negated.
        std::printf("  pre-gap %d%s", gap < 0 ? -gap : gap, gap < 0 ? " (measured)" : "");
        if (*isrc) std::printf("  ISRC %s", isrc);
        if (text[0]) std::printf("  %s", CdText(text.data()).c_str());
    }
    std::printf("\n");
}

// A session whose tracks are all empty: the one an appendable disc holds open.
bool EmptySession(int handle, int first, int tracks) {
    // A session without tracks is not called empty here; Info then counts it as recorded and adds
    // zero tracks for it.
    if (tracks <= 0) return false;
    for (int t = first; t < first + tracks; ++t) {
        int flags = 0;
        // Doubt counts as recorded: one track that fails to read, has unknown flags or is not
        // empty settles the answer as false.
        if (RvGetDiscTrackInfo(handle, t, nullptr, nullptr, nullptr, nullptr, nullptr, &flags) !=
                0 ||
            flags == -1 || !(flags & RV_TRACK_EMPTY))
            return false;
    }
    return true;
}

// The field first is a zero-based track index that goes straight to RvGetDiscTrackInfo; empty does
// not come from the engine but from EmptySession.
struct SessionRow {
    int first = 0, tracks = 0, flags = 0;
    bool empty = false;
};

int Info(const char* device, bool details, Style style) {
    const bool machine = style == Style::Machine;
    const bool person = style == Style::Person;
    const int transport = DriveTransport();
    int status = RvInit(transport, nullptr);
    if (status != 0) {
        std::fprintf(stderr, "rvkit: the engine did not start on transport %d: %s\n", transport,
                     StatusText(0, status).c_str());
        return 1;
    }
    int count = 0;
    // The names are not wanted and the scan's own result is not looked at: a drive that cannot be
    // used shows up in the handle lookup that follows.
    RvScanDrives(&count, nullptr);
    int handle = 0;
    status = RvGetDriveHandle(device, &handle);
    if (status != 0) {
        std::fprintf(stderr, "rvkit: no drive %s (%s)\n", device, StatusText(0, status).c_str());
        RvTerminate();
        return 1;
    }
    Disc d;
    d.kind = -2;
    status = RvGetDiscBasicInfo(handle, &d.kind, &d.blank, &d.writable, &d.free_blocks, d.name);
    if (status != 0) {
        std::fprintf(stderr, "rvkit: no disc information from %s (%s)\n", device,
                     StatusText(handle, status).c_str());
        RvTerminate();
        return 1;
    }
    RvGetDiscAdvancedInfo(handle, &d.sessions, &d.tracks, &d.next, &d.capacity, d.read, d.write,
                          d.reserved8, &d.css, d.catalogue, d.cd_text, &d.lead_in, &d.reserved,
                          &d.test_write);
    std::vector<SessionRow> sessions;
    int recorded_sessions = 0, recorded_tracks = 0;
    for (int s = 0; s < d.sessions; ++s) {
        SessionRow row;
        // A session that cannot be read gets no row and enters neither of the recorded counts.
        if (RvGetDiscSessionInfo(handle, s, &row.first, &row.tracks, &row.flags) != 0) continue;
        row.empty = EmptySession(handle, row.first, row.tracks);
        if (!row.empty) {
            ++recorded_sessions;
            recorded_tracks += row.tracks;
        }
        sessions.push_back(row);
    }
    // Compared with the rows gathered, not with d.sessions, so that an unreadable session is not
    // mistaken for an open one.
    const bool open_session = recorded_sessions < static_cast<int>(sessions.size());
    Printer out(machine);
    char text[96];
    out.Field("drive", "Drive:", device);
    std::snprintf(text, sizeof text, "%s (0x%04X)", d.name, static_cast<unsigned>(d.kind));
    out.Field("medium", "Medium:", machine ? std::string(d.name) : std::string(text));
    out.Field("blank", "Blank:", machine ? std::to_string(d.blank) : YesNo(d.blank));
    // Not writable and not known to be blank is shown to a person as closed; a blank disc that is
    // not writable gets the plain "no" below.
    if (person && d.writable == 0 && d.blank != 1) {
        out.Field("writable", "Writable:", "no (the disc is closed)");
    } else {
        out.Field("writable",
                  "Writable:", machine ? std::to_string(d.writable) : YesNo(d.writable));
    }
    if (d.free_blocks >= 0 || !person) {
        // The 2048.0 makes the product floating point, so large block counts do not overflow an
        // int. For example, 332800 blocks give 650.0 MB.
        std::snprintf(text, sizeof text, "%d sectors (%.1f MB)", d.free_blocks,
                      d.free_blocks * 2048.0 / (1024 * 1024));
        out.Field("free", "Free:", machine ? std::to_string(d.free_blocks) : std::string(text));
    } else {
        out.Field("free", "Free:", "unknown");
    }
    // For a person a negative address or capacity drops the whole line; the other styles print the
    // number.
    if (d.next >= 0 || !person) out.Field("next_writable", "Next address:", d.next);
    if (d.capacity >= 0 || !person) out.Field("capacity", "Capacity:", d.capacity);
    // With two recorded sessions and an open empty one, a person reads "2, and an empty one open
    // for the next recording", while raw and machine output give the engine's 3.
    if (person) {
        std::string line = std::to_string(recorded_sessions);
        if (open_session) line += ", and an empty one open for the next recording";
        out.Field("sessions", "Sessions:", line);
        out.Field("tracks", "Tracks:", std::to_string(recorded_tracks));
    } else {
        out.Field("sessions", "Sessions:", d.sessions);
        out.Field("tracks", "Tracks:", d.tracks);
    }
    out.Field("read_speeds", "Read speeds:", Speeds(d.read));
    out.Field("write_speeds", "Write speeds:", Speeds(d.write));
    out.Field("test_write",
              "Test write:", machine ? std::to_string(d.test_write) : YesNo(d.test_write));
    out.Field("css", "CSS:", machine ? std::to_string(d.css) : YesNo(d.css));
    out.Field("catalogue", "Catalogue:", *d.catalogue ? d.catalogue : (machine ? "" : "-"));
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(d.lead_in));
    // Unlike the other numbers, a lead-in of -1 becomes "-" in all styles, machine lines included.
    out.Field("lead_in_start", "Lead-in:", d.lead_in == -1 ? "-" : text);
    out.Field("cd_text", "CD-TEXT:", CdText(d.cd_text));
    for (size_t s = 0; s < sessions.size(); ++s) {
        const SessionRow& row = sessions[s];
        const std::string key = "session" + std::to_string(s + 1);
        if (machine) {
            // The first track is converted to count from one and followed by the number of tracks:
            // first 2 with 3 tracks gives "3,3,", which the text form below words as "tracks 3 to
            // 5".
            std::snprintf(text, sizeof text, "%d,%d,0x%X", row.first + 1, row.tracks,
                          static_cast<unsigned>(row.flags));
            out.Field(key.c_str(), "", text);
        } else if (person && row.empty) {
            std::printf("Session %u: empty, open for the next recording\n",
                        static_cast<unsigned>(s + 1));
        } else {
            std::printf("Session %u: tracks %d to %d, flags 0x%04X%s\n",
                        static_cast<unsigned>(s + 1), row.first + 1, row.first + row.tracks,
                        static_cast<unsigned>(row.flags),
                        (row.flags & 0x0100)   ? " (more can follow)"
                        : (row.flags & 0x0200) ? " (last)"
                                               : "");
        }
        // The session's own range is not enough: a negative first track prints no tracks at all,
        // and d.tracks keeps the index within the disc's track count.
        for (int t = row.first; t >= 0 && t < row.first + row.tracks && t < d.tracks; ++t) {
            PrintTrack(out, style, handle, t, details, d.next);
        }
    }
    RvTerminate();
    return 0;
}

}  // namespace

int InfoCommand(int argc, char** argv) {
    const char* device = nullptr;
    bool details = false;
    Style style = Style::Person;
    // Options and the drive may come in any order. Of --machine and --raw the last one given wins,
    // and --help ends the parsing where it is met.
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            return ShowUsage(kInfoUsage, true);
        } else if (a == "--tracks") {
            details = true;
        } else if (a == "--machine") {
            style = Style::Machine;
        } else if (a == "--raw") {
            style = Style::Raw;
        } else if (!device && !a.empty() && a[0] != '-') {
            device = argv[i];
        } else if (a[0] == '-') {
            return ShowUsage(kInfoUsage, false, "info: unknown option " + a);
        } else {
            return ShowUsage(kInfoUsage, false, "info: one drive at a time");
        }
    }
    return device ? Info(device, details, style) : ShowUsage(kInfoUsage, false);
}
