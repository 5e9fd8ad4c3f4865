// vdrive: an emulated SCSI MMC CD/DVD recorder that records onto disc files.
//
// A Drive answers command blocks as an MMC-5 logical unit does (SPC-3 status and fixed-format
// sense). It holds at most one disc file; the tray, medium changes and faults are driven
// through the management calls below. All members are safe to call from several threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vdrive/media.h"

namespace vdrive {

enum class Direction : uint8_t { None, In, Out };

struct Sense {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    friend bool operator==(const Sense&, const Sense&) = default;
};

inline constexpr uint8_t kStatusGood = 0x00;
inline constexpr uint8_t kStatusCheckCondition = 0x02;

struct CommandResult {
    uint8_t status = kStatusGood;
    // Fixed-format sense data (SPC-3 4.5.3, response code 0x70); zero when status is GOOD.
    std::array<uint8_t, 18> sense_data{};
    uint32_t transferred = 0;  // bytes moved to or from the buffer
    uint32_t residual = 0;     // requested length minus transferred
    bool timed_out = false;    // the command did not complete within its time-out

    bool good() const { return status == kStatusGood && !timed_out; }
    Sense sense() const { return {uint8_t(sense_data[2] & 0x0F), sense_data[12], sense_data[13]}; }
};

// Page 2A layouts: MMC-1/2 (20 bytes, no speed descriptors) or MMC-3 (with descriptors).
enum class CapabilitiesLayout : uint8_t { Legacy, Mmc3 };

// The clock PLAY AUDIO runs on. RealTime: the host's steady clock. PerCommand: simulated
// time that advances by DriveSettings::audio_clock_step_us as each command arrives and
// stands still between commands, so the position a play has reached depends only on the
// commands the drive was sent, not on how the host's threads were scheduled.
enum class AudioClock : uint8_t { RealTime, PerCommand };

// What the drive is. A DVD-ROM reader reads every CD and DVD medium and records none: its
// profiles and features are a reader's (CD-ROM and DVD-ROM, no write features), page 2A has
// no write bits and no write speeds, there is no write parameters page, and every command
// that records is an invalid operation code (5/20/00), as on a real reader.
enum class DriveKind : uint8_t { Recorder, DvdRomReader };

// How one drive model differs from another. Speeds are multiples of the medium's 1x rate
// (CD 176.4 kB/s, DVD 1385 kB/s), fastest first.
struct DriveSettings {
    std::string vendor = "BRENK";       // INQUIRY, 8 characters
    std::string product = "VDRIVE RW";  // 16 characters
    std::string revision = "1.00";      // 4 characters
    DriveKind kind = DriveKind::Recorder;

    bool get_configuration = true;  // false: GET CONFIGURATION is an invalid opcode (MMC-1 era)
    bool sync_cache_immed = true;   // false: SYNCHRONIZE CACHE with Immed=1 is refused (5/24/00)
    bool vendor_page_30 = true;     // vendor mode page 0x30 present
    bool get_performance = true;    // false: GET PERFORMANCE is an invalid opcode
    // READ HEADER (obsolete since MMC-4, still answered by CD drives). false: 5/20/00.
    bool read_header = true;
    bool send_opc = true;  // false: SEND OPC INFORMATION is an invalid opcode
    CapabilitiesLayout capabilities_layout = CapabilitiesLayout::Mmc3;

    // READ TRACK INFORMATION Read Compatibility LBA of a DVD+R's invisible track: the block a
    // session must reach to be readable by DVD-ROM drives (MMC-5 6.27). Drives differ:
    // 262144 is common, some report 0 (not given).
    uint32_t dvd_plus_r_compatibility_lba = 262144;

    // READ TOC/PMA/ATIP format 2 (full TOC): times and track numbers in BCD, as some drives
    // return them, instead of binary.
    bool full_toc_bcd = false;

    // READ TRACK INFORMATION of a CD's blank invisible track while page 05 says session at
    // once: most drives give the track's start as its Next Writable Address; true gives the
    // start of its pre-gap instead (150 blocks lower, -150 on a blank disc), as some do.
    bool sao_nwa_at_pregap = false;

    uint32_t buffer_size = 2 * 1024 * 1024;  // write buffer reported by READ BUFFER CAPACITY
    std::vector<uint16_t> cd_read_speeds = {48, 40, 32, 24, 16};
    std::vector<uint16_t> cd_write_speeds = {48, 32, 24, 16, 8, 4};
    std::vector<uint16_t> dvd_read_speeds = {16, 12, 8};
    std::vector<uint16_t> dvd_write_speeds = {16, 8, 4};

    // When true, READ and WRITE take the time the selected speed would need (and may then
    // exceed their time-out). The default is zero latency.
    bool simulate_speed = false;

