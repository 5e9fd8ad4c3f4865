// Shared by the command modules: the drive's state and one command in flight.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "bytes.h"
#include "cue_sheet.h"
#include "disc.h"
#include "lead_in_text.h"
#include "sense.h"
#include "vdrive/drive.h"

namespace vdrive {

// Mode page 05h (MMC-5 7.5.4), kept as the bytes MODE SENSE returns.
struct WriteParameters {
    static constexpr std::size_t kSize = 0x32 + 2;
    std::array<uint8_t, kSize> page{};

    uint8_t write_type() const { return page[2] & 0x0F; }
    bool test_write() const { return page[2] & 0x10; }
    uint8_t multisession() const { return page[3] >> 6; }
    uint8_t track_mode() const { return page[3] & 0x0F; }
    uint8_t data_block_type() const { return page[4] & 0x0F; }
    uint8_t session_format() const { return page[8]; }
    const uint8_t* subheader() const { return &page[48]; }
};

// Media events reported by GET EVENT STATUS NOTIFICATION (MMC-5 6.8, class 4).
enum class MediaEvent : uint8_t { None = 0, EjectRequest = 1, NewMedia = 2, MediaRemoval = 3 };

// CD audio playback (MMC-5 PLAY AUDIO): the position advances with the audio clock
// (DriveSettings::audio_clock, scaled by audio_play_rate) from `origin` at `since`.
struct AudioPlayer {
    enum class State : uint8_t { Idle, Playing, Paused, Completed, Stopped };
    State state = State::Idle;
    uint32_t origin = 0;  // position when playing (re)started
    uint32_t end = 0;     // one past the last block to play
    uint32_t paused_at = 0;
    uint64_t since_us = 0;
    bool completion_reported = false;
};

// Session at once (page 05 write type 2): the accepted cue sheet and the next block the
// host must send.
struct SaoRecording {
    CueSheet cue;
    int32_t next = 0;
    LeadInText text;  // CD-TEXT from the lead-in's sub-channel
};

// Raw recording (write type 3): the session as the Q channel of the written blocks tells it.
struct RawTrack {
    Track track;
    int32_t first = 0;     // first block (its pre-gap)
    bool started = false;  // index 1 seen
};
struct RawRecording {
    int32_t next = 0;
    std::vector<RawTrack> tracks;
    std::optional<int32_t> lead_out;  // first lead-out block seen
    bool multisession = false;        // the lead-in's TOC has a B0 point
    uint8_t disc_type = 0;            // the A0 point's PSEC
    std::string catalog;
    uint32_t failed_blocks = 0;  // outside the program area (not stored)
    LeadInText text;             // CD-TEXT from the lead-in's R-W sub-channel
};

struct ScheduledFault {
    Fault fault;
    uint32_t seen = 0;
};

struct DriveState {
    DriveSettings settings;
    std::unique_ptr<Disc> disc;  // the loaded medium (tray closed)
    bool tray_open = false;
    // A disc lying in the open tray: a real drive keeps it there and loads it again when the
    // tray closes (MMC-5 6.40).
    std::unique_ptr<Disc> tray_disc;
    bool prevent_removal = false;
    bool power_on_attention = true;
    bool medium_attention = false;
    MediaEvent media_event = MediaEvent::None;
    std::optional<Sense> pending_sense;  // reported by REQUEST SENSE after a CHECK CONDITION
    Sense not_ready_sense{};
    uint32_t not_ready_left = 0;

    std::array<uint8_t, 12> page01{};
    WriteParameters page05;
    std::array<uint8_t, 8> page30{};
    uint32_t block_length = kUserBlock;
    uint32_t read_speed = 0;   // kB/s selected
    uint32_t write_speed = 0;  // kB/s selected

    // Test write: the state of the simulated recording, discarded when it is closed.
    std::optional<Layout> simulation;
    std::optional<SaoRecording> sao;
    std::optional<RawRecording> raw;

    AudioPlayer player;
    // Simulated time for AudioClock::PerCommand: advanced as each command arrives.
    uint64_t command_clock_us = 0;

    // OPC results for the loaded medium (SEND OPC INFORMATION), one 8-byte table entry each:
    // speed in kB/s and a 6-byte OPC value (MMC-5 6.22 READ DISC INFORMATION, OPC table).
    std::vector<std::array<uint8_t, 8>> opc_tables;

    std::vector<ScheduledFault> faults;
    std::deque<LogEntry> log;
};

// One command in flight.
struct Command {
    const uint8_t* cdb;
    std::size_t cdb_len;
    Direction dir;
    uint8_t* buf;
    uint32_t len;
    uint32_t transferred = 0;
    uint64_t media_bytes = 0;  // bytes read or written on the medium (simulated timing)
    bool media_write = false;

