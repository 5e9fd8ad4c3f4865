// vdrive: make, inspect, import and export virtual disc files.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "vdrive/cd_builder.h"
#include "vdrive/media.h"

namespace {

// Turns one command line into one library call on a disc file. The arguments are split into
// positionals and options, then the command name and the number of positionals select a branch.
// Bad values and library failures travel as exceptions to main, which prints them and returns 1. A
// command line that fits no branch prints the usage text to stderr and returns 2.
const char kUsage[] =
    "usage:\n"
    "  vdrive create FILE --media KIND [--formatted] [--capacity BLOCKS]\n"
    "  vdrive info FILE\n"
    "  vdrive export FILE OUT [--disc | --session N | --track N]\n"
    "  vdrive import FILE IMAGE --media KIND [--pressed | --session [--close]]\n"
    "  vdrive build FILE DESCRIPTION   (a pressed audio, mixed or multi-session CD)\n"
    "  vdrive --help                   this text\n"
    "KIND: cd-rom cd-r cd-rw dvd-rom dvd-r dvd-rw dvd+r dvd+rw dvd-ram dvd+r-dl dvd-r-dl\n"
    "Makes, inspects, imports and exports the disc files of vdrive, an emulated CD/DVD\n"
    "recorder; rvkit records onto them as drives D:, E:, ... when RVKIT_VDRIVES lists them.\n";

// Options keep their command line order and may repeat; both lookups stop at the first match, so
// the earliest one counts. value() returns an empty string for a missing option as well as for a
// flag, so has() is needed to tell them apart.
struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;  // name, value ("" for flags)

    bool has(const std::string& name) const {
        for (const auto& o : options)
            if (o.first == name) return true;
        return false;
    }
    std::string value(const std::string& name) const {
        for (const auto& o : options)
            if (o.first == name) return o.second;
        return {};
    }
};

// Starts at index 2 because argv[1] is the command. An option that needs a value but comes last is
// stored with an empty one, which number() then rejects.
Args parse(int argc, char** argv, const std::string& cmd) {
    static const std::vector<std::string> kWithValue = {"--media", "--capacity", "--session",
                                                        "--track"};
    Args a;
    for (int i = 2; i < argc; ++i) {
        std::string s = argv[i];
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test.
        if (s.rfind("--", 0) != 0) {
            a.positional.push_back(s);
            continue;
        }
        bool takes = false;
        for (const auto& w : kWithValue) takes |= s == w;
        // --session takes a number for export, and is a flag for import.
        if (s == "--session" && cmd == "import") takes = false;
        if (takes && i + 1 < argc) {
            a.options.emplace_back(s, argv[++i]);
        } else {
            a.options.emplace_back(s, "");
        }
    }
    return a;
}

// The conversion must stop at the terminator, so "12x" throws. Empty text needs its own test,
// because there the end pointer already sits on the terminator.
uint32_t number(const std::string& s) {
    char* end = nullptr;
    unsigned long v = std::strtoul(s.c_str(), &end, 10);
    if (s.empty() || *end != 0) throw vdrive::Error("not a number: " + s);
    return uint32_t(v);
}

// The error shows the name that was given in parentheses; they are empty when the option was left
// out.
vdrive::MediaKind media(const Args& a) {
    auto k = vdrive::parse_media_name(a.value("--media"));
    if (!k) throw vdrive::Error("--media KIND is required (" + a.value("--media") + ")");
    return *k;
}

const char* status_name(vdrive::DiscStatus s) {
    switch (s) {
        case vdrive::DiscStatus::Blank:
            return "blank";
        case vdrive::DiscStatus::Appendable:
            return "appendable";
        case vdrive::DiscStatus::Complete:
            return "complete";
        default:
            return "other";
    }
}

// The default branch reports complete, so a state added to the enum later would print as complete
// until it gets its own case.
const char* state_name(vdrive::TrackState s) {
    switch (s) {
        case vdrive::TrackState::Blank:
            return "blank";
        case vdrive::TrackState::Reserved:
            return "reserved";
        case vdrive::TrackState::Incomplete:
            return "incomplete";
        default:
            return "complete";
    }
}

