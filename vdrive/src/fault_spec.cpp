// Parsing of fault lists given from outside the process (environment, side file).
#include "vdrive/fault_spec.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vdrive {

namespace {

struct CommandName {
    const char* name;
    uint8_t opcode;
};

// The commands a fault is usually aimed at, by their MMC / SPC names.
constexpr CommandName kCommands[] = {
    {"test-unit-ready", 0x00},
    {"request-sense", 0x03},
    {"format-unit", 0x04},
    {"inquiry", 0x12},
    {"mode-select6", 0x15},
    {"mode-sense6", 0x1A},
    {"start-stop-unit", 0x1B},
    {"prevent-allow-medium-removal", 0x1E},
    {"read-format-capacities", 0x23},
    {"read-capacity", 0x25},
    {"read10", 0x28},
    {"write10", 0x2A},
    {"synchronize-cache", 0x35},
    {"read-sub-channel", 0x42},
    {"read-toc", 0x43},
    {"read-header", 0x44},
    {"get-configuration", 0x46},
    {"get-event-status-notification", 0x4A},
    {"read-disc-information", 0x51},
    {"read-track-information", 0x52},
    {"reserve-track", 0x53},
    {"send-opc-information", 0x54},
    {"mode-select10", 0x55},
    {"mode-sense10", 0x5A},
    {"close-track-session", 0x5B},
    {"read-buffer-capacity", 0x5C},
    {"send-cue-sheet", 0x5D},
    {"blank", 0xA1},
    {"read12", 0xA8},
    {"write12", 0xAA},
    {"get-performance", 0xAC},
    {"read-dvd-structure", 0xAD},
    {"set-streaming", 0xB6},
    {"set-cd-speed", 0xBB},
    {"mechanism-status", 0xBD},
    {"read-cd", 0xBE},
    {"send-dvd-structure", 0xBF},
};

std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// A number: decimal, or hexadecimal with 0x. nullopt when it is not one or passes `most`.
std::optional<uint64_t> number(std::string_view s, uint64_t most, bool hex_only = false) {
    int base = 10;
    if (hex_only) {
        base = 16;
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty() || s.size() > 16) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return std::nullopt;
        v = v * uint64_t(base) + uint64_t(d);
        if (v > most) return std::nullopt;
    }
    return v;
}

std::string command_hint() {
    return "a command name such as write10, synchronize-cache, close-track-session, or an "
           "opcode such as 0x2A";
}

std::optional<uint8_t> command(std::string_view s) {
    const std::string name = lower(s);
    for (const CommandName& c : kCommands)
        if (name == c.name) return c.opcode;
    if (name.size() > 2 && name[0] == '0' && name[1] == 'x')
        if (auto v = number(name, 0xFF)) return uint8_t(*v);
    return std::nullopt;
}

// "K/ASC/ASCQ" in hexadecimal, as sense is usually written (3/0C/00).
std::optional<Sense> sense(std::string_view s) {
    uint64_t part[3] = {};
    for (int i = 0; i < 3; ++i) {
        const size_t slash = s.find('/');
        if ((i < 2) != (slash != std::string_view::npos)) return std::nullopt;
        auto v = number(s.substr(0, slash), i == 0 ? 0x0F : 0xFF, true);
        if (!v) return std::nullopt;
        part[i] = *v;
        if (i < 2) s.remove_prefix(slash + 1);
    }
    return Sense{uint8_t(part[0]), uint8_t(part[1]), uint8_t(part[2])};
}

// One fault: comma-separated items, each a key or key=value, every key at most once.
class FaultParser {
  public:
    FaultParser(std::string_view text, std::string_view origin, int index)
        : text_(text), origin_(origin), index_(index) {}