    // Data in: the reply, cut to the allocation length and the buffer.
    void send(Reply& r, uint32_t allocation) {
        std::size_t n = std::min<std::size_t>({r.size(), allocation, len});
        if (n > 0 && buf) std::memcpy(buf, r.data().data(), n);
        transferred = uint32_t(n);
    }
    // Data out: the parameter list of `n` bytes, or null when the initiator sent less.
    const uint8_t* receive(uint32_t n) {
        if (n == 0) return buf;
        if (dir != Direction::Out || len < n || !buf) return nullptr;
        transferred = n;
        return buf;
    }
};

using Handler = Sense (*)(DriveState&, Command&);

// Helpers shared by the modules.
inline uint32_t cd_speed_kbs(uint32_t x) {
    return x * 1764 / 10;
}
inline uint32_t dvd_speed_kbs(uint32_t x) {
    return x * 1385;
}
bool medium_is_cd(const DriveState& st);
// The drive is a reader (DriveKind::DvdRomReader): it records nothing.
bool is_reader(const DriveState& st);
// The layout writes are checked against (the simulation during a test write).
Layout& recording_layout(DriveState& st);
bool test_writing(const DriveState& st);
// Speeds (kB/s) for the loaded medium, fastest first.
std::vector<uint32_t> write_speeds(const DriveState& st);
std::vector<uint32_t> read_speeds(const DriveState& st);
void reset_write_parameters(DriveState& st);
void reset_speeds(DriveState& st);
bool commit_disc(DriveState& st);
// The tray: loading a disc (the next command gets 6/28/00), opening the tray (the disc stays
// in it, unloaded) and closing it (the disc in it is loaded again).
void load_medium(DriveState& st, std::unique_ptr<Disc> disc);
void open_tray(DriveState& st);
void close_tray(DriveState& st);

// Command handlers, one per MMC command, grouped by module.
Sense test_unit_ready(DriveState&, Command&);
Sense request_sense(DriveState&, Command&);
Sense inquiry(DriveState&, Command&);
Sense start_stop_unit(DriveState&, Command&);
Sense prevent_allow_medium_removal(DriveState&, Command&);
Sense get_event_status_notification(DriveState&, Command&);
Sense mechanism_status(DriveState&, Command&);
Sense read_capacity(DriveState&, Command&);
Sense read_buffer_capacity(DriveState&, Command&);
Sense get_configuration(DriveState&, Command&);
Sense mode_sense(DriveState&, Command&);
Sense mode_select(DriveState&, Command&);
Sense read_blocks(DriveState&, Command&);
Sense read_cd(DriveState&, Command&);
Sense read_header(DriveState&, Command&);
Sense write_blocks(DriveState&, Command&);
Sense synchronize_cache(DriveState&, Command&);
Sense reserve_track(DriveState&, Command&);
Sense send_opc_information(DriveState&, Command&);
Sense send_cue_sheet(DriveState&, Command&);
// WRITE in session at once and raw mode on CD (page 05 write types 2 and 3).
Sense write_session_at_once(DriveState&, Command&, int32_t lba, uint32_t count);
Sense write_raw(DriveState&, Command&, int32_t lba, uint32_t count);
// At SYNCHRONIZE CACHE: a session at once or raw recording whose last block has arrived is
// closed (the drive writes the lead-out).
Sense finish_session_recording(DriveState&);
Sense close_track_session(DriveState&, Command&);
Sense read_disc_information(DriveState&, Command&);
Sense read_track_information(DriveState&, Command&);
Sense read_toc_pma_atip(DriveState&, Command&);
Sense format_unit(DriveState&, Command&);
Sense read_format_capacities(DriveState&, Command&);
Sense blank(DriveState&, Command&);
Sense read_dvd_structure(DriveState&, Command&);
Sense send_dvd_structure(DriveState&, Command&);
Sense set_cd_speed(DriveState&, Command&);
Sense set_streaming(DriveState&, Command&);
Sense get_performance(DriveState&, Command&);
Sense read_sub_channel(DriveState&, Command&);
Sense play_audio(DriveState&, Command&);
Sense pause_resume(DriveState&, Command&);
Sense stop_play_scan(DriveState&, Command&);

// Mode page validation shared by MODE SELECT and the medium change.
Sense validate_write_parameters(const DriveState& st, const WriteParameters& p);
// A blank DVD-R DL follows page 05: write type 4 puts it in layer jump mode (profile 0016h),
// another write type takes it back to sequential recording (0015h).
void follow_write_type(DriveState& st);

}  // namespace vdrive