void info(const std::string& path) {
    vdrive::DiscSummary d = vdrive::describe_disc(path);
    std::printf("medium:      %s\n", std::string(vdrive::media_name(d.kind)).c_str());
    std::printf("status:      %s%s\n", status_name(d.status), d.formatted ? " (formatted)" : "");
    std::printf("capacity:    %u blocks\n", d.capacity);
    if (d.layers)
        std::printf("layer 0:     %u blocks (%s), %s recording\n", d.layers->layer0,
                    d.layers->layer0_fixed ? "fixed" : "can still be set",
                    d.layers->layer_jump ? "layer jump" : "sequential");
    // The next writable address is printed only for a disc that can still take data.
    if (d.status == vdrive::DiscStatus::Blank || d.status == vdrive::DiscStatus::Appendable)
        std::printf("next write:  %u (%u blocks free)\n", d.next_writable, d.free_blocks);
    for (const auto& s : d.sessions) {
        std::printf("session %u:   %s, blocks %u-%u\n", s.number, s.closed ? "closed" : "open",
                    s.start, s.end);
        for (const auto& t : s.tracks) {
            // A data track whose mode is neither 1 nor 2 gets no suffix, while a track without the
            // data flag is labelled audio.
            std::printf("  track %2u:  start %u, size %u, recorded %u, %s%s", t.number, t.start,
                        t.size, t.recorded, state_name(t.state),
                        t.data ? (t.cd_mode == 1   ? ", mode 1"
                                  : t.cd_mode == 2 ? ", mode 2"
                                                   : "")
                               : ", audio");
            if (t.jump != 0 || t.layer1_start != 0)
                std::printf(", layer jump after %u to %u", t.jump, t.layer1_start);
            std::printf("\n");
        }
    }
    if (!d.damaged.empty()) {
        std::printf("damaged:     %zu sectors failed the drive's checks:", d.damaged.size());
        for (uint32_t lba : d.damaged) std::printf(" %u", lba);
        std::printf("\n");
    }
}

// Each branch tests the positional count too, so "info" with two files falls through to the usage
// text just as an unknown command does.
int run(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string cmd = argv[1];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const Args a = parse(argc, argv, cmd);
    if (cmd == "create" && a.positional.size() == 1) {
        vdrive::CreateOptions o;
        o.formatted = a.has("--formatted");
        // The capacity is assigned only when given, which leaves the default of CreateOptions in
        // force otherwise.
        if (a.has("--capacity")) o.capacity = number(a.value("--capacity"));
        vdrive::create_disc(a.positional[0], media(a), o);
        return 0;
    }
    if (cmd == "info" && a.positional.size() == 1) {
        info(a.positional[0]);
        return 0;
    }
    if (cmd == "export" && a.positional.size() == 2) {
        vdrive::ExportRange r;
        // When both options are present the session wins and the track is ignored; with neither,
        // the range keeps its default scope.
        if (a.has("--session")) {
            r.scope = vdrive::ExportRange::Scope::Session;
            r.number = number(a.value("--session"));
        } else if (a.has("--track")) {
            r.scope = vdrive::ExportRange::Scope::Track;
            r.number = number(a.value("--track"));
        }
        vdrive::export_image(a.positional[0], a.positional[1], r);
        return 0;
    }
    if (cmd == "import" && a.positional.size() == 2) {
        vdrive::MediaKind kind = media(a);
        vdrive::ImportOptions o;
        // Pressed is the mode whenever --session is absent, so --pressed merely spells out the
        // default. The disc stays open for further sessions unless --close is given.
        o.mode = a.has("--session") ? vdrive::ImportMode::Session : vdrive::ImportMode::Pressed;
        o.multisession = !a.has("--close");
        const std::string& file = a.positional[0];
        // A session import needs a disc to record on, so a blank one of the requested kind is
        // created when the file cannot be opened. A file that opens is not recreated, and the two
        // read-only kinds are excluded.
        if (o.mode == vdrive::ImportMode::Session && !std::ifstream(file) &&
            kind != vdrive::MediaKind::CdRom && kind != vdrive::MediaKind::DvdRom)
            vdrive::create_disc(file, kind);
        vdrive::import_image(file, a.positional[1], kind, o);
        return 0;
    }
    if (cmd == "build" && a.positional.size() == 2) {
        // Binary mode hands the parser the bytes unchanged, with no line end translation on
        // Windows.
        std::ifstream in(a.positional[1], std::ios::binary);
        if (!in) throw vdrive::Error("cannot open " + a.positional[1]);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::string dir = a.positional[1];
        // Either separator is accepted, and the folder of the description becomes the base for
        // relative names in it: "discs/a.txt" gives "discs", a bare "a.txt" gives an empty base.
        std::size_t slash = dir.find_last_of("/\\");
        dir = slash == std::string::npos ? std::string() : dir.substr(0, slash);
        vdrive::build_cd(a.positional[0], vdrive::parse_cd_description(text, dir));
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Everything thrown below ends here, so scripts can tell a failed operation (1) from wrong
    // usage (2).
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vdrive: %s\n", e.what());
        return 1;
    }
}