    FaultSpec parse() {
        std::string_view rest = text_;
        while (true) {
            const size_t comma = rest.find(',');
            item(trim(rest.substr(0, comma)));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        const int actions = int(timeout_) + int(remove_) + int(not_ready_.has_value());
        if (actions > 1) fail("more than one of timeout, not-ready, remove");
        if (actions == 0 && !sense_)
            fail("no action: give one of sense=K/ASC/ASCQ, timeout, not-ready[=N], remove");
        if (sense_ && (timeout_ || remove_))
            fail(std::string("sense does not go with ") + (timeout_ ? "timeout" : "remove"));
        Fault& f = spec_.fault;
        if (timeout_) {
            f.action = Fault::Action::Timeout;
        } else if (remove_) {
            f.action = Fault::Action::RemoveMedium;
        } else if (not_ready_) {
            f.action = Fault::Action::NotReady;
            f.commands = *not_ready_;
            f.sense = sense_.value_or(Sense{0x02, 0x04, 0x08});  // long write in progress
        } else {
            f.action = Fault::Action::Sense;
            f.sense = *sense_;
        }
        return spec_;
    }

  private:
    [[noreturn]] void fail(const std::string& why) const {
        throw Error(std::string(origin_) + ": fault " + std::to_string(index_) + " \"" +
                    std::string(text_) + "\": " + why);
    }

    void item(std::string_view it) {
        if (it.empty()) fail("an empty item");
        const size_t eq = it.find('=');
        const std::string key = lower(trim(it.substr(0, eq)));
        const bool has_value = eq != std::string_view::npos;
        const std::string value(has_value ? trim(it.substr(eq + 1)) : std::string_view{});
        for (const std::string& k : seen_)
            if (k == key) fail(key + " given twice");
        seen_.push_back(key);
        auto need_value = [&] {
            if (value.empty()) fail(key + " needs a value (" + key + "=...)");
        };
        auto no_value = [&] {
            if (has_value) fail(key + " takes no value");
        };
        auto count = [&](const char* what) {
            auto v = number(value, 0xFFFFFFFFu);
            if (!v || *v == 0) fail(key + " \"" + value + "\" is not " + what);
            return uint32_t(*v);
        };
        if (key == "op") {
            need_value();
            auto op = command(value);
            if (!op) fail("unknown command \"" + value + "\" (" + command_hint() + ")");
            spec_.fault.opcode = *op;
        } else if (key == "lba") {
            need_value();
            auto v = number(value, 0xFFFFFFFFu);
            if (!v) fail("lba \"" + value + "\" is not a block address");
            spec_.fault.lba = uint32_t(*v);
        } else if (key == "nth") {
            need_value();
            spec_.fault.nth = count("a count from 1");
        } else if (key == "sense") {
            need_value();
            sense_ = sense(value);
            if (!sense_)
                fail("sense \"" + value +
                     "\" is not K/ASC/ASCQ in hexadecimal (key 0-F, e.g. 3/0C/00)");
        } else if (key == "timeout") {
            no_value();
            timeout_ = true;
        } else if (key == "remove") {
            no_value();
            remove_ = true;
        } else if (key == "not-ready") {
            not_ready_ = has_value ? count("a count of commands") : 1u;
        } else if (key == "repeat") {
            no_value();
            spec_.fault.repeat = true;
        } else if (key == "disc") {
            need_value();
            spec_.disc = value;
        } else {
            fail("unknown item \"" + std::string(it) +
                 "\" (op, lba, nth, sense, timeout, not-ready, remove, repeat, disc)");
        }
    }

    std::string_view text_;
    std::string_view origin_;
    int index_;
    FaultSpec spec_;
    std::vector<std::string> seen_;
    std::optional<Sense> sense_;
    std::optional<uint32_t> not_ready_;
    bool timeout_ = false;
    bool remove_ = false;
};

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<FaultSpec> parse_fault_specs(std::string_view text, std::string_view origin) {
    std::vector<FaultSpec> out;
    int index = 0;
    while (!text.empty()) {
        // One line: its comment dropped, then split at ';'.
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        line = line.substr(0, line.find('#'));
        while (true) {
            const size_t semi = line.find(';');
            const std::string_view one = trim(line.substr(0, semi));
            if (!one.empty()) out.push_back(FaultParser(one, origin, ++index).parse());
            if (semi == std::string_view::npos) break;
            line.remove_prefix(semi + 1);
        }
    }
    return out;
}

std::vector<Fault> faults_armed_for(const std::string& disc_path) {
    std::vector<Fault> out;
    const std::string side = disc_path + ".faults";
    // C stdio rather than a file stream: the Windows program runs on systems whose C
    // run-time lacks what the C++ streams import.
    if (std::FILE* file = std::fopen(side.c_str(), "rb")) {
        std::string text;
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) throw Error("cannot read " + side);
        for (FaultSpec& s : parse_fault_specs(text, side)) out.push_back(s.fault);
    }
    if (const char* env = std::getenv("VDRIVE_FAULTS")) {
        const std::string name = base_name(disc_path);
        for (FaultSpec& s : parse_fault_specs(env, "VDRIVE_FAULTS"))
            if (s.disc.empty() || s.disc == name) out.push_back(s.fault);
    }
    return out;
}

}  // namespace vdrive
