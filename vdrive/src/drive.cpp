// The drive: command dispatch, unit attention, medium presence, faults, the command log.
#include "vdrive/drive.h"

#include <algorithm>

#include "command.h"
#include "sync.h"
#include "vdrive/fault_spec.h"

namespace vdrive {
namespace {

enum Flags : uint8_t {
    kNeedsMedium = 1,  // answered 2/3A/0x without a medium
    kNoAttention = 2,  // does not report (nor clear) a unit attention (SPC-3 5.9.7, MMC-5 6.6, 6.8)
    kDataIn = 4,
    kDataOut = 8,
    kMediaAccess = 16,  // LBA-addressed transfer (faults at an LBA)
};

struct CommandEntry {
    uint8_t opcode;
    Handler handler;
    uint8_t flags;
};

constexpr CommandEntry kCommands[] = {
    {0x00, test_unit_ready, 0},
    {0x03, request_sense, kNoAttention | kDataIn},
    {0x04, format_unit, kNeedsMedium | kDataOut},
    {0x12, inquiry, kNoAttention | kDataIn},
    {0x15, mode_select, kDataOut},
    {0x1A, mode_sense, kDataIn},
    {0x1B, start_stop_unit, 0},
    {0x1E, prevent_allow_medium_removal, 0},
    {0x23, read_format_capacities, kNeedsMedium | kDataIn},
    {0x25, read_capacity, kNeedsMedium | kDataIn},
    {0x28, read_blocks, kNeedsMedium | kDataIn | kMediaAccess},
    {0x2A, write_blocks, kNeedsMedium | kDataOut | kMediaAccess},
    {0x35, synchronize_cache, kNeedsMedium},
    {0x42, read_sub_channel, kNeedsMedium | kDataIn},
    {0x43, read_toc_pma_atip, kNeedsMedium | kDataIn},
    {0x44, read_header, kNeedsMedium | kDataIn},
    {0x45, play_audio, kNeedsMedium},
    {0x47, play_audio, kNeedsMedium},
    {0x4B, pause_resume, kNeedsMedium},
    {0x4E, stop_play_scan, kNeedsMedium},
    {0x46, get_configuration, kNoAttention | kDataIn},
    {0x4A, get_event_status_notification, kNoAttention | kDataIn},
    {0x51, read_disc_information, kNeedsMedium | kDataIn},
    {0x52, read_track_information, kNeedsMedium | kDataIn},
    {0x53, reserve_track, kNeedsMedium},
    {0x54, send_opc_information, kNeedsMedium | kDataOut},
    {0x55, mode_select, kDataOut},
    {0x5A, mode_sense, kDataIn},
    {0x5B, close_track_session, kNeedsMedium},
    {0x5C, read_buffer_capacity, kDataIn},
    {0x5D, send_cue_sheet, kNeedsMedium | kDataOut},
    {0xA1, blank, kNeedsMedium},
    {0xA5, play_audio, kNeedsMedium},
    {0xA8, read_blocks, kNeedsMedium | kDataIn | kMediaAccess},
    {0xAA, write_blocks, kNeedsMedium | kDataOut | kMediaAccess},
    {0xAC, get_performance, kNeedsMedium | kDataIn},
    {0xAD, read_dvd_structure, kNeedsMedium | kDataIn},
    {0xB6, set_streaming, kDataOut},
    {0xBB, set_cd_speed, 0},
    {0xBD, mechanism_status, kDataIn},
    {0xBE, read_cd, kNeedsMedium | kDataIn | kMediaAccess},
    {0xBF, send_dvd_structure, kNeedsMedium | kDataOut},
};

// The commands that record, format or blank, or serve only recording (SEND OPC INFORMATION,
// READ BUFFER CAPACITY): a reader does not know them.
bool records(uint8_t opcode) {
    switch (opcode) {
        case 0x04:  // FORMAT UNIT
        case 0x2A:  // WRITE (10)
        case 0xAA:  // WRITE (12)
        case 0x53:  // RESERVE TRACK
        case 0x54:  // SEND OPC INFORMATION
        case 0x5B:  // CLOSE TRACK/SESSION
        case 0x5C:  // READ BUFFER CAPACITY
        case 0x5D:  // SEND CUE SHEET
        case 0xA1:  // BLANK
        case 0xBF:  // SEND DVD STRUCTURE
            return true;
        default:
            return false;
    }
}

const CommandEntry* find_command(uint8_t opcode) {
    for (const auto& e : kCommands)
        if (e.opcode == opcode) return &e;
    return nullptr;
}

std::size_t cdb_length(uint8_t opcode) {
    switch (opcode >> 5) {
        case 0:
            return 6;
        case 1:
        case 2:
            return 10;
        case 4:
            return 16;
        case 5:
            return 12;
        default:
            return 10;
    }
}

// The block range a media-access command touches, for LBA faults.
bool block_range(const uint8_t* cdb, uint32_t& lba, uint32_t& count) {
    switch (cdb[0]) {
        case 0x28:
        case 0x2A:
            lba = get32(cdb + 2);
            count = get16(cdb + 7);
            return true;
        case 0xA8:
        case 0xAA:
            lba = get32(cdb + 2);
            count = get32(cdb + 6);
            return true;
        case 0xBE:
            lba = get32(cdb + 2);
            count = get24(cdb + 6);
            return true;
        default:
            return false;
    }
}

std::array<uint8_t, 18> fixed_sense(Sense s) {
    std::array<uint8_t, 18> d{};
    d[0] = 0x70;
    d[2] = s.key;
    d[7] = 10;
    d[12] = s.asc;
    d[13] = s.ascq;
    return d;
}

}  // namespace

// ---- helpers shared by the command modules ----------------------------------------

bool medium_is_cd(const DriveState& st) {
    return st.disc && st.disc->layout().medium().cd;
}

bool test_writing(const DriveState& st) {
    return st.disc && st.page05.test_write() && st.disc->layout().medium().test_write &&
           st.disc->layout().recording() == Recording::Sequential;
}

Layout& recording_layout(DriveState& st) {
    if (test_writing(st)) {
        if (!st.simulation) st.simulation = st.disc->layout();
        return *st.simulation;
    }
    return st.disc->layout();
}

static std::vector<uint32_t> speeds(const std::vector<uint16_t>& xs, bool cd) {
    std::vector<uint32_t> v;
    for (uint16_t x : xs) v.push_back(cd ? cd_speed_kbs(x) : dvd_speed_kbs(x));
    std::sort(v.rbegin(), v.rend());
    return v;
}

bool is_reader(const DriveState& st) {
    return st.settings.kind == DriveKind::DvdRomReader;
}

std::vector<uint32_t> write_speeds(const DriveState& st) {
    if (is_reader(st) || !st.disc || st.disc->layout().recording() == Recording::Pressed) return {};
    bool cd = medium_is_cd(st);
    return speeds(cd ? st.settings.cd_write_speeds : st.settings.dvd_write_speeds, cd);
}

std::vector<uint32_t> read_speeds(const DriveState& st) {
    bool cd = !st.disc || medium_is_cd(st);
    return speeds(cd ? st.settings.cd_read_speeds : st.settings.dvd_read_speeds, cd);
}

void reset_speeds(DriveState& st) {
    auto r = read_speeds(st);
    auto w = write_speeds(st);
    st.read_speed = r.empty() ? 0 : r.front();
    st.write_speed = w.empty() ? 0 : w.front();
}

void reset_write_parameters(DriveState& st) {
    auto& p = st.page05.page;
    p.fill(0);
    p[0] = 0x05;
    p[1] = 0x32;
    p[2] = 0x01;  // TAO
    p[3] = 0x04;  // data track, uninterrupted
    p[4] = 0x08;  // mode 1, 2048 bytes
    p[15] = 150;  // audio pause length
}

bool commit_disc(DriveState& st) {
    return !st.disc || !st.disc->dirty() || st.disc->commit();
}

void load_medium(DriveState& st, std::unique_ptr<Disc> disc) {
    st.disc = std::move(disc);
    st.tray_open = false;
    st.medium_attention = true;
    st.media_event = MediaEvent::NewMedia;
    st.simulation.reset();
    st.player = {};
    st.block_length = kUserBlock;
    st.opc_tables.clear();
    st.sao.reset();
    st.raw.reset();
    // A DVD-R/-RW has no track-at-once: start from incremental as drives do on load.
    if (validate_write_parameters(st, st.page05) != sense::kNone && !medium_is_cd(st)) {
        st.page05.page[2] = uint8_t((st.page05.page[2] & 0xF0) | 0x00);
        // A DVD-R DL recorded in layer jump mode takes write type 4 only.
        if (validate_write_parameters(st, st.page05) != sense::kNone)
            st.page05.page[2] = uint8_t((st.page05.page[2] & 0xF0) | 0x04);
    }
    follow_write_type(st);
    reset_speeds(st);
}

void open_tray(DriveState& st) {
    if (st.disc) {
        commit_disc(st);
        st.tray_disc = std::move(st.disc);
        st.simulation.reset();
        st.sao.reset();
        st.raw.reset();
        st.player = {};
        st.media_event = MediaEvent::MediaRemoval;
        reset_speeds(st);
    }
    st.tray_open = true;
}

void close_tray(DriveState& st) {
    if (!st.tray_open) return;
    st.tray_open = false;
    if (st.tray_disc) load_medium(st, std::move(st.tray_disc));
}

// ---- Drive --------------------------------------------------------------------------

struct Drive::Impl {
    mutable Mutex mutex;
    DriveState st;

