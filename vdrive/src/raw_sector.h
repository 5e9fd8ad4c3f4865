// The drive's check of a raw-written CD block (write type 3): the 2352 bytes the host sent,
// descrambled when they are a data sector (ECMA-130 annex B), and the Q sub-channel that came
// with them.
#pragma once

#include <cstdint>
#include <string>

#include "disc.h"

namespace vdrive {

// ECMA-130 annex B: XORs bytes 12..2351 with the scrambler sequence (x^15 + x + 1, preset 1).
// Scrambling and descrambling are the same operation.
void scramble_sector(uint8_t sector[2352]);

// Q from the sub-channel appended to a raw block: data block type 1 (16 bytes, formatted Q
// first) or 2/3 (96 bytes, Q in bit 6 of each byte).
void q_from_subchannel(const uint8_t* sub, uint8_t data_block_type, uint8_t q[12]);

// What a block's Q says (ECMA-130 22.3).
struct QFrame {
    bool crc_ok = false;
    uint8_t control = 0;
    uint8_t adr = 0;
    uint8_t track = 0;     // binary; 0 in the lead-in, 0xAA in the lead-out
    uint8_t index = 0;     // lead-in: the point (binary or A0h...)
    int32_t absolute = 0;  // mode 1 outside the lead-in: the LBA of the absolute time
    uint8_t pmin = 0, psec = 0, pframe = 0;  // lead-in mode 1: the point's time (binary)
    std::string catalog;                     // mode 2: 13 digits
    std::string isrc;                        // mode 3: 12 characters
};
QFrame decode_q(const uint8_t q[12]);

// Result of checking one raw block at `lba`.
struct RawCheck {
    bool ok = true;
    const char* failure = "";  // what failed first, for the log and tests
    SectorKind kind = SectorKind::Audio;
    uint8_t body[kCdBody] = {};  // what the disc stores (see SectorKind)
};

// Checks the block at `lba` whose main data is `main` (2352 bytes as sent) and whose Q is
// `q`: the Q CRC and, in the program area and lead-out, its absolute address; for data
// sectors (Q control bit 2) the sync pattern, the header address and mode after
// descrambling, the mode 1 EDC, zero bytes and P/Q parity, the form 1 EDC and parity, the
// form 2 EDC (zero: not given). `scrambled` is false where the host sends plain sectors.
RawCheck check_raw_block(int32_t lba, const uint8_t* main, const QFrame& q, bool scrambled);

}  // namespace vdrive
