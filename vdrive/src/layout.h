// The logical state of a disc: sessions, tracks, formatting. Pure state machine, no I/O:
// every recording rule of the media (where the next write may go, what closing a track or
// session does, what formatting and blanking leave) lives here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "medium.h"
#include "vdrive/drive.h"

namespace vdrive {

struct Track {
    uint32_t number = 1;
    uint32_t session = 1;
    uint32_t start = 0;     // first user-data block (after the CD pre-gap)
    uint32_t pregap = 0;    // blocks before `start` belonging to this track (CD)
    uint32_t reserved = 0;  // reserved size, 0 when not reserved
    uint32_t recorded = 0;  // blocks recorded from `start`
    uint32_t runout = 0;    // CD run-out blocks counted in the size once closed
    TrackState state = TrackState::Blank;
    uint8_t cd_mode = 0;       // 1 or 2 once the first CD block is written; 0 for audio
    bool incremental = false;  // DVD-R/-RW incremental (write type 0) track
    // CD: the Q channel control nibble (ECMA-130 Q channel: 4 data, 0 audio, +1 pre-emphasis,
    // +2 digital copy permitted, +8 four channels).
    uint8_t control = 4;
    bool pregap_recorded = false;   // the pre-gap holds readable sectors (mastered discs)
    std::vector<uint32_t> indices;  // LBAs where index 2, 3, ... begin
    std::string isrc;               // 12 characters, or empty
    // DVD-R DL layer jump: the track's first `l0_part` blocks lie on layer 0 from `start`;
    // the rest continue on layer 1 from `l1_start` (the LBA at the radius of the jump
    // address start + l0_part - 1). l0_part 0: an ordinary contiguous track.
    uint32_t l0_part = 0;
    uint32_t l1_start = 0;

    bool audio() const { return (control & 0x04) == 0; }

    uint32_t size() const { return reserved != 0 ? reserved : recorded + runout; }
    uint32_t end() const { return start + size(); }
    bool jumps() const { return l0_part != 0; }
    // LBA of the block `k` blocks into the track (after the layer jump on layer 1).
    uint32_t lba_of(uint32_t k) const {
        return jumps() && k >= l0_part ? l1_start + (k - l0_part) : start + k;
    }
    // One past the highest LBA the track's first `blocks` blocks occupy.
    uint32_t extent_end(uint32_t blocks) const {
        return jumps() && blocks > l0_part ? l1_start + (blocks - l0_part) : start + blocks;
    }
    // One past the track's last block on layer 0 (its end on a contiguous track).
    uint32_t l0_end() const { return jumps() ? start + l0_part : end(); }
    uint32_t nwa() const { return lba_of(recorded); }
    bool open() const { return state != TrackState::Complete; }
};

struct Session {
    uint32_t number = 1;
    bool closed = false;
    uint8_t format = 0x00;  // disc type in the session's A0 point: 00h CD-DA/CD-ROM, 20h XA
};

// A CD's tracks and sessions as mastered (pressed audio, mixed and multi-session discs).
struct Mastering {
    std::vector<Track> tracks;     // in order; session numbers ascending from 1
    std::string catalog;           // 13 digits, or empty
    std::vector<uint8_t> cd_text;  // CD-TEXT packs of the first session's lead-in
};

// Where a block lies, for reading.
enum class BlockClass : uint8_t {
    Recorded,    // user data that was written (or formatted overwritable space)
    Unrecorded,  // inside the disc's used area but holding no user data (gaps, run-out, lead areas)
    Beyond,      // past the last readable block
};

class Layout {
  public:
    static Layout blank(MediaKind kind, uint32_t capacity, bool formatted);
    // A pressed disc: one closed session per entry of `session_sizes`, one mode-1 track each.
    static Layout pressed(MediaKind kind, const std::vector<uint32_t>& session_sizes);
    // A pressed CD-ROM from mastered tracks: addresses are taken as given, checked. Throws.
    static Layout mastered(const Mastering& m);

    MediaKind kind() const { return kind_; }
    const MediumTraits& medium() const { return traits(kind_); }
    Recording recording() const;
    uint16_t profile() const;
    uint32_t capacity() const { return capacity_; }

    DiscStatus status() const;
    uint8_t last_session_state() const;  // READ DISC INFORMATION byte 2 bits 3-2
    const std::vector<Session>& sessions() const { return sessions_; }
    const std::vector<Track>& tracks() const { return tracks_; }
    const Track* track(uint32_t number) const;
    const Track* track_at(uint32_t lba) const;  // the track whose pre-gap or extent holds lba
    const Track* invisible() const;             // open track of the open session
    uint32_t first_track_of_session(uint32_t session) const;
    uint32_t last_track_of_session(uint32_t session) const;
    bool finalized() const { return finalized_; }
    uint32_t next_writable() const;  // NWA of the invisible track (0 when none)
    uint32_t free_blocks() const;    // of the invisible track
    uint32_t disc_end() const;       // one past the last recorded or formatted block
    // Start of the next session's program area after closing the open one (CD: lead-out,
    // lead-in and pre-gap included).
    uint32_t next_session_start(uint32_t session_end, uint32_t closed_sessions) const;
    // CD: LBA of the lead-in of the open (or next) session, negative in the first one.
    int32_t open_session_lead_in() const;
    uint8_t disc_type() const { return disc_type_; }
    // First block of the open session's first track (the NWA while the session is empty).
    uint32_t open_session_start() const;

    BlockClass classify(uint32_t lba) const;

