// Recording: MMC-5 6.44/6.45 WRITE(10)/(12), 6.41 SYNCHRONIZE CACHE, 6.31 RESERVE TRACK,
// 6.3 CLOSE TRACK SESSION, 6.36 SEND OPC INFORMATION.
#include <vector>

#include "command.h"

namespace vdrive {
namespace {

// Bytes per block for the CD-ROM data block types of page 05 (MMC-5 7.5.4.11).
uint32_t cd_block_size(uint8_t dbt) {
    switch (dbt) {
        case 8:
        case 10:
            return 2048;
        case 9:
            return 2336;
        case 11:
            // 2056 is an 8-byte sub-header plus 2048 data bytes; 2332 below is the same sub-header
            // plus 2324.
            return 2056;
        case 12:
            return 2324;
        case 13:
            return 2332;
        default:
            return 0;
    }
}

// Turns host blocks of data block type `dbt` into stored CD bodies and kinds.
void cd_bodies(const WriteParameters& p, const uint8_t* in, uint32_t count, uint8_t* bodies,
               uint8_t* kinds) {
    const uint8_t dbt = p.data_block_type();
    const uint32_t bs = cd_block_size(dbt);
    // The caller reuses this buffer for each batch, and most block types fill only part of a body.
    // Clearing it keeps bytes of an earlier batch out of the unfilled tails.
    std::memset(bodies, 0, std::size_t(count) * kCdBody);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* src = in + std::size_t(i) * bs;
        uint8_t* b = bodies + std::size_t(i) * kCdBody;
        switch (dbt) {
            case 8:
                std::memcpy(b, src, 2048);
                kinds[i] = uint8_t(SectorKind::Data);
                break;
            case 9:
                std::memcpy(b, src, 2336);
                kinds[i] = uint8_t(SectorKind::Mode2Formless);
                break;
            case 10:
            case 12:
                // The host sends no sub-header for these types, so the four bytes from page 05 are
                // stored twice, as CD-ROM XA repeats them, and the user data starts at offset 8.
                std::memcpy(b, p.subheader(), 4);
                std::memcpy(b + 4, p.subheader(), 4);
                std::memcpy(b + 8, src, dbt == 10 ? 2048 : 2324);
                kinds[i] = uint8_t(dbt == 10 ? SectorKind::Mode2Form1 : SectorKind::Mode2Form2);
                break;
            case 11:
                std::memcpy(b, src, 2056);
                kinds[i] = uint8_t(SectorKind::Mode2Form1);
                break;
            case 13: {
                // Sub-header then 2324 bytes; its submode's form bit chooses the form.
                bool form2 = src[2] & 0x20;
                // Host blocks stay 2332 bytes apart in either form. With the form bit clear only
                // 2056 bytes are kept and the last 276 are dropped.
                std::memcpy(b, src, form2 ? 2332 : 2056);
                kinds[i] = uint8_t(form2 ? SectorKind::Mode2Form2 : SectorKind::Mode2Form1);
                break;
            }
        }
    }
}

// CDs are excluded because write type 2 on a sequential CD takes the session at once path in
// write_blocks.
bool disc_at_once(const DriveState& st) {
    return !medium_is_cd(st) && st.page05.write_type() == 2 &&
           st.disc->layout().recording() == Recording::Sequential;
}

}  // namespace

Sense write_blocks(DriveState& st, Command& c) {
    const uint32_t lba = get32(c.cdb + 2);
    // WRITE(10) has a 16-bit count at byte 7; WRITE(12) has a 32-bit count at byte 6.
    const uint32_t count = c.cdb[0] == 0x2A ? get16(c.cdb + 7) : get32(c.cdb + 6);
    Disc& disc = *st.disc;
    const bool cd = disc.layout().medium().cd;
    const bool sequential = disc.layout().recording() == Recording::Sequential;
    if (sequential && validate_write_parameters(st, st.page05) != sense::kNone)
        return sense::kCommandSequenceError;
    // These two modes leave before any data is received here. Their address is signed because
    // blocks before LBA 0 are negative: 0xFFFFFF6A becomes -150.
    if (cd && sequential && st.page05.write_type() == 2)
        return write_session_at_once(st, c, int32_t(lba), count);
    if (cd && sequential && st.page05.write_type() == 3)
        return write_raw(st, c, int32_t(lba), count);
    const uint32_t bs = cd ? cd_block_size(st.page05.data_block_type()) : kUserBlock;
    const uint8_t cd_mode = cd ? (st.page05.data_block_type() == 8 ? 1 : 2) : 0;
    const bool dao = disc_at_once(st);
    if (count == 0) return sense::kNone;
    // Computed in 64 bits because 2097152 blocks of 2048 bytes would wrap to 0 in 32 bits and pass
    // the check below.
    const uint64_t bytes = uint64_t(count) * bs;
    if (bytes > 0xFFFFFFFFull) return sense::kInvalidField;
    const uint8_t* data = c.receive(uint32_t(bytes));
    if (!data) return sense::kInvalidField;

    Layout& rec = recording_layout(st);
    Sense s = rec.check_write(lba, count, cd_mode, dao);
    if (s != sense::kNone) {
        // receive() has already counted the data as transferred, so a refused write must take that
        // back.
        c.transferred = 0;
        return s;
    }
    c.media_bytes = uint64_t(count) * kUserBlock;
    c.media_write = true;
    // The simulated layout still advances, so the next test write is checked against the blocks
    // before it.
    if (test_writing(st)) return rec.write(lba, count, cd_mode, dao);  // nothing is recorded

    bool stored;
    if (cd) {
        // Batches bound the memory for converted bodies, whatever the count: 150 blocks go out as
        // 64, 64 and 22. The loop ends at the first batch that fails.
        constexpr uint32_t kBatch = 64;
        std::vector<uint8_t> bodies(std::size_t(std::min(count, kBatch)) * kCdBody);
        std::vector<uint8_t> kinds(std::min(count, kBatch));
        stored = true;
        for (uint32_t done = 0; done < count && stored;) {
            uint32_t n = std::min(kBatch, count - done);
            cd_bodies(st.page05, data + std::size_t(done) * bs, n, bodies.data(), kinds.data());
            stored = disc.write(lba + done, n, bodies.data(), kinds.data());
            done += n;
        }
    } else {
        // Host blocks are already 2048 bytes here, so they go to the disc unconverted in one call.
        std::vector<uint8_t> kinds(count, uint8_t(SectorKind::Data));
        stored = disc.write(lba, count, data, kinds.data());
    }
    // The layout is updated only after the data is stored, so a failed write is not entered there
    // as recorded.
    if (!stored) return sense::kWriteError;
    return disc.layout().write(lba, count, cd_mode, dao);
}