    // The medium is taken away (pulled out of the drive, or changed by the operator).
    void remove() {
        commit_disc(st);
        st.disc.reset();
        st.tray_disc.reset();
        st.simulation.reset();
        st.sao.reset();
        st.raw.reset();
        st.player = {};
        st.media_event = MediaEvent::MediaRemoval;
        reset_speeds(st);
    }

    void append_log(LogEntry e) {
        if (st.settings.log_capacity == 0) return;
        while (st.log.size() >= st.settings.log_capacity) st.log.pop_front();
        st.log.push_back(std::move(e));
    }

    // Returns the fault to apply to this command, if any.
    std::optional<Fault> due_fault(const uint8_t* cdb) {
        for (std::size_t i = 0; i < st.faults.size(); ++i) {
            ScheduledFault& f = st.faults[i];
            if (f.fault.opcode && *f.fault.opcode != cdb[0]) continue;
            if (f.fault.lba) {
                uint32_t lba = 0, count = 0;
                if (!block_range(cdb, lba, count)) continue;
                if (*f.fault.lba < lba || *f.fault.lba >= uint64_t(lba) + std::max(count, 1u))
                    continue;
            }
            ++f.seen;
            if (f.seen < f.fault.nth) continue;
            Fault fired = f.fault;
            if (!f.fault.repeat) st.faults.erase(st.faults.begin() + std::ptrdiff_t(i));
            return fired;
        }
        return std::nullopt;
    }

