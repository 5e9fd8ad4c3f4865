// Mastering pressed CDs: the track layout (pre-gaps, indices, sessions), then the sectors.
#include "vdrive/cd_builder.h"

#include <cmath>
#include <cstring>
#include <fstream>

#include "disc.h"
#include "medium.h"
#include "wave.h"

namespace vdrive {
namespace {

// Masters a CD from a track specification. plan measures each track's source and assigns start
// addresses, control bits and CD-TEXT; build_cd turns that into a Layout, creates the disc, has
// write_audio or write_data fill each track in batches, and commits last. Lengths and limits are
// settled before the disc is created, so a specification that does not fit throws before that.
// Source files are opened once to measure and again to copy, so they must not change in between.
constexpr uint32_t kAudioBlock = 2352;  // 588 stereo 16-bit samples
constexpr uint32_t kBatch = 64;

uint64_t file_size(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw Error("cannot open " + path);
    return uint64_t(in.tellg());
}

uint32_t track_blocks(const CdTrackSpec& t) {
    uint64_t blocks = t.blocks;
    if (t.type == CdTrackSpec::Type::Audio && !t.wave.empty()) {
        std::ifstream in(t.wave, std::ios::binary);
        if (!in) throw Error("cannot open " + t.wave);
        // Rounds up, so 2353 bytes take 2 blocks; write_audio leaves the rest of the last one
        // silent.
        blocks = (read_wave_header(in, t.wave).bytes + kAudioBlock - 1) / kAudioBlock;
    } else if (t.type != CdTrackSpec::Type::Audio) {
        if (t.image.empty()) throw Error("a data track needs an image");
        blocks = (file_size(t.image) + kUserBlock - 1) / kUserBlock;
    }
    if (blocks < 300) blocks = 300;  // Red Book: a track lasts at least 4 seconds
    // Tested while still 64 bits wide, so a huge source cannot wrap into a small length in the
    // cast below.
    if (blocks > kCd80Capacity) throw Error("the track does not fit on a CD");
    return uint32_t(blocks);
}

void check_isrc(const std::string& s) {
    if (s.empty()) return;
    // The length test comes first and ok guards the loop, so s[i] stays in range. Five letters or
    // digits are followed by seven digits.
    bool ok = s.size() == 12;
    for (std::size_t i = 0; ok && i < 12; ++i) {
        char c = s[i];
        ok = i < 5 ? (std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z'))
                   : std::isdigit(static_cast<unsigned char>(c)) != 0;
    }
    if (!ok) throw Error("not an ISRC (CCOOOYYNNNNN): " + s);
}

Mastering plan(const CdSpec& spec, std::vector<uint32_t>& sizes) {
    Mastering m;
    m.catalog = spec.catalog;
    // end is the first block after the previous track, and session is that track's session number.
    uint32_t end = 0;
    uint32_t session = 0;
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        const CdTrackSpec& s = spec.tracks[i];
        check_isrc(s.isrc);
        const bool audio = s.type == CdTrackSpec::Type::Audio;
        const bool new_session = i == 0 || s.session != spec.tracks[i - 1].session;
        const bool changes =
            i > 0 && audio != (spec.tracks[i - 1].type == CdTrackSpec::Type::Audio);
        Track t;
        t.session = s.session;
        // A pre-gap in the specification wins, even 0. Otherwise one is added at the start of a
        // session and wherever audio and data tracks meet.
        t.pregap = s.pregap.value_or(new_session || changes ? kCdPregap : 0);
        t.pregap_recorded = i != 0;  // track 1's pre-gap lies before LBA 0
        // Q sub-channel control bits: 4 for data, 1 for pre-emphasis, 2 for copying permitted.
        // Audio with pre-emphasis and copying gets 3, copyable data 6.
        t.control = uint8_t(audio ? (s.pre_emphasis ? 1 : 0) : 4);
        if (s.copy_permitted) t.control |= 2;
        t.cd_mode = audio ? 0 : (s.type == CdTrackSpec::Type::Mode1 ? 1 : 2);
        t.isrc = s.isrc;
        t.recorded = track_blocks(s);
        if (i == 0) {
            t.start = 0;
        } else if (new_session) {
            // The number may only rise by one from the previous track's, so returning to an
            // earlier session also fails here.
            if (s.session != session + 1) throw Error("sessions must be numbered 1, 2, ...");
            // Orange Book: lead-out, then the next session's lead-in before its first pre-gap.
            uint32_t lead_out = session == 1 ? kCdFirstLeadOut : kCdLaterLeadOut;
            t.start = end + lead_out + kCdLeadIn + t.pregap;
        } else {
            // The pre-gap lies between the tracks and is not part of t.recorded: after a 300-block
            // first track, a 150-block pre-gap puts track 2 at 450.
            t.start = end + t.pregap;
        }
        session = s.session;
        // The specification gives indices relative to the track's start; the layout wants disc
        // addresses.
        for (uint32_t x : s.indices) t.indices.push_back(t.start + x);
        end = t.start + t.recorded;
        sizes.push_back(t.recorded);
        m.tracks.push_back(t);
    }
    if (!spec.text.empty()) {
        std::vector<std::string> isrcs;
        bool any_isrc = false;
        for (const auto& s : spec.tracks) {
            isrcs.push_back(s.isrc);
            any_isrc |= !s.isrc.empty();
        }
        // CD-TEXT describes the first session's tracks.
        uint8_t last = 0;
        for (const Track& t : m.tracks)
            if (t.session == 1) ++last;
        m.cd_text = cd_text_packs(spec.text, 1, last, spec.catalog,
                                  any_isrc ? isrcs : std::vector<std::string>{});
    }
    return m;
}

void write_audio(Disc& disc, const CdTrackSpec& s, const Track& t) {
    // Audio is packed at kAudioBlock bytes per sector while the buffer is sized in kCdBody, so the
    // two must be equal.
    std::vector<uint8_t> bodies(std::size_t(kBatch) * kCdBody);
    std::vector<uint8_t> kinds(kBatch, uint8_t(SectorKind::Audio));
    std::ifstream in;
    uint64_t left = 0;
    if (!s.wave.empty()) {
        in.open(s.wave, std::ios::binary);
        WaveData w = read_wave_header(in, s.wave);
        in.seekg(std::streamoff(w.offset));
        // Counts down the audio bytes only, so chunks after them in the file are never read as
        // sound.
        left = w.bytes;
    }
    // Runs on across batches, so the tone has no phase jump at their borders.
    uint64_t sample = 0;
    for (uint32_t done = 0; done < t.recorded;) {
        uint32_t n = std::min(kBatch, t.recorded - done);
        std::fill(bodies.begin(), bodies.end(), 0);
        if (!s.wave.empty()) {
            uint64_t want = std::min<uint64_t>(left, uint64_t(n) * kAudioBlock);
            // want is 0 once the wave is used up but the track goes on, as when padded to 300
            // blocks; the cleared buffer is then written as silence.
            if (want && !in.read(reinterpret_cast<char*>(bodies.data()), std::streamsize(want)))
                throw Error("cannot read " + s.wave);
            left -= want;
        } else if (s.tone_hz > 0) {
            for (uint32_t k = 0; k < n * 588; ++k, ++sample) {
                double v = std::sin(2 * 3.14159265358979 * s.tone_hz * double(sample) / 44100.0);
                auto x = int16_t(std::lround(v * 16000));
                uint8_t* p = &bodies[std::size_t(k) * 4];
                // The same sample goes to left and right, low byte first: -2 (0xFFFE) is stored as
                // FE FF FE FF.
                p[0] = p[2] = uint8_t(x);
                p[1] = p[3] = uint8_t(uint16_t(x) >> 8);
            }
        }
        if (!disc.write(t.start + done, n, bodies.data(), kinds.data()))
            throw Error("cannot write " + disc.path());
        done += n;
    }
}

void write_data(Disc& disc, const CdTrackSpec& s, const Track& t) {
    std::ifstream in(s.image, std::ios::binary);
    if (!in) throw Error("cannot open " + s.image);
    std::vector<uint8_t> user(std::size_t(kBatch) * kUserBlock);
    std::vector<uint8_t> bodies(std::size_t(kBatch) * kCdBody);
    std::vector<uint8_t> kinds(kBatch);
    for (uint32_t done = 0; done < t.recorded;) {
        uint32_t n = std::min(kBatch, t.recorded - done);
        std::fill(user.begin(), user.end(), 0);
        // The image may end inside a batch. The bytes read stay, the rest of user remains zero,
        // and later reads add nothing, which pads the track to its full length.
        in.read(reinterpret_cast<char*>(user.data()), std::streamsize(n) * kUserBlock);
        std::fill(bodies.begin(), bodies.end(), 0);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t* b = &bodies[std::size_t(i) * kCdBody];
            const uint8_t* u = &user[std::size_t(i) * kUserBlock];
            if (t.cd_mode == 1) {
                std::memcpy(b, u, kUserBlock);
                kinds[i] = uint8_t(SectorKind::Data);
            } else {
                // CD-ROM XA form 1 data; the last sector ends the record and the file.
                const bool last = done + i + 1 == t.recorded;
                // File number, channel, submode and coding. Submode 0x08 marks data; 0x89 adds the
                // end-of-record (0x01) and end-of-file (0x80) bits.
                const uint8_t sub[4] = {0, 0, uint8_t(last ? 0x89 : 0x08), 0};
                // XA stores the subheader twice, so user data starts at byte 8 here but at byte 0
                // in mode 1.
                std::memcpy(b, sub, 4);
                std::memcpy(b + 4, sub, 4);
                std::memcpy(b + 8, u, kUserBlock);
                kinds[i] = uint8_t(SectorKind::Mode2Form1);
            }
        }
        if (!disc.write(t.start + done, n, bodies.data(), kinds.data()))
            throw Error("cannot write " + disc.path());
        done += n;
    }
}

}  // namespace

void build_cd(const std::string& path, const CdSpec& spec) {
    if (spec.tracks.empty()) throw Error("a CD needs at least one track");
    // plan fixes track 1 at LBA 0 with its pre-gap before that, so no other length could be
    // honoured.
    if (spec.tracks.front().pregap && *spec.tracks.front().pregap != kCdPregap)
        throw Error("track 1 has a 150-block pre-gap");
    std::vector<uint32_t> sizes;
    Mastering m = plan(spec, sizes);
    Layout layout = Layout::mastered(m);
    // track_blocks limits each track alone; this covers their sum with pre-gaps and the areas
    // between sessions.
    if (layout.disc_end() > kCd80Capacity) throw Error("the tracks do not fit on an 80-minute CD");
    auto disc = Disc::create(path, layout);
    for (std::size_t i = 0; i < spec.tracks.size(); ++i) {
        // Relies on the layout keeping the tracks in the specification's order.
        const Track& t = layout.tracks()[i];
        if (spec.tracks[i].type == CdTrackSpec::Type::Audio)
            write_audio(*disc, spec.tracks[i], t);
        else
            write_data(*disc, spec.tracks[i], t);
    }
    if (!disc->commit()) throw Error("cannot write " + path);
}

}  // namespace vdrive
