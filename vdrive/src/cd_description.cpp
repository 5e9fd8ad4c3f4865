// The text form of a CD description, one directive per line:
//
//   catalog 0123456789012
//   text 0 language=9 charset=0          (CD-TEXT block 0: English, ISO 8859-1)
//   disc title.0="Album" performer.0="Band"
//   track audio wave=a.wav pregap=150 index=300 isrc=USABC9900001 title.0="One"
//   track audio tone=440 seconds=10 preemphasis copy
//   track audio silence blocks=300 pregap=75 index=150
//   track mode1 image=data.iso
//   session                              (the following tracks are in the next session)
//   track mode2 image=extra.iso
//
// Values may be double-quoted; "\xNN" in a value is the byte NN (double-byte texts).
#include <cstdlib>

#include "vdrive/cd_builder.h"

namespace vdrive {
namespace {

struct Field {
    std::string key, value;
    bool has_value = false;
};

std::vector<Field> tokens(const std::string& line, std::size_t number) {
    std::vector<Field> out;
    std::size_t i = 0;
    auto fail = [number](const std::string& why) {
        throw Error("line " + std::to_string(number) + ": " + why);
    };
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i >= line.size() || line[i] == '#') break;
        Field f;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) &&
               line[i] != '=')
            f.key.push_back(line[i++]);
        if (i < line.size() && line[i] == '=') {
            f.has_value = true;
            ++i;
            const bool quoted = i < line.size() && line[i] == '"';
            if (quoted) ++i;
            while (i < line.size() &&
                   (quoted ? line[i] != '"' : !std::isspace(static_cast<unsigned char>(line[i])))) {
                if (line[i] == '\\' && i + 3 < line.size() && line[i + 1] == 'x') {
                    f.value.push_back(
                        char(std::strtoul(line.substr(i + 2, 2).c_str(), nullptr, 16)));
                    i += 4;
                    continue;
                }
                f.value.push_back(line[i++]);
            }
            if (quoted) {
                if (i >= line.size()) fail("unterminated quote");
                ++i;
            }
        }
        out.push_back(f);
    }
    return out;
}

uint32_t number_of(const Field& f, std::size_t line) {
    char* end = nullptr;
    unsigned long v = std::strtoul(f.value.c_str(), &end, 0);
    if (f.value.empty() || *end != 0 || v > 0xFFFFFFFFul)
        throw Error("line " + std::to_string(line) + ": " + f.key + " needs a number");
    return uint32_t(v);
}

// "title.1" -> the title of CD-TEXT block 1.
bool text_field(const Field& f, std::vector<CdTextBlock>& blocks,
                CdTextStrings& (*pick)(CdTextBlock&, void*), void* ctx, std::size_t line) {
    static const std::pair<const char*, std::string CdTextStrings::*> kNames[] = {
        {"title", &CdTextStrings::title},           {"performer", &CdTextStrings::performer},
        {"songwriter", &CdTextStrings::songwriter}, {"composer", &CdTextStrings::composer},
        {"arranger", &CdTextStrings::arranger},     {"message", &CdTextStrings::message},
    };
    const std::size_t dot = f.key.find('.');
    if (dot == std::string::npos) return false;
    const std::string name = f.key.substr(0, dot);
    for (const auto& n : kNames) {
        if (name != n.first) continue;
        const std::string b = f.key.substr(dot + 1);
        if (b.size() != 1 || b[0] < '0' || b[0] > '7')
            throw Error("line " + std::to_string(line) + ": CD-TEXT block 0 to 7 in " + f.key);
        const std::size_t block = std::size_t(b[0] - '0');
        if (block >= blocks.size())
            throw Error("line " + std::to_string(line) + ": declare 'text " + b + "' first");
        pick(blocks[block], ctx).*n.second = f.value;
        return true;
    }
    return false;
}

}  // namespace