    CommandResult run(const uint8_t* cdb, std::size_t cdb_len, Direction dir, uint8_t* buf,
                      uint32_t len, uint32_t timeout_s);
    Sense dispatch(Command& c, bool& timed_out);
};

Sense Drive::Impl::dispatch(Command& c, bool& timed_out) {
    const uint8_t op = c.cdb[0];
    const CommandEntry* e = find_command(op);
    if (!e || (is_reader(st) && records(op)) || (op == 0x46 && !st.settings.get_configuration) ||
        (op == 0xAC && !st.settings.get_performance) || (op == 0x44 && !st.settings.read_header) ||
        (op == 0x54 && !st.settings.send_opc))
        return sense::kInvalidOpcode;
    if (c.cdb_len < cdb_length(op)) return sense::kInvalidField;

    if (auto f = due_fault(c.cdb)) {
        switch (f->action) {
            case Fault::Action::Sense:
                return f->sense;
            case Fault::Action::Timeout:
                timed_out = true;
                return sense::kNone;
            case Fault::Action::NotReady:
                st.not_ready_sense = f->sense;
                st.not_ready_left = std::max(f->commands, 1u);
                break;
            case Fault::Action::RemoveMedium:
                if (st.disc) {
                    remove();
                    st.tray_open = true;
                    st.prevent_removal = false;
                }
                break;
        }
    }
    if (st.not_ready_left > 0 && op != 0x12) {
        --st.not_ready_left;
        if (op == 0x03) {  // REQUEST SENSE reports the condition itself
            st.pending_sense = st.not_ready_sense;
            return e->handler(st, c);
        }
        return st.not_ready_sense;
    }
    if (!(e->flags & kNoAttention)) {
        if (st.power_on_attention) {
            st.power_on_attention = false;
            st.medium_attention = false;
            return sense::kPowerOnReset;
        }
        if (st.medium_attention) {
            st.medium_attention = false;
            return sense::kMediumChanged;
        }
    }
    if ((e->flags & kNeedsMedium) && !st.disc)
        return st.tray_open ? sense::kNoMediumTrayOpen : sense::kNoMediumTrayClosed;
    if (c.len > 0 && ((e->flags & kDataIn && c.dir != Direction::In) ||
                      (e->flags & kDataOut && c.dir != Direction::Out) ||
                      (!(e->flags & (kDataIn | kDataOut)) && c.dir != Direction::None)))
        return sense::kInvalidField;
    if (c.len == 0 && c.dir != Direction::None && c.buf == nullptr) c.dir = Direction::None;
    return e->handler(st, c);
}

CommandResult Drive::Impl::run(const uint8_t* cdb, std::size_t cdb_len, Direction dir, uint8_t* buf,
                               uint32_t len, uint32_t timeout_s) {
    st.command_clock_us += st.settings.audio_clock_step_us;
    CommandResult r;
    LogEntry log;
    log.direction = dir;
    log.length = len;
    if (!cdb || cdb_len == 0 || cdb_len > 16) {
        r.status = kStatusCheckCondition;
        r.sense_data = fixed_sense(sense::kInvalidField);
        r.residual = len;
        return r;
    }
    log.cdb.assign(cdb, cdb + cdb_len);
    Command c{cdb, cdb_len, dir, buf, len};
    bool timed_out = false;
    Sense s;
    if (cdb[0] != 0x03) st.pending_sense.reset();
    try {
        s = dispatch(c, timed_out);
    } catch (const std::exception&) {
        s = sense::kInternalFailure;
    }
    if (s != sense::kNone) {
        r.status = kStatusCheckCondition;
        r.sense_data = fixed_sense(s);
        c.transferred = c.dir == Direction::In ? 0 : c.transferred;
        st.pending_sense = s;
    }
    if (timed_out) c.transferred = 0;
    // Simulated recording speed: the transfer takes as long as the medium needs.
    if (st.settings.simulate_speed && c.media_bytes > 0 && !timed_out) {
        uint32_t kbs = c.media_write ? st.write_speed : st.read_speed;
        if (kbs > 0) {
            uint64_t us = c.media_bytes * 1000 / kbs;
            if (timeout_s > 0 && us > uint64_t(timeout_s) * 1000000) {
                sleep_microseconds(uint64_t(timeout_s) * 1000000);
                timed_out = true;
            } else {
                sleep_microseconds(us);
            }
        }
    }
    r.timed_out = timed_out;
    r.transferred = c.transferred;
    r.residual = len - std::min(len, c.transferred);
    log.transferred = r.transferred;
    log.status = r.status;
    log.sense = s;
    log.timed_out = timed_out;
    append_log(std::move(log));
    return r;
}

Drive::Drive(DriveSettings settings) : impl_(std::make_unique<Impl>()) {
    impl_->st.settings = std::move(settings);
    impl_->st.power_on_attention = impl_->st.settings.power_on_attention;
    impl_->st.page01 = {0x01, 0x0A, 0x00, 0x10};  // page 01: read retry count 16
    impl_->st.page01[8] = 0x10;                   // write retry count
    impl_->st.page30 = {0x30, 0x06};
    reset_write_parameters(impl_->st);
    reset_speeds(impl_->st);
}

Drive::Drive(const std::string& disc_path, DriveSettings settings) : Drive(std::move(settings)) {
    // Faults armed from outside (environment, side file) come with the disc.
    for (const Fault& f : faults_armed_for(disc_path)) impl_->st.faults.push_back({f, 0});
    load_medium(impl_->st, Disc::open(disc_path));
    impl_->st.medium_attention = false;  // present since power-on
    impl_->st.media_event = MediaEvent::None;
}

Drive::~Drive() {
    MutexLock lock(impl_->mutex);
    commit_disc(impl_->st);
}

CommandResult Drive::execute(const uint8_t* cdb, std::size_t cdb_len, Direction dir, uint8_t* buf,
                             uint32_t len, uint32_t timeout_s) {
    MutexLock lock(impl_->mutex);
    return impl_->run(cdb, cdb_len, dir, buf, len, timeout_s);
}

void Drive::load(const std::string& disc_path) {
    auto disc = Disc::open(disc_path);
    const std::vector<Fault> armed = faults_armed_for(disc_path);
    MutexLock lock(impl_->mutex);
    if (impl_->st.disc || impl_->st.tray_disc) impl_->remove();
    for (const Fault& f : armed) impl_->st.faults.push_back({f, 0});
    load_medium(impl_->st, std::move(disc));
}

bool Drive::eject() {
    MutexLock lock(impl_->mutex);
    DriveState& st = impl_->st;
    if (st.prevent_removal) {
        st.media_event = MediaEvent::EjectRequest;
        return false;
    }
    open_tray(st);
    return true;
}

void Drive::close_tray() {
    MutexLock lock(impl_->mutex);
    vdrive::close_tray(impl_->st);
}

bool Drive::tray_open() const {
    MutexLock lock(impl_->mutex);
    return impl_->st.tray_open;
}

bool Drive::has_medium() const {
    MutexLock lock(impl_->mutex);
    return impl_->st.disc != nullptr;
}

std::optional<std::string> Drive::medium_path() const {
    MutexLock lock(impl_->mutex);
    const DriveState& st = impl_->st;
    if (st.disc) return st.disc->path();
    if (st.tray_disc) return st.tray_disc->path();
    return std::nullopt;
}

void Drive::flush() {
    MutexLock lock(impl_->mutex);
    if (!commit_disc(impl_->st)) throw Error("cannot write the disc file");
}

std::vector<LogEntry> Drive::log() const {
    MutexLock lock(impl_->mutex);
    return {impl_->st.log.begin(), impl_->st.log.end()};
}

void Drive::clear_log() {
    MutexLock lock(impl_->mutex);
    impl_->st.log.clear();
}

void Drive::add_fault(const Fault& fault) {
    MutexLock lock(impl_->mutex);
    impl_->st.faults.push_back({fault, 0});
}

void Drive::clear_faults() {
    MutexLock lock(impl_->mutex);
    impl_->st.faults.clear();
    impl_->st.not_ready_left = 0;
}

const DriveSettings& Drive::settings() const {
    return impl_->st.settings;
}

// ---- Fault helpers ------------------------------------------------------------------

Fault Fault::sense_at(uint8_t op, uint32_t n, Sense s) {
    Fault f;
    f.opcode = op;
    f.nth = n;
    f.sense = s;
    return f;
}

Fault Fault::sense_at_lba(uint32_t at, Sense s) {
    Fault f;
    f.lba = at;
    f.sense = s;
    return f;
}

Fault Fault::timeout_at(uint8_t op, uint32_t n) {
    Fault f;
    f.action = Action::Timeout;
    f.opcode = op;
    f.nth = n;
    return f;
}

Fault Fault::not_ready(uint8_t op, uint32_t n, uint32_t count, Sense s) {
    Fault f;
    f.action = Action::NotReady;
    f.opcode = op;
    f.nth = n;
    f.commands = count;
    f.sense = s;
    return f;
}

Fault Fault::remove_medium_at(uint8_t op, uint32_t n) {
    Fault f;
    f.action = Action::RemoveMedium;
    f.opcode = op;
    f.nth = n;
    return f;
}

}  // namespace vdrive