    // Recording. Each returns sense::kNone when done, or the sense a drive answers with.
    // `cd_mode` is 1 or 2 on CD, 0 on DVD; `dao` selects DVD-R disc-at-once rules.
    Sense check_write(uint32_t lba, uint32_t count, uint8_t cd_mode, bool dao) const;
    Sense write(uint32_t lba, uint32_t count, uint8_t cd_mode, bool dao);
    // RESERVE TRACK; `dao`: the reservation of a DVD-R disc-at-once recording, which only a
    // blank disc takes.
    Sense reserve(uint32_t blocks, bool dao = false);
    Sense close_track(uint32_t number);
    // function: MMC-5 6.3 close function; multisession: page 5 Multi-session == 11b.
    Sense close_session(uint8_t function, bool multisession, uint8_t session_format);
    // DVD-R DAO: SYNCHRONIZE CACHE closes the disc once the host has written what it
    // reserved; the drive pads the rest of the last ECC block.
    bool finish_disc_at_once();
    Sense format(uint8_t format_type, uint32_t blocks, bool restart);
    Sense blank(uint8_t blanking_type);
    // Session at once and raw recording on CD-R/RW: the open, empty session receives
    // `tracks` (numbered on from its first track, the first one's pre-gap where the session
    // begins, addresses as recorded) and is closed with its lead-out at `lead_out`; it stays
    // appendable when `multisession` and there is room.
    Sense record_session(std::vector<Track> tracks, uint32_t lead_out, bool multisession,
                         uint8_t session_format, const std::string& catalog);
    // Appends a whole recorded, closed session (import as a recorded session).
    Sense append_session(uint32_t start, uint32_t blocks, bool multisession);

    // Overwritable media.
    bool formatted() const { return formatted_; }
    uint32_t formatted_size() const { return formatted_size_; }
    uint8_t background_format() const { return bg_format_; }
    bool intermediate() const { return intermediate_; }
    bool minimally_blanked() const { return minimal_blank_; }
    bool restricted_overwrite() const { return restricted_overwrite_; }

    const std::string& catalog() const { return catalog_; }
    const std::vector<uint8_t>& cd_text() const { return cd_text_; }
    // CD-TEXT recorded in the first session's lead-in (whole 18-byte packs).
    void set_cd_text(std::vector<uint8_t> packs) { cd_text_ = std::move(packs); }
    // The Q channel index of `lba` in track `t` (0 in the pre-gap).
    static uint8_t index_at(const Track& t, uint32_t lba);

    // Double-layer media (MMC-5 READ/SEND DVD STRUCTURE 20h): the layer 0 data area capacity;
    // layer 1 begins at that LBA and the user capacity is twice it.
    bool dual_layer() const { return medium().dual_layer; }
    uint32_t layer0() const { return layer0_; }
    uint32_t layer0_max() const { return layer0_max_; }
    // The layer 0 size can no longer change: set once already, or recording has begun.
    bool layer0_fixed() const;
    // Sets layer 0's size (once, on a blank disc): ECC-block aligned, at most the medium's
    // layer 0, at least an eighth of it.
    Sense set_layer0(uint32_t blocks);
    // DVD-R DL layer jump recording: a blank disc enters the mode by page 05 write type 4;
    // once recording has begun the mode stays.
    bool layer_jump() const { return layer_jump_; }
    bool set_layer_jump(bool on);  // false when the disc is no longer blank
    // SEND DVD STRUCTURE 23h: the jump address (last layer 0 block) of the last reserved layer
    // jump track, while no later track is reserved and its writing has not passed it.
    Sense set_jump_address(uint32_t jump);
    // Layer jump: the block on the other layer at the same radius.
    uint32_t partner(uint32_t lba) const;
    // SEND DVD STRUCTURE 24h: remapping addresses by remapping number, in the order given
    // (a number given again replaces its address).
    struct Remap {
        uint16_t number = 0;
        uint32_t address = 0;
    };
    const std::vector<Remap>& remaps() const { return remaps_; }
    Sense add_remap(uint16_t number, uint32_t address);

    const std::string& dvd_timestamp() const { return dvd_timestamp_; }
    void set_dvd_timestamp(std::string ts) { dvd_timestamp_ = std::move(ts); }

    // Highest LBA the sector store must be able to hold.
    uint32_t storage_sectors() const;

    std::vector<uint8_t> serialize() const;
    static Layout parse(const std::vector<uint8_t>& bytes);  // throws Error

  private:
    Track* open_track();
    // Nothing is recorded or reserved on the disc but `track` (DVD-R disc at once).
    bool blank_but(const Track& track) const;
    Session& open_session() { return sessions_.back(); }
    void open_new_track(uint32_t start);
    uint32_t track_start_after(const Track& t) const;
    uint32_t write_limit() const;  // first block that can never be written (layer jump: start)
    // Layer jump: the lowest layer 1 block taken by a track (the capacity when none is).
    uint32_t layer1_top() const;
    uint32_t layer1_top_before(const Track& track) const;  // the same, other tracks only

    MediaKind kind_ = MediaKind::CdR;
    uint32_t capacity_ = 0;
    bool finalized_ = false;
    std::vector<Session> sessions_;
    std::vector<Track> tracks_;
    uint8_t disc_type_ = 0x00;
    // Overwritable media (DVD+RW, DVD-RAM, DVD-RW restricted overwrite).
    bool formatted_ = false;
    bool restricted_overwrite_ = false;
    bool intermediate_ = false;
    bool minimal_blank_ = false;
    uint32_t formatted_size_ = 0;
    uint8_t bg_format_ = 0;
    std::string dvd_timestamp_;
    uint32_t layer0_ = 0;
    uint32_t layer0_max_ = 0;
    bool layer0_set_ = false;
    bool layer_jump_ = false;
    std::vector<Remap> remaps_;
    std::string catalog_;
    std::vector<uint8_t> cd_text_;
};

}  // namespace vdrive
