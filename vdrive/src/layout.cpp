#include "layout.h"

#include <algorithm>

#include "sense.h"
#include "serial.h"

namespace vdrive {
namespace {

uint32_t align_up(uint32_t v, uint32_t a) {
    return (v + a - 1) / a * a;
}

// 2: CD audio, indices, ISRC, catalogue, CD-TEXT; 3: double-layer media (layer 0 size,
// layer jump tracks, one remapping address); 4: a list of remapping addresses.
constexpr uint8_t kLayoutVersion = 4;
constexpr uint32_t kMaxRemaps = 256;

}  // namespace

Layout Layout::blank(MediaKind kind, uint32_t capacity, bool formatted) {
    Layout l;
    l.kind_ = kind;
    l.capacity_ = capacity != 0 ? capacity : traits(kind).capacity;
    if (l.medium().recording == Recording::Pressed) throw Error("a pressed disc cannot be blank");
    if (l.dual_layer()) {
        // Layer 1 mirrors layer 0 (opposite track path): layer 0 is half, whole ECC blocks.
        l.layer0_max_ = l.layer0_ = l.capacity_ / 2 / kDvdEccBlock * kDvdEccBlock;
        if (l.layer0_ < kDvdEccBlock) throw Error("a double-layer disc needs at least 32 blocks");
        l.capacity_ = 2 * l.layer0_;
    }
    l.sessions_.push_back(Session{1, false});
    switch (kind) {
        case MediaKind::DvdRam:
            l.formatted_ = true;
            l.formatted_size_ = l.capacity_;
            break;
        case MediaKind::DvdPlusRw:
            if (formatted) {
                l.formatted_ = true;
                l.formatted_size_ = l.capacity_;
                l.bg_format_ = 3;
            }
            break;
        case MediaKind::DvdRw:
            if (formatted) {
                l.restricted_overwrite_ = true;
                l.formatted_ = true;
                l.formatted_size_ = l.capacity_;
                break;
            }
            l.open_new_track(0);
            break;
        default:
            l.open_new_track(0);
            break;
    }
    return l;
}

Layout Layout::pressed(MediaKind kind, const std::vector<uint32_t>& session_sizes) {
    if (traits(kind).recording != Recording::Pressed) throw Error("not a pressed medium kind");
    if (session_sizes.empty()) throw Error("a pressed disc needs at least one session");
    if (!traits(kind).cd && session_sizes.size() > 1)
        throw Error("a pressed DVD has a single session");
    Layout l;
    l.kind_ = kind;
    l.finalized_ = true;
    uint32_t start = 0;
    for (std::size_t i = 0; i < session_sizes.size(); ++i) {
        if (session_sizes[i] == 0) throw Error("an empty session cannot be pressed");
        Track t;
        t.number = uint32_t(i + 1);
        t.session = uint32_t(i + 1);
        t.start = start;
        t.pregap = l.medium().cd ? kCdPregap : 0;
        t.recorded = session_sizes[i];
        t.state = TrackState::Complete;
        t.cd_mode = l.medium().cd ? 1 : 0;
        l.tracks_.push_back(t);
        l.sessions_.push_back(Session{uint32_t(i + 1), true});
        start = l.next_session_start(t.end(), uint32_t(i + 1));
    }
    l.capacity_ = l.tracks_.back().end();
    return l;
}

Layout Layout::mastered(const Mastering& m) {
    if (m.tracks.empty() || m.tracks.size() > 99) throw Error("a CD holds 1 to 99 tracks");
    Layout l;
    l.kind_ = MediaKind::CdRom;
    l.finalized_ = true;
    l.catalog_ = m.catalog;
    l.cd_text_ = m.cd_text;
    if (!m.catalog.empty() &&
        (m.catalog.size() != 13 || m.catalog.find_first_not_of("0123456789") != std::string::npos))
        throw Error("a media catalogue number is 13 digits");
    if (m.cd_text.size() % 18 != 0 || m.cd_text.size() > 18 * 256 * 8)
        throw Error("CD-TEXT is a whole number of 18-byte packs");
    uint32_t end = 0;
    for (std::size_t i = 0; i < m.tracks.size(); ++i) {
        Track t = m.tracks[i];
        t.number = uint32_t(i + 1);
        t.state = TrackState::Complete;
        t.reserved = t.runout = 0;
        t.incremental = false;
        if (t.recorded == 0) throw Error("an empty track cannot be mastered");
        if (!t.isrc.empty() && t.isrc.size() != 12) throw Error("an ISRC is 12 characters");
        if (t.audio())
            t.cd_mode = 0;
        else if (t.cd_mode != 1 && t.cd_mode != 2)
            throw Error("a data track is mode 1 or 2");
        const bool new_session = i == 0 || t.session != m.tracks[i - 1].session;
        if (new_session) {
            if (t.session != l.sessions_.size() + 1) throw Error("sessions must count from 1");
            l.sessions_.push_back(Session{t.session, true, 0x00});
        }
        // Track 1 has its 2-second pre-gap before LBA 0; later tracks start after the last.
        // Orange Book: a later session's first pre-gap follows the lead-out and lead-in.
        uint32_t earliest = end;
        if (new_session && i > 0)
            earliest = l.next_session_start(end, uint32_t(l.sessions_.size() - 1)) - kCdPregap;
        if (i == 0) {
            if (t.start != 0 || t.pregap != kCdPregap) throw Error("track 1 starts at LBA 0");
        } else if (t.start < t.pregap || t.start - t.pregap != earliest) {
            throw Error("track " + std::to_string(i + 1) + " does not follow the one before");
        }
        uint32_t last = t.start;
        for (uint32_t x : t.indices) {
            if (x <= last || x >= t.start + t.recorded) throw Error("index points out of order");
            last = x;
        }
        if (t.indices.size() > 98) throw Error("at most 99 indices in a track");
        if (t.cd_mode == 2) l.sessions_.back().format = 0x20;
        end = t.start + t.recorded;
        l.tracks_.push_back(t);
    }
    l.disc_type_ = l.sessions_.front().format;
    l.capacity_ = end;
    return l;
}

uint8_t Layout::index_at(const Track& t, uint32_t lba) {
    if (lba < t.start) return 0;
    uint8_t index = 1;
    for (uint32_t x : t.indices)
        if (lba >= x) ++index;
    return index;
}

Recording Layout::recording() const {
    if (kind_ == MediaKind::DvdRw && restricted_overwrite_) return Recording::Overwrite;
    return medium().recording;
}

uint16_t Layout::profile() const {
    if (kind_ == MediaKind::DvdRw && restricted_overwrite_) return kProfileDvdRwOverwrite;
    if (kind_ == MediaKind::DvdRDl && layer_jump_) return kProfileDvdRDlJump;
    return medium().profile;
}

DiscStatus Layout::status() const {
    switch (recording()) {
        case Recording::Pressed:
            return DiscStatus::Complete;
        case Recording::Overwrite:
            if (kind_ == MediaKind::DvdRam) return DiscStatus::Other;
            return formatted_ ? DiscStatus::Complete : DiscStatus::Blank;
        case Recording::Sequential:
            break;
    }
    if (finalized_) return DiscStatus::Complete;
    if (sessions_.size() > 1) return DiscStatus::Appendable;
    for (const Track& t : tracks_)
        if (t.recorded > 0 || t.reserved > 0 || t.state == TrackState::Complete)
            return DiscStatus::Appendable;
    return DiscStatus::Blank;
}

uint8_t Layout::last_session_state() const {
    if (recording() != Recording::Sequential || finalized_) return 3;
    for (const Track& t : tracks_)
        if (t.session == sessions_.back().number &&
            (t.recorded > 0 || t.reserved > 0 || t.state == TrackState::Complete))
            return 1;
    return 0;
}

const Track* Layout::track(uint32_t number) const {
    for (const Track& t : tracks_)
        if (t.number == number) return &t;
    return nullptr;
}

const Track* Layout::invisible() const {
    if (recording() != Recording::Sequential || finalized_ || tracks_.empty()) return nullptr;
    const Track& t = tracks_.back();
    if (!t.open() || t.reserved != 0 || sessions_.back().closed) return nullptr;
    return &t;
}

Track* Layout::open_track() {
    return const_cast<Track*>(invisible());
}

const Track* Layout::track_at(uint32_t lba) const {
    for (const Track& t : tracks_) {
        uint32_t from = t.start >= t.pregap ? t.start - t.pregap : 0;
        uint32_t to = t.reserved != 0 || !t.open() ? t.l0_end() : write_limit();
        if (&t == invisible()) to = write_limit();
        if (lba >= from && lba < to) return &t;
        // A layer jump track's part on layer 1.
        if (t.jumps() && lba >= t.l1_start && lba < t.extent_end(t.size())) return &t;
    }
    return nullptr;
}

uint32_t Layout::first_track_of_session(uint32_t session) const {
    for (const Track& t : tracks_)
        if (t.session == session) return t.number;
    return tracks_.empty() ? 1 : tracks_.back().number + 1;
}

uint32_t Layout::last_track_of_session(uint32_t session) const {
    uint32_t last = 0;
    for (const Track& t : tracks_)
        if (t.session == session) last = t.number;
    return last != 0 ? last : first_track_of_session(session);
}

uint32_t Layout::write_limit() const {
    // In layer jump mode tracks start on layer 0 and continue at the same radius on layer 1.
    return layer_jump_ ? layer0_ : capacity_;
}

uint32_t Layout::layer1_top() const {
    uint32_t top = capacity_;
    for (const Track& t : tracks_)
        if (t.jumps()) top = std::min(top, t.l1_start);
    return top;
}

uint32_t Layout::next_writable() const {
    const Track* t = invisible();
    return t ? t->nwa() : 0;
}

uint32_t Layout::free_blocks() const {
    const Track* t = invisible();
    if (!t || t->nwa() >= write_limit()) return 0;
    // Layer jump: the rest of layer 0 and its partner band on layer 1.
    if (layer_jump_) return (layer0_ - t->nwa()) + (layer1_top() - layer0_);
    return write_limit() - t->nwa();
}

uint32_t Layout::disc_end() const {
    if (recording() == Recording::Overwrite) return formatted_ ? formatted_size_ : 0;
    uint32_t end = 0;
    for (const Track& t : tracks_) {
        if (t.state == TrackState::Complete)
            end = std::max(end, t.extent_end(t.size()));
        else if (t.recorded > 0)
            end = std::max(end, t.extent_end(t.recorded));
    }
    return end;
}

uint32_t Layout::next_session_start(uint32_t session_end, uint32_t closed_sessions) const {
    if (medium().cd) {
        uint32_t lead_out = closed_sessions <= 1 ? kCdFirstLeadOut : kCdLaterLeadOut;
        return session_end + lead_out + kCdLeadIn + kCdPregap;
    }
    if (dvd_plus_r(kind_)) return align_up(session_end, kDvdEccBlock) + kDvdPlusSessionGap;
    uint32_t border = closed_sessions <= 1 ? kDvdMinusFirstBorder : kDvdMinusLaterBorder;
    return align_up(session_end, kDvdEccBlock) + border;
}

int32_t Layout::open_session_lead_in() const {
    if (sessions_.size() <= 1) return kCdAtipLeadIn;
    uint32_t first = first_track_of_session(sessions_.back().number);
    const Track* t = track(first);
    if (!t) return kCdAtipLeadIn;
    return int32_t(t->start) - int32_t(t->pregap) - int32_t(kCdLeadIn);
}

uint32_t Layout::open_session_start() const {
    const Track* t = track(first_track_of_session(sessions_.back().number));
    return t ? t->start : next_writable();
}

uint32_t Layout::track_start_after(const Track& t) const {
    if (medium().cd) return t.end() + kCdPregap;
    return align_up(t.l0_end(), kDvdEccBlock);
}

void Layout::open_new_track(uint32_t start) {
    bool cd = medium().cd;
    uint32_t min_size = cd ? kCdMinTrack : kDvdEccBlock;
    if (uint64_t(start) + min_size > write_limit()) return;  // no room: the disc is full
    Track t;
    t.number = tracks_.empty() ? 1 : tracks_.back().number + 1;
    t.session = sessions_.back().number;
    t.start = start;
    t.pregap = cd ? kCdPregap : 0;
    tracks_.push_back(t);
}

BlockClass Layout::classify(uint32_t lba) const {
    if (recording() == Recording::Overwrite)
        return formatted_ && lba < formatted_size_ ? BlockClass::Recorded : BlockClass::Beyond;
    if (lba >= disc_end()) return BlockClass::Beyond;
    for (const Track& t : tracks_) {
        uint32_t from = t.pregap_recorded ? t.start - t.pregap : t.start;
        if (t.jumps() && t.recorded > t.l0_part) {
            // Layer jump: layer 0 from the start, then layer 1 after the jump.
            if ((lba >= from && lba < t.start + t.l0_part) ||
                (lba >= t.l1_start && lba < t.extent_end(t.recorded)))
                return BlockClass::Recorded;
        } else if (lba >= from && lba < t.start + t.recorded) {
            return BlockClass::Recorded;
        }
    }
    return BlockClass::Unrecorded;
}

Sense Layout::check_write(uint32_t lba, uint32_t count, uint8_t cd_mode, bool dao) const {
    switch (recording()) {
        case Recording::Pressed:
            return sense::kIncompatibleFormat;
        case Recording::Overwrite: {
            if (!formatted_) return sense::kNotFormatted;
            if (restricted_overwrite_ && (lba % kDvdEccBlock != 0 || count % kDvdEccBlock != 0))
                return sense::kInvalidAddressForWrite;
            uint64_t end = uint64_t(lba) + count;
            if (end <= formatted_size_) return sense::kNone;
            // An intermediate-state DVD-RW grows by sequential writing at its formatted end;
            // a write that begins inside the written area and runs on past its end extends
            // it the same way.
            if (intermediate_ && lba <= formatted_size_ && end <= capacity_) return sense::kNone;
            return sense::kLbaOutOfRange;
        }
        case Recording::Sequential:
            break;
    }
    if (finalized_) return sense::kInvalidAddressForWrite;
    const Track* target = nullptr;
    for (const Track& t : tracks_)
        if (t.open() && t.session == sessions_.back().number && t.nwa() == lba) target = &t;
    if (!target) return sense::kInvalidAddressForWrite;
    if (layer_jump_) {
        // Layer jump recording writes reserved tracks only; a write reaching past the jump
        // address would land in the gap: the host continues at the layer 1 address.
        if (target->reserved == 0) return sense::kCommandSequenceError;
        if (uint64_t(target->recorded) + count > target->reserved) return sense::kLbaOutOfRange;
        if (target->jumps() && target->recorded < target->l0_part &&
            uint64_t(lba) + count > target->start + target->l0_part)
            return sense::kInvalidAddressForWrite;
        return sense::kNone;
    }
    // Disc at once writes a whole disc: real drives refuse it once anything else is there.
    if (dao && !blank_but(*target)) return sense::kIllegalModeForTrack;
    if (dao && target->reserved == 0) return sense::kCommandSequenceError;
    if (!dao && minimal_blank_) return sense::kIllegalModeForTrack;
    if (target->reserved != 0) {
        if (uint64_t(target->recorded) + count > target->reserved) return sense::kLbaOutOfRange;
    } else if (uint64_t(lba) + count + (medium().cd ? kCdRunOut : 0) > write_limit()) {
        // A CD track at once ends with its two run-out blocks, and they too must lie before
        // the last possible lead-out start the ATIP gives.
        return sense::kLbaOutOfRange;
    }
    if (medium().cd && target->cd_mode != 0 && target->cd_mode != cd_mode)
        return sense::kIllegalModeForTrack;
    return sense::kNone;
}

Sense Layout::write(uint32_t lba, uint32_t count, uint8_t cd_mode, bool dao) {
    Sense s = check_write(lba, count, cd_mode, dao);
    if (s != sense::kNone || count == 0) return s;
    if (recording() == Recording::Overwrite) {
        if (intermediate_ && lba + count > formatted_size_) formatted_size_ = lba + count;
        return s;
    }
    for (Track& t : tracks_) {
        if (!t.open() || t.nwa() != lba || t.session != sessions_.back().number) continue;
        t.recorded += count;
        if (t.state == TrackState::Blank) t.state = TrackState::Incomplete;
        if (medium().cd) t.cd_mode = cd_mode;
        if (!medium().cd && !dvd_plus_r(kind_)) t.incremental = !dao && !layer_jump_;
        break;
    }
    return s;
}

bool Layout::blank_but(const Track& track) const {
    if (sessions_.size() > 1) return false;
    return std::all_of(tracks_.begin(), tracks_.end(), [&](const Track& t) {
        return &t == &track ||
               (t.recorded == 0 && t.reserved == 0 && t.state != TrackState::Complete);
    });
}

Sense Layout::reserve(uint32_t blocks, bool dao) {
    if (recording() != Recording::Sequential || finalized_) return sense::kCommandSequenceError;
    if (dao && status() != DiscStatus::Blank) return sense::kIllegalModeForTrack;
    Track* t = open_track();
    if (!t || t->state != TrackState::Blank || t->recorded != 0)
        return sense::kCommandSequenceError;
    if (blocks == 0) return sense::kInvalidField;
    if (!medium().cd) blocks = align_up(blocks, kDvdEccBlock);
    if (layer_jump_) {
        // Half the reservation (whole ECC blocks) on layer 0 up to the jump address J, the
        // rest on layer 1 from the block at J's radius on.
        const uint32_t l0 = align_up((blocks + 1) / 2, kDvdEccBlock);
        if (uint64_t(t->start) + l0 > layer0_) return sense::kInvalidField;
        t->l0_part = l0;
        t->l1_start = partner(t->start + l0 - 1);
        if (uint64_t(t->l1_start) + (blocks - l0) > layer1_top_before(*t)) {
            t->l0_part = t->l1_start = 0;
            return sense::kInvalidField;
        }
    } else if (uint64_t(t->start) + blocks > write_limit()) {
        return sense::kInvalidField;
    }
    t->reserved = blocks;
    t->state = TrackState::Reserved;
    open_new_track(track_start_after(*t));
    return sense::kNone;
}

Sense Layout::close_track(uint32_t number) {
    if (recording() == Recording::Overwrite) return sense::kNone;
    if (recording() == Recording::Pressed || finalized_) return sense::kInvalidField;
    Track* t = nullptr;
    if (number == 0xFF) {
        t = open_track();
    } else {
        for (Track& c : tracks_)
            if (c.number == number) t = &c;
    }
    if (!t || !t->open()) return sense::kInvalidField;
    if (t->reserved == 0 && t->recorded == 0) return sense::kNone;  // nothing recorded yet
    bool was_invisible = t == invisible();
    if (t->reserved != 0) {
        t->recorded = t->reserved;  // the drive pads the rest of a reservation
    } else if (medium().cd) {
        t->runout = kCdRunOut;
    } else {
        t->recorded = align_up(t->recorded, kDvdEccBlock);
    }
    t->state = TrackState::Complete;
    if (was_invisible) {
        uint32_t next = track_start_after(*t);
        open_new_track(next);
    }
    return sense::kNone;
}

Sense Layout::close_session(uint8_t function, bool multisession, uint8_t session_format) {
    if (recording() == Recording::Pressed) return sense::kInvalidField;
    if (recording() == Recording::Overwrite) {
        if (kind_ == MediaKind::DvdRam) return sense::kInvalidField;
        if (function > 3) return sense::kInvalidField;
        if (kind_ == MediaKind::DvdPlusRw && function == 2 && bg_format_ == 2) bg_format_ = 1;
        if (restricted_overwrite_ && function == 2) intermediate_ = false;
        return sense::kNone;
    }
    bool plus = dvd_plus_r(kind_);
    if (function != 2 && !(plus && (function == 5 || function == 6))) return sense::kInvalidField;
    if (finalized_) return sense::kCommandSequenceError;

    uint32_t open_number = sessions_.back().number;
    bool empty = std::none_of(tracks_.begin(), tracks_.end(), [&](const Track& t) {
        return t.session == open_number &&
               (t.recorded > 0 || t.reserved > 0 || t.state == TrackState::Complete);
    });
    if (empty) {
        // Finalizing an appendable DVD+R leaves its empty last session unrecorded.
        if (!(plus && function != 2 && sessions_.size() > 1)) return sense::kCommandSequenceError;
        if (!tracks_.empty() && tracks_.back().session == open_number) tracks_.pop_back();
        sessions_.pop_back();
        finalized_ = true;
        return sense::kNone;
    }
    // Close what is still open in the session; drop the blank invisible track.
    std::vector<uint32_t> to_close;
    for (const Track& t : tracks_)
        if (t.session == open_number && t.open() && (t.reserved != 0 || t.recorded != 0))
            to_close.push_back(t.number);
    for (uint32_t n : to_close) close_track(n);
    if (!tracks_.empty() && tracks_.back().state == TrackState::Blank &&
        tracks_.back().reserved == 0 && tracks_.back().recorded == 0)
        tracks_.pop_back();
    sessions_.back().closed = true;
    if (sessions_.size() == 1 && medium().cd) disc_type_ = session_format;

    bool finalize = plus ? function != 2 || sessions_.size() >= kDvdPlusMaxSessions : !multisession;
    if (minimal_blank_) finalize = true;
    for (const Track& t : tracks_)
        if (t.session == open_number && !plus && !medium().cd && !t.incremental && !t.jumps())
            finalize = true;
    if (!finalize) {
        uint32_t next = next_session_start(tracks_.back().l0_end(), uint32_t(sessions_.size()));
        uint32_t min_size = medium().cd ? kCdMinTrack : kDvdEccBlock;
        if (uint64_t(next) + min_size > write_limit()) finalize = true;
        if (!finalize) {
            sessions_.push_back(Session{open_number + 1, false});
            open_new_track(next);
        }
    }
    finalized_ = finalize;
    return sense::kNone;
}

bool Layout::finish_disc_at_once() {
    if (recording() != Recording::Sequential || finalized_ || medium().cd) return false;
    uint32_t open_number = sessions_.back().number;
    Track* dao = nullptr;
    for (Track& t : tracks_)
        if (t.session == open_number && t.reserved != 0 && t.open() && !t.incremental) dao = &t;
    // The reservation was rounded up to whole ECC blocks: the host's last block lies in the
    // last one, and the drive pads from there.
    if (!dao || align_up(dao->recorded, kDvdEccBlock) < dao->reserved) return false;
    close_session(2, false, 0);
    return true;
}

Sense Layout::format(uint8_t format_type, uint32_t blocks, bool restart) {
    switch (kind_) {
        case MediaKind::DvdPlusRw:
            if (format_type != 0x26) return sense::kInvalidFieldInParameters;
            if (restart && formatted_ && bg_format_ == 1) {
                bg_format_ = 2;
                return sense::kNone;
            }
            if (blocks != 0xFFFFFFFFu && blocks > capacity_)
                return sense::kInvalidFieldInParameters;
            formatted_ = true;
            formatted_size_ = capacity_;
            bg_format_ = 2;
            return sense::kNone;
        case MediaKind::DvdRw:
            if (format_type == 0x13) {
                if (!restricted_overwrite_ || intermediate_)
                    return sense::kInvalidFieldInParameters;
                intermediate_ = true;
                return sense::kNone;
            }
            if (format_type != 0x00 && format_type != 0x10 && format_type != 0x15)
                return sense::kInvalidFieldInParameters;
            if (blocks > capacity_ || (format_type != 0x15 && blocks == 0))
                return sense::kInvalidFieldInParameters;
            *this = blank(kind_, capacity_, false);
            tracks_.clear();
            restricted_overwrite_ = true;
            formatted_ = true;
            formatted_size_ = align_up(blocks, kDvdEccBlock);
            intermediate_ = format_type == 0x15;
            return sense::kNone;
        case MediaKind::DvdRam:
            if (format_type != 0x00 && format_type != 0x01) return sense::kInvalidFieldInParameters;
            if (blocks > capacity_) return sense::kInvalidFieldInParameters;
            formatted_ = true;
            formatted_size_ = capacity_;
            return sense::kNone;
        case MediaKind::CdRw:
            return sense::kInvalidFieldInParameters;
        default:
            return sense::kIncompatibleFormat;
    }
}

Sense Layout::blank(uint8_t blanking_type) {
    if (kind_ != MediaKind::CdRw && kind_ != MediaKind::DvdRw) return sense::kIncompatibleFormat;
    if (blanking_type == 0 || blanking_type == 1) {
        *this = blank(kind_, capacity_, false);
        minimal_blank_ = kind_ == MediaKind::DvdRw && blanking_type == 1;
        return sense::kNone;
    }
    if (blanking_type == 5 && recording() == Recording::Sequential) {
        // Unclose the last session: drop an empty open session, reopen the last closed one.
        if (!finalized_ && last_session_state() == 0) {
            if (sessions_.size() <= 1) return sense::kCommandSequenceError;
            if (!tracks_.empty() && tracks_.back().session == sessions_.back().number)
                tracks_.pop_back();
            sessions_.pop_back();
        } else if (!finalized_) {
            return sense::kCommandSequenceError;
        }
        finalized_ = false;
        sessions_.back().closed = false;
        open_new_track(track_start_after(tracks_.back()));
        return sense::kNone;
    }
    return sense::kInvalidField;
}

Sense Layout::record_session(std::vector<Track> tracks, uint32_t lead_out, bool multisession,
                             uint8_t session_format, const std::string& catalog) {
    const Track* open = invisible();
    if (!medium().cd || !open || last_session_state() != 0 || tracks.empty())
        return sense::kCommandSequenceError;
    const uint32_t session = sessions_.back().number;
    uint32_t number = open->number;
    const int64_t begins = int64_t(open->start) - open->pregap;
    if (int64_t(tracks.front().start) - tracks.front().pregap != begins)
        return sense::kInvalidAddressForWrite;
    uint32_t end = uint32_t(begins < 0 ? 0 : begins);
    for (Track& t : tracks) {
        if (t.number != number++ || t.start < end || t.recorded == 0) return sense::kInvalidField;
        t.session = session;
        t.state = TrackState::Complete;
        t.reserved = t.runout = 0;
        t.pregap_recorded = t.pregap > 0 && t.start >= t.pregap;
        end = t.start + t.recorded;
    }
    if (end != lead_out || lead_out > write_limit()) return sense::kLbaOutOfRange;
    tracks_.pop_back();
    tracks_.insert(tracks_.end(), tracks.begin(), tracks.end());
    sessions_.back().closed = true;
    sessions_.back().format = session_format;
    if (sessions_.size() == 1) disc_type_ = session_format;
    if (catalog_.empty()) catalog_ = catalog;
    bool finalize = !multisession;
    if (!finalize) {
        const uint32_t next = next_session_start(lead_out, uint32_t(sessions_.size()));
        if (uint64_t(next) + kCdMinTrack > write_limit()) finalize = true;
        if (!finalize) {
            sessions_.push_back(Session{session + 1, false});
            open_new_track(next);
        }
    }
    finalized_ = finalize;
    return sense::kNone;
}

Sense Layout::append_session(uint32_t start, uint32_t blocks, bool multisession) {
    const Track* t = invisible();
    if (!t || t->nwa() != start || last_session_state() != 0) return sense::kInvalidAddressForWrite;
    Sense s = write(start, blocks, medium().cd ? 1 : 0, false);
    if (s != sense::kNone) return s;
    close_track(0xFF);
    // DVD+R closes a session with function 2 and finalizes with function 6 (MMC-5 6.3).
    const bool plus = dvd_plus_r(kind_);
    return close_session(plus && !multisession ? 6 : 2, multisession, 0x00);
}

bool Layout::layer0_fixed() const {
    return layer0_set_ || status() != DiscStatus::Blank;
}

Sense Layout::set_layer0(uint32_t blocks) {
    if (!dual_layer() || recording() != Recording::Sequential) return sense::kInvalidField;
    if (layer0_fixed()) return sense::kCommandSequenceError;
    const uint32_t minimum = align_up(std::max<uint32_t>(layer0_max_ / 8, 1), kDvdEccBlock);
    if (blocks % kDvdEccBlock != 0 || blocks > layer0_max_ || blocks < minimum)
        return sense::kInvalidFieldInParameters;
    layer0_ = blocks;
    layer0_set_ = true;
    capacity_ = 2 * blocks;
    // The invisible track of the blank disc spans the new capacity.
    return sense::kNone;
}

bool Layout::set_layer_jump(bool on) {
    if (kind_ != MediaKind::DvdRDl) return !on;
    if (layer_jump_ == on) return true;
    if (status() != DiscStatus::Blank) return false;
    layer_jump_ = on;
    return true;
}

Sense Layout::add_remap(uint16_t number, uint32_t address) {
    if (kind_ != MediaKind::DvdRDl || finalized_) return sense::kInvalidField;
    if (!layer_jump_) return sense::kCommandSequenceError;
    if (number == 0 || address >= capacity_) return sense::kInvalidFieldInParameters;
    for (Remap& m : remaps_)
        if (m.number == number) {
            m.address = address;
            return sense::kNone;
        }
    if (remaps_.size() >= kMaxRemaps) return sense::kInvalidFieldInParameters;
    remaps_.push_back({number, address});
    return sense::kNone;
}

uint32_t Layout::partner(uint32_t lba) const {
    return 2 * layer0_ - 1 - lba;
}

uint32_t Layout::layer1_top_before(const Track& track) const {
    uint32_t top = capacity_;
    for (const Track& t : tracks_)
        if (&t != &track && t.jumps()) top = std::min(top, t.l1_start);
    return top;
}

Sense Layout::set_jump_address(uint32_t jump) {
    if (!layer_jump_ || finalized_) return sense::kCommandSequenceError;
    // The last reserved track of the open session, while its writing is still on layer 0.
    Track* t = nullptr;
    for (Track& c : tracks_)
        if (c.reserved != 0 || c.recorded != 0 || c.state == TrackState::Complete) t = &c;
    if (!t || !t->open() || !t->jumps() || t->recorded >= t->l0_part ||
        t->session != sessions_.back().number)
        return sense::kCommandSequenceError;
    const uint32_t l0 = jump + 1 - t->start;
    if (jump < t->start || (jump + 1) % kDvdEccBlock != 0 || jump + 1 > layer0_ ||
        l0 < t->recorded || l0 > t->reserved)
        return sense::kInvalidFieldInParameters;
    const uint32_t l1_start = partner(jump);
    if (uint64_t(l1_start) + (t->reserved - l0) > layer1_top_before(*t))
        return sense::kInvalidFieldInParameters;
    t->l0_part = l0;
    t->l1_start = l1_start;
    // The blank track after it starts where layer 0 now leaves off.
    const uint32_t next = track_start_after(*t);
    if (&tracks_.back() != t) tracks_.pop_back();
    open_new_track(next);
    return sense::kNone;
}

uint32_t Layout::storage_sectors() const {
    // A pressed CD keeps room for sessions mastered onto it later.
    if (recording() == Recording::Pressed)
        return medium().cd ? std::max(disc_end(), kCd80Capacity + kCdRunOut + kCdPregap)
                           : disc_end();
    return capacity_ + (medium().cd ? kCdRunOut + kCdPregap : 0);
}

std::vector<uint8_t> Layout::serialize() const {
    RecordWriter w;
    w.u8(kLayoutVersion);
    w.u8(uint8_t(kind_));
    w.u32(capacity_);
    w.u8(finalized_);
    w.u8(disc_type_);
    w.u8(formatted_);
    w.u8(restricted_overwrite_);
    w.u8(intermediate_);
    w.u8(minimal_blank_);
    w.u32(formatted_size_);
    w.u8(bg_format_);
    w.str(dvd_timestamp_);
    w.str(catalog_);
    w.u32(uint32_t(cd_text_.size()));
    for (uint8_t b : cd_text_) w.u8(b);
    w.u32(uint32_t(sessions_.size()));
    for (const Session& s : sessions_) {
        w.u32(s.number);
        w.u8(s.closed);
        w.u8(s.format);
    }
    w.u32(uint32_t(tracks_.size()));
    for (const Track& t : tracks_) {
        w.u32(t.number);
        w.u32(t.session);
        w.u32(t.start);
        w.u32(t.pregap);
        w.u32(t.reserved);
        w.u32(t.recorded);
        w.u32(t.runout);
        w.u8(uint8_t(t.state));
        w.u8(t.cd_mode);
        w.u8(t.incremental);
        w.u8(t.control);
        w.u8(t.pregap_recorded);
        w.str(t.isrc);
        w.u32(uint32_t(t.indices.size()));
        for (uint32_t x : t.indices) w.u32(x);
        w.u32(t.l0_part);
        w.u32(t.l1_start);
    }
    w.u32(layer0_);
    w.u32(layer0_max_);
    w.u8(layer0_set_);
    w.u8(layer_jump_);
    w.u32(uint32_t(remaps_.size()));
    for (const Remap& m : remaps_) {
        w.u16(m.number);
        w.u32(m.address);
    }
    return w.bytes();
}

Layout Layout::parse(const std::vector<uint8_t>& bytes) {
    RecordReader r(bytes);
    const uint8_t version = r.u8();
    if (version < 1 || version > kLayoutVersion) throw Error("unsupported disc layout version");
    Layout l;
    uint8_t kind = r.u8();
    if (kind > uint8_t(MediaKind::DvdRDl)) throw Error("unknown medium kind in disc file");
    l.kind_ = MediaKind(kind);
    l.capacity_ = r.u32();
    l.finalized_ = r.u8() != 0;
    l.disc_type_ = r.u8();
    l.formatted_ = r.u8() != 0;
    l.restricted_overwrite_ = r.u8() != 0;
    l.intermediate_ = r.u8() != 0;
    l.minimal_blank_ = r.u8() != 0;
    l.formatted_size_ = r.u32();
    l.bg_format_ = r.u8() & 3;
    l.dvd_timestamp_ = r.str();
    if (version >= 2) {
        l.catalog_ = r.str();
        if (l.catalog_.size() > 13) throw Error("bad catalogue number in disc file");
        uint32_t n = r.u32();
        if (n > 18 * 256 * 8 || n % 18 != 0 || n > r.remaining())
            throw Error("bad CD-TEXT in disc file");
        for (uint32_t i = 0; i < n; ++i) l.cd_text_.push_back(r.u8());
    }
    uint32_t ns = r.u32();
    if (ns == 0 || ns > 1000) throw Error("bad session count in disc file");
    for (uint32_t i = 0; i < ns; ++i) {
        Session s;
        s.number = r.u32();
        s.closed = r.u8() != 0;
        if (version >= 2) s.format = r.u8();
        l.sessions_.push_back(s);
    }
    uint32_t nt = r.u32();
    if (nt > 10000) throw Error("bad track count in disc file");
    for (uint32_t i = 0; i < nt; ++i) {
        Track t;
        t.number = r.u32();
        t.session = r.u32();
        t.start = r.u32();
        t.pregap = r.u32();
        t.reserved = r.u32();
        t.recorded = r.u32();
        t.runout = r.u32();
        uint8_t st = r.u8();
        if (st > uint8_t(TrackState::Complete)) throw Error("bad track state in disc file");
        t.state = TrackState(st);
        t.cd_mode = r.u8();
        t.incremental = r.u8() != 0;
        if (version >= 2) {
            t.control = r.u8() & 0x0F;
            t.pregap_recorded = r.u8() != 0;
            t.isrc = r.str();
            uint32_t ni = r.u32();
            if (t.isrc.size() > 12 || ni > 98) throw Error("bad track codes in disc file");
            for (uint32_t k = 0; k < ni; ++k) t.indices.push_back(r.u32());
        }
        if (version >= 3) {
            t.l0_part = r.u32();
            t.l1_start = r.u32();
        }
        if (t.pregap > t.start && t.pregap_recorded) throw Error("bad pre-gap in disc file");
        if (uint64_t(t.start) + t.size() > uint64_t(l.capacity_) + 4096)
            throw Error("track beyond the medium in disc file");
        l.tracks_.push_back(t);
    }
    if (l.formatted_size_ > l.capacity_)
        throw Error("formatted size beyond the medium in disc file");
    if (version >= 3) {
        l.layer0_ = r.u32();
        l.layer0_max_ = r.u32();
        l.layer0_set_ = r.u8() != 0;
        l.layer_jump_ = r.u8() != 0;
        if (version == 3) {
            Remap m;
            m.number = r.u16();
            m.address = r.u32();
            if (m.number != 0) l.remaps_.push_back(m);
        } else {
            const uint32_t n = r.u32();
            if (n > kMaxRemaps) throw Error("bad remapping addresses in disc file");
            for (uint32_t i = 0; i < n; ++i) {
                Remap m;
                m.number = r.u16();
                m.address = r.u32();
                l.remaps_.push_back(m);
            }
        }
    }
    if (l.dual_layer() != (l.layer0_ != 0) || l.layer0_ > l.layer0_max_ ||
        l.layer0_ % kDvdEccBlock != 0 || (l.dual_layer() && l.capacity_ != 2 * l.layer0_))
        throw Error("bad layer 0 size in disc file");
    for (const Track& t : l.tracks_)
        if (t.jumps() && (t.l0_part > t.size() || t.extent_end(t.size()) > l.capacity_))
            throw Error("bad layer jump track in disc file");
    return l;
}

}  // namespace vdrive