    // PLAY AUDIO advances 75 blocks a second times this (tests play faster than real time).
    double audio_play_rate = 1.0;
    AudioClock audio_clock = AudioClock::RealTime;
    // PerCommand: the time each command takes, 5 ms as between the polls of a host that
    // asks for the position every 5 ms on an idle machine.
    uint32_t audio_clock_step_us = 5000;

    // The first command after power-on gets unit attention 6/29/00, as on a real drive.
    bool power_on_attention = true;

    std::size_t log_capacity = 100000;  // oldest entries are dropped beyond this
};

// One executed command as the drive saw it.
struct LogEntry {
    std::vector<uint8_t> cdb;
    Direction direction = Direction::None;
    uint32_t length = 0;       // transfer length the initiator gave
    uint32_t transferred = 0;  // bytes actually moved
    uint8_t status = kStatusGood;
    Sense sense;
    bool timed_out = false;
};

// A scheduled misbehaviour. A fault matches a command when its opcode (if given) and its
// LBA (if given: a READ/WRITE/READ CD whose block range covers it) match; it fires at the
// `nth` match counted from when it was added, then is spent (unless `repeat`).
struct Fault {
    enum class Action : uint8_t {
        Sense,         // answer CHECK CONDITION with `sense`, nothing executed
        Timeout,       // the command never completes: timed_out, nothing executed
        NotReady,      // this and the next `commands - 1` commands (any opcode) get `sense`
        RemoveMedium,  // the medium disappears before the command runs (as if pulled out)
    };
    Action action = Action::Sense;
    std::optional<uint8_t> opcode;
    std::optional<uint32_t> lba;
    uint32_t nth = 1;
    bool repeat = false;
    Sense sense{0x03, 0x0C, 0x00};  // default: medium error, write error
    uint32_t commands = 1;

    static Fault sense_at(uint8_t opcode, uint32_t nth, Sense s);
    static Fault sense_at_lba(uint32_t lba, Sense s);
    static Fault timeout_at(uint8_t opcode, uint32_t nth);
    // A not-ready period, by default "long write in progress" (2/04/08).
    static Fault not_ready(uint8_t opcode, uint32_t nth, uint32_t commands,
                           Sense s = {0x02, 0x04, 0x08});
    static Fault remove_medium_at(uint8_t opcode, uint32_t nth);
};

// The settings of a drive model chosen by name: "recorder" (the defaults) or "dvd-rom" (a
// DVD-ROM reader, INQUIRY product "VDRIVE DVD-ROM"); nullopt for another name.
std::optional<DriveSettings> model_settings(std::string_view name);

// One entry of a disc list (RVKIT_VDRIVES, the Windows stand-ins' lists): "PATH" is a recorder
// holding that disc, "MODEL=PATH" a drive of that model (a name model_settings knows; any
// other text before '=' is part of the path).
struct DiscEntry {
    std::string path;
    DriveSettings settings;
};
DiscEntry parse_disc_entry(const std::string& entry);

class Drive {
  public:
    // An empty drive: tray closed, no medium.
    explicit Drive(DriveSettings settings = {});
    // A drive with `disc_path` (a file made by create_disc or import_image) loaded.
    Drive(const std::string& disc_path, DriveSettings settings);
    ~Drive();
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    // Executes one command block. `len` is the data-out or data-in allocation length; for
    // Direction::None it must be 0. Never throws: faults of the disc file answer as medium
    // errors, a direction that contradicts the command as 5/24/00.
    CommandResult execute(const uint8_t* cdb, std::size_t cdb_len, Direction dir, uint8_t* buf,
                          uint32_t len, uint32_t timeout_s = 30);

    // Operator actions. load() puts a disc in the tray and closes it (the next command gets
    // unit attention 6/28/00); a disc already there is changed. eject() opens the tray as the
    // front button does: false while PREVENT ALLOW MEDIUM REMOVAL holds it; the disc stays in
    // the open tray and is loaded again when the tray closes (close_tray() or START STOP UNIT
    // with LoEj and Start). Throws Error when the disc file cannot be opened.
    void load(const std::string& disc_path);
    bool eject();
    void close_tray();  // closes an open tray, loading the disc lying in it
    bool tray_open() const;
    bool has_medium() const;  // a disc is loaded (tray closed)
    // The loaded disc, or the one lying in the open tray.
    std::optional<std::string> medium_path() const;

    // Writes pending metadata of the loaded disc to its file (as a drive flushes its cache).
    void flush();

    std::vector<LogEntry> log() const;
    void clear_log();

    void add_fault(const Fault& fault);
    void clear_faults();

    const DriveSettings& settings() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vdrive