CdSpec parse_cd_description(const std::string& text, const std::string& base_dir) {
    CdSpec spec;
    uint32_t session = 1;
    std::size_t line_no = 0;
    auto path = [&base_dir](const std::string& p) {
        if (p.empty() || p[0] == '/' || base_dir.empty() || (p.size() > 1 && p[1] == ':')) return p;
        return base_dir + "/" + p;
    };
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<Field> f = tokens(line, line_no);
        if (f.empty()) continue;
        auto fail = [line_no](const std::string& why) {
            throw Error("line " + std::to_string(line_no) + ": " + why);
        };
        const std::string& what = f[0].key;
        if (what == "catalog") {
            if (f.size() != 2) fail("catalog NUMBER");
            spec.catalog = f[1].key;
        } else if (what == "session") {
            if (spec.tracks.empty() || spec.tracks.back().session != session)
                fail("a session needs a track before the next one");
            ++session;
        } else if (what == "text") {
            if (f.size() < 2 || f[1].key.size() != 1 || f[1].key[0] - '0' != int(spec.text.size()))
                fail("text blocks are declared in order: text 0, text 1, ...");
            CdTextBlock b;
            for (std::size_t i = 2; i < f.size(); ++i) {
                if (f[i].key == "language")
                    b.language = uint8_t(number_of(f[i], line_no));
                else if (f[i].key == "charset")
                    b.charset = uint8_t(number_of(f[i], line_no));
                else
                    fail("unknown text setting " + f[i].key);
            }
            spec.text.push_back(b);
        } else if (what == "disc") {
            for (std::size_t i = 1; i < f.size(); ++i) {
                auto disc = [](CdTextBlock& b, void*) -> CdTextStrings& { return b.disc; };
                if (!text_field(f[i], spec.text, disc, nullptr, line_no))
                    fail("unknown disc setting " + f[i].key);
            }
        } else if (what == "track") {
            if (f.size() < 2) fail("track audio|mode1|mode2 ...");
            CdTrackSpec t;
            t.session = session;
            if (f[1].key == "audio")
                t.type = CdTrackSpec::Type::Audio;
            else if (f[1].key == "mode1")
                t.type = CdTrackSpec::Type::Mode1;
            else if (f[1].key == "mode2")
                t.type = CdTrackSpec::Type::Mode2;
            else
                fail("a track is audio, mode1 or mode2");
            std::size_t index = spec.tracks.size();
            for (std::size_t i = 2; i < f.size(); ++i) {
                const Field& x = f[i];
                auto track = [](CdTextBlock& b, void* ctx) -> CdTextStrings& {
                    std::size_t n = *static_cast<std::size_t*>(ctx);
                    if (b.tracks.size() <= n) b.tracks.resize(n + 1);
                    return b.tracks[n];
                };
                if (x.key == "wave")
                    t.wave = path(x.value);
                else if (x.key == "image")
                    t.image = path(x.value);
                else if (x.key == "tone")
                    t.tone_hz = number_of(x, line_no);
                else if (x.key == "silence" && !x.has_value)
                    t.tone_hz = 0;
                else if (x.key == "seconds")
                    t.blocks = number_of(x, line_no) * 75;
                else if (x.key == "blocks")
                    t.blocks = number_of(x, line_no);
                else if (x.key == "pregap")
                    t.pregap = number_of(x, line_no);
                else if (x.key == "index")
                    t.indices.push_back(number_of(x, line_no));
                else if (x.key == "isrc")
                    t.isrc = x.value;
                else if (x.key == "preemphasis" && !x.has_value)
                    t.pre_emphasis = true;
                else if (x.key == "copy" && !x.has_value)
                    t.copy_permitted = true;
                else if (!text_field(x, spec.text, track, &index, line_no))
                    fail("unknown track setting " + x.key);
            }
            spec.tracks.push_back(t);
        } else {
            fail("unknown directive " + what);
        }
    }
    return spec;
}

}  // namespace vdrive
