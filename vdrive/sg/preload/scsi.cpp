/*
 * Sends the library's own SCSI commands and reduces their outcome to an errno or a bool. Every
 * command goes through scsi, which hands it to execute. The callers loop because a unit attention
 * (sense key 6) reports an event and leaves the command undone; they give up after four tries. A
 * non-zero return from scsi means there is no drive status to look at, while a refusal by the
 * drive is read from ScsiResult.
 */
#include "scsi.h"

#include <cerrno>
#include <cstring>

namespace vdrive_sg {

int scsi(const Device& d, std::initializer_list<uint8_t> cdb, Dir dir, void* buf, uint32_t len,
         ScsiResult& r, uint32_t timeout_ms) {
    // cdb may hold at most 16 bytes. Its real length n is passed on, not the padded size.
    uint8_t block[16] = {};
    unsigned n = 0;
    for (uint8_t b : cdb) block[n++] = b;
    r = ScsiResult{};
    return execute(d.drive, block, n, dir, buf, len, timeout_ms, r);
}

int sr_command(const Device& d, std::initializer_list<uint8_t> cdb, Dir dir, void* buf,
               uint32_t len, ScsiResult& r) {
    for (int i = 0; i < 4; ++i) {
        if (scsi(d, cdb, dir, buf, len, r) != 0) return EIO;
        if (r.good()) return 0;
        if (r.key() != 0x06) break;
    }
    if (r.timed_out) return EIO;
    // Any not-ready sense counts as no medium here, whereas rw_blocks also wants additional sense
    // code 0x3A.
    if (r.key() == 0x02) return ENOMEDIUM;
    if (r.key() == 0x05 && r.asc() == 0x20 && r.ascq() == 0x00) return EOPNOTSUPP;
    return EIO;
}

int test_unit_ready(const Device& d, ScsiResult& r) {
    for (int i = 0; i < 4; ++i) {
        if (int err = scsi(d, {0x00, 0, 0, 0, 0, 0}, Dir::None, nullptr, 0, r)) return err;
        // 0 only means the drive answered; the caller must look at r to learn whether the unit is
        // ready.
        if (r.good() || r.key() != 0x06) return 0;
    }
    return 0;
}

bool read_capacity(const Device& d, uint64_t& blocks, uint32_t& block_len) {
    uint8_t data[8] = {};
    ScsiResult r;
    for (int i = 0; i < 4; ++i) {
        if (scsi(d, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Dir::In, data, 8, r) != 0) return false;
        if (r.good() || r.key() != 0x06) break;
    }
    if (!r.good()) return false;
    uint32_t last =
        uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
    block_len =
        uint32_t(data[4]) << 24 | uint32_t(data[5]) << 16 | uint32_t(data[6]) << 8 | data[7];
    // The drive reports the last block's address, so the count is one more. Widening first keeps
    // 0xFFFFFFFF from wrapping to 0.
    blocks = uint64_t(last) + 1;
    if (block_len == 0) block_len = 2048;
    return true;
}

namespace {

int rw_blocks(const Device& d, uint8_t opcode, uint32_t lba, uint32_t count, void* buf, Dir dir) {
    ScsiResult r;
    for (int i = 0; i < 4; ++i) {
        // The command has 16 bits for count, so it must not exceed 65535; buf must hold count *
        // 2048 bytes.
        int err = scsi(d,
                       {opcode, 0, uint8_t(lba >> 24), uint8_t(lba >> 16), uint8_t(lba >> 8),
                        uint8_t(lba), 0, uint8_t(count >> 8), uint8_t(count), 0},
                       dir, buf, count * 2048, r);
        if (err) return err;
        if (r.good()) return 0;
        if (r.key() != 0x06) break;
    }
    if (r.key() == 0x02 && r.asc() == 0x3A) return ENOMEDIUM;
    return EIO;
}

}  // namespace

int read_blocks(const Device& d, uint32_t lba, uint32_t count, void* buf) {
    return rw_blocks(d, 0x28, lba, count, buf, Dir::In);
}

int write_blocks(const Device& d, uint32_t lba, uint32_t count, const void* buf) {
    return rw_blocks(d, 0x2A, lba, count, const_cast<void*>(buf), Dir::Out);
}

}  // namespace vdrive_sg
