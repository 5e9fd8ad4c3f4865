// The disc-file operations that need no drive: create, describe, import, export.
#include "vdrive/media.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "disc.h"
#include "file_io.h"
#include "sense.h"

namespace vdrive {
namespace {

bool zero_block(const uint8_t* b) {
    return b[0] == 0 && std::memcmp(b, b + 1, kUserBlock - 1) == 0;
}

TrackSummary summarize(const Track& t) {
    TrackSummary s;
    s.number = t.number;
    s.session = t.session;
    s.start = t.start;
    s.size = t.size();
    s.recorded = t.recorded;
    s.extent_end = t.extent_end(t.state == TrackState::Complete ? t.size() : t.recorded);
    if (t.jumps()) {
        s.jump = t.start + t.l0_part - 1;
        s.layer1_start = t.l1_start;
    }
    s.state = t.state;
    s.cd_mode = t.cd_mode;
    s.data = !t.audio();
    return s;
}

// The block lies in the recorded part of the track (both layers of a layer jump track).
bool track_holds(const Track& t, uint32_t lba) {
    const uint32_t l0 = t.jumps() ? std::min(t.recorded, t.l0_part) : t.recorded;
    if (lba >= t.start && lba < t.start + l0) return true;
    return t.jumps() && t.recorded > t.l0_part && lba >= t.l1_start &&
           lba < t.extent_end(t.recorded);
}

uint64_t file_size(std::ifstream& in) {
    in.seekg(0, std::ios::end);
    uint64_t size = uint64_t(in.tellg());
    in.seekg(0);
    return size;
}

// Copies an image into the disc's sectors from `start` on.
void store_image(Disc& disc, std::ifstream& in, uint32_t start, uint32_t blocks) {
    const bool cd = disc.layout().medium().cd;
    const uint32_t stride = disc.stride();
    constexpr uint32_t kBatch = 256;
    std::vector<uint8_t> user(std::size_t(kBatch) * kUserBlock);
    std::vector<uint8_t> bodies(std::size_t(kBatch) * stride, 0);
    std::vector<uint8_t> kinds(kBatch, uint8_t(SectorKind::Data));
    for (uint32_t done = 0; done < blocks;) {
        uint32_t n = std::min(kBatch, blocks - done);
        std::fill(user.begin(), user.end(), 0);
        in.read(reinterpret_cast<char*>(user.data()), std::streamsize(n) * kUserBlock);
        const uint8_t* src = user.data();
        if (cd) {
            std::fill(bodies.begin(), bodies.end(), 0);
            for (uint32_t i = 0; i < n; ++i)
                std::memcpy(&bodies[std::size_t(i) * stride],
                            user.data() + std::size_t(i) * kUserBlock, kUserBlock);
            src = bodies.data();
        }
        if (!disc.write(start + done, n, src, kinds.data()))
            throw Error("cannot write " + disc.path());
        done += n;
    }
}

}  // namespace

void create_disc(const std::string& path, MediaKind kind, const CreateOptions& options) {
    if (traits(kind).recording == Recording::Pressed)
        throw Error("a pressed disc is made by importing an image");
    Disc::create(path, Layout::blank(kind, options.capacity, options.formatted));
}

DiscSummary describe_disc(const std::string& path) {
    auto disc = Disc::open(path);
    const Layout& l = disc->layout();
    DiscSummary d;
    d.kind = l.kind();
    d.status = l.status();
    d.formatted = l.formatted();
    d.capacity = l.capacity();
    d.next_writable = l.invisible()
                          ? l.next_writable()
                          : (l.recording() == Recording::Pressed
                                 ? l.next_session_start(l.disc_end(), uint32_t(l.sessions().size()))
                                 : 0);
    d.free_blocks = l.free_blocks();
    for (const Session& s : l.sessions()) {
        SessionSummary ss;
        ss.number = s.number;
        ss.closed = s.closed;
        for (const Track& t : l.tracks())
            if (t.session == s.number) ss.tracks.push_back(summarize(t));
        if (!ss.tracks.empty()) {
            ss.start = ss.tracks.front().start;
            uint32_t end = 0;  // a layer jump track may end on layer 1, above later tracks
            for (const TrackSummary& t : ss.tracks) end = std::max(end, t.extent_end);
            ss.end = end;
        }
        d.sessions.push_back(ss);
    }
    if (l.medium().cd) d.damaged = disc->damaged_sectors();
    if (l.dual_layer()) d.layers = LayerSummary{l.layer0(), l.layer0_fixed(), l.layer_jump()};
    if (l.recording() == Recording::Overwrite && l.formatted()) {
        SessionSummary ss;
        ss.closed = true;
        ss.end = l.formatted_size();
        TrackSummary t;
        t.size = t.recorded = l.formatted_size();
        t.state = TrackState::Complete;
        ss.tracks.push_back(t);
        d.sessions.assign(1, ss);
    }
    return d;
}

void import_image(const std::string& path, const std::string& image, MediaKind kind,
                  const ImportOptions& options) {
    std::ifstream in(image, std::ios::binary);
    if (!in) throw Error("cannot open image " + image);
    uint64_t bytes = file_size(in);
    if (bytes == 0) throw Error("image is empty: " + image);
    uint64_t blocks64 = (bytes + kUserBlock - 1) / kUserBlock;
    if (blocks64 > 0xFFFFFFF) throw Error("image is too large: " + image);
    uint32_t blocks = uint32_t(blocks64);
    const bool pressed = traits(kind).recording == Recording::Pressed;

    if (options.mode == ImportMode::Pressed) {
        if (!pressed) throw Error("pressed import needs cd-rom or dvd-rom");
        auto disc = Disc::create(path, Layout::pressed(kind, {blocks}));
        store_image(*disc, in, 0, blocks);
        if (!disc->commit()) throw Error("cannot write " + path);
        return;
    }

    auto disc = Disc::open(path);
    Layout& l = disc->layout();
    if (l.kind() != kind) throw Error("disc is " + std::string(media_name(l.kind())));
    if (pressed) {
        // Mastering a multisession pressed CD: the layout gains one more closed session.
        std::vector<uint32_t> sizes;
        for (const Track& t : l.tracks()) {
            if (t.audio() || t.pregap_recorded || t.cd_mode != 1)
                throw Error("a CD made by build cannot gain sessions by import");
            sizes.push_back(t.recorded);
        }
        uint32_t start = l.next_session_start(l.disc_end(), uint32_t(sizes.size()));
        sizes.push_back(blocks);
        Layout grown = Layout::pressed(kind, sizes);
        if (grown.disc_end() > disc->sectors()) throw Error("the image does not fit on the disc");
        store_image(*disc, in, start, blocks);
        l = grown;
        if (!disc->commit()) throw Error("cannot write " + path);
        return;
    }
    if (l.recording() != Recording::Sequential)
        throw Error("session import needs a sequential medium (CD-R/RW, DVD-R/RW, DVD+R)");
    uint32_t start = l.next_writable();
    Sense s = l.check_write(start, blocks, l.medium().cd ? 1 : 0, false);
    if (!l.invisible() || s != sense::kNone) throw Error("the image does not fit on the disc");
    store_image(*disc, in, start, blocks);
    if (l.append_session(start, blocks, options.multisession) != sense::kNone)
        throw Error("cannot record the session");
    if (!disc->commit()) throw Error("cannot write " + path);
}

void export_image(const std::string& path, const std::string& out, const ExportRange& range) {
    auto disc = Disc::open(path);
    const Layout& l = disc->layout();
    uint32_t from = 0, to = l.disc_end();
    const Track* track = nullptr;
    if (range.scope == ExportRange::Scope::Session) {
        bool found = false;
        to = 0;
        for (const Track& t : l.tracks())
            if (t.session <= range.number && (t.recorded > 0 || t.state == TrackState::Complete)) {
                to = std::max(to, t.extent_end(t.recorded));
                found |= t.session == range.number;
            }
        if (!found) throw Error("no recorded session " + std::to_string(range.number));
    } else if (range.scope == ExportRange::Scope::Track) {
        const Track* t = l.track(range.number);
        if (!t || t->recorded == 0)
            throw Error("no recorded track " + std::to_string(range.number));
        from = t->start;
        to = t->extent_end(t->recorded);
        track = t;
    } else if (l.recording() == Recording::Sequential || l.recording() == Recording::Pressed) {
        to = 0;
        for (const Track& t : l.tracks())
            if (t.recorded > 0) to = std::max(to, t.extent_end(t.recorded));
    }
    // Blocks of zeros (unrecorded space above all: a formatted DVD+RW is gigabytes of it)
    // are left as holes, and the file is given its length at the end: a sparse file where
    // the file system has them, reading the same bytes.
    auto o = File::open(out, File::Mode::CreateTruncate);
    constexpr uint32_t kBatch = 256;
    std::vector<uint8_t> buf(std::size_t(kBatch) * kUserBlock);
    for (uint32_t lba = from; lba < to;) {
        uint32_t n = std::min(kBatch, to - lba);
        if (!disc->read_user(lba, n, buf.data())) throw Error("cannot read " + path);
        for (uint32_t i = 0; i < n; ++i) {
            // Gaps between sessions and a layer jump track's gap read as zeros; a track's
            // export holds only its own blocks.
            const uint32_t at = lba + i;
            bool own = track ? track_holds(*track, at) : l.classify(at) == BlockClass::Recorded;
            if (own && range.scope == ExportRange::Scope::Session) {
                const Track* holder = l.track_at(at);  // later sessions are not there yet
                own = holder && holder->session <= range.number;
            }
            if (!own) std::memset(&buf[std::size_t(i) * kUserBlock], 0, kUserBlock);
        }
        // Each run of blocks holding data is written in one call; zero blocks are skipped.
        for (uint32_t i = 0; i < n;) {
            if (zero_block(&buf[std::size_t(i) * kUserBlock])) {
                ++i;
                continue;
            }
            uint32_t j = i + 1;
            while (j < n && !zero_block(&buf[std::size_t(j) * kUserBlock])) ++j;
            if (!o->write_at(uint64_t(lba + i) * kUserBlock, &buf[std::size_t(i) * kUserBlock],
                             std::size_t(j - i) * kUserBlock))
                throw Error("cannot write " + out);
            i = j;
        }
        lba += n;
    }
    if (!o->truncate(to > from ? uint64_t(to) * kUserBlock : 0)) throw Error("cannot write " + out);
}

}  // namespace vdrive