Sense synchronize_cache(DriveState& st, Command& c) {
    if ((c.cdb[1] & 0x02) && !st.settings.sync_cache_immed) return sense::kInvalidField;
    // The session is finished before the commit so that its closing is part of what gets saved; an
    // error here skips the commit.
    Sense s = finish_session_recording(st);
    if (s != sense::kNone) return s;
    if (test_writing(st)) return sense::kNone;
    // The disc is marked dirty before commit_disc runs, and only if finishing changed something.
    if (disc_at_once(st) && st.disc->layout().finish_disc_at_once()) st.disc->mark_dirty();
    return commit_disc(st) ? sense::kNone : sense::kWriteError;
}

Sense reserve_track(DriveState& st, Command& c) {
    if (c.cdb[1] & 0x01) return sense::kInvalidField;  // address reservation (ARSV)
    // In a test write the reservation goes into the simulated layout, so the real disc is not
    // marked dirty.
    Sense s = recording_layout(st).reserve(get32(c.cdb + 5), disc_at_once(st));
    if (s == sense::kNone && !test_writing(st)) st.disc->mark_dirty();
    return s;
}

Sense close_track_session(DriveState& st, Command& c) {
    const uint8_t function = c.cdb[2] & 0x07;
    const uint32_t number = get16(c.cdb + 4);
    if (test_writing(st)) {
        // A simulated recording leaves the disc as it was.
        if (function != 1 && function != 2) return sense::kInvalidField;
        // Closing the session ends the simulation; closing a track is accepted and changes
        // nothing.
        if (function == 2) st.simulation.reset();
        return sense::kNone;
    }
    Layout& l = st.disc->layout();
    Sense s;
    if (function == 1) {
        s = l.close_track(number);
    } else if (l.recording() == Recording::Overwrite || function == 2 || function == 5 ||
               function == 6) {
        // On overwritable media every function except 1 arrives here, while other media accept
        // only 2, 5 and 6. The track number plays no part.
        s = l.close_session(function, st.page05.multisession() == 3, st.page05.session_format());
    } else {
        return sense::kInvalidField;
    }
    if (s != sense::kNone) return s;
    st.disc->mark_dirty();
    return commit_disc(st) ? sense::kNone : sense::kWriteError;
}

// MMC-5 6.36 SEND OPC INFORMATION: DoOpc 1 calibrates the laser power for the current write
// speed; DoOpc 0 takes OPC table entries (8 bytes: speed, OPC value) from the host.
Sense send_opc_information(DriveState& st, Command& c) {
    const bool do_opc = c.cdb[1] & 0x01;
    const uint16_t n = get16(c.cdb + 7);
    if (st.disc->layout().recording() == Recording::Pressed) return sense::kIncompatibleFormat;
    const uint8_t* p = c.receive(n);
    // With no parameter list receive() returns the buffer pointer as it is, possibly null, so null
    // is an error only when bytes were announced.
    if (n > 0 && !p) return sense::kInvalidField;
    std::vector<std::array<uint8_t, 8>> tables;
    if (do_opc) {
        // A power setting found by the test area calibration (values are vendor-specific).
        std::array<uint8_t, 8> e{};
        put16(e.data(), st.write_speed);
        e[2] = 0x52;
        e[3] = 0x0A;
        tables.push_back(e);
    } else {
        if (n % 8 != 0) return sense::kParameterLengthError;
        // The largest list accepted is 255 entries, or 2040 bytes.
        if (n / 8 > 0xFF) return sense::kInvalidFieldInParameters;  // one byte counts them
        for (uint32_t i = 0; i < n; i += 8) {
            std::array<uint8_t, 8> e{};
            std::copy(p + i, p + i + 8, e.begin());
            tables.push_back(e);
        }
    }
    // Replaces the whole table, and only after every check has passed, so a refused list keeps the
    // old entries. DoOpc 0 with an empty list clears it.
    st.opc_tables = std::move(tables);
    return sense::kNone;
}

}  // namespace vdrive
