#include "raw_sector.h"

#include <array>
#include <cstring>

#include "bytes.h"
#include "cd_sector.h"
#include "checksums.h"

namespace vdrive {
namespace {

constexpr std::size_t kScrambled = 2352 - 12;

std::array<uint8_t, kScrambled> scrambler_table() {
    std::array<uint8_t, kScrambled> t{};
    uint16_t reg = 1;
    for (auto& byte : t) {
        uint8_t b = 0;
        for (int bit = 0; bit < 8; ++bit) {
            b |= uint8_t((reg & 1) << bit);
            const uint16_t feedback = (reg ^ (reg >> 1)) & 1;
            reg = uint16_t(reg >> 1 | feedback << 14);
        }
        byte = b;
    }
    return t;
}

int from_bcd(uint8_t v) {
    if ((v >> 4) > 9 || (v & 0x0F) > 9) return -1;
    return (v >> 4) * 10 + (v & 0x0F);
}

uint32_t stored_edc(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool parity_matches(const uint8_t* s, bool form1) {
    uint8_t copy[kRawSector];
    std::memcpy(copy, s, kRawSector);
    if (form1) std::memset(copy + 12, 0, 4);
    add_sector_ecc(copy);
    return std::memcmp(copy + 0x81C, s + 0x81C, kRawSector - 0x81C) == 0;
}

RawCheck failed(RawCheck r, const char* what) {
    r.ok = false;
    r.failure = what;
    return r;
}

}  // namespace

void scramble_sector(uint8_t sector[2352]) {
    static const auto kTable = scrambler_table();
    for (std::size_t i = 0; i < kScrambled; ++i) sector[12 + i] ^= kTable[i];
}

void q_from_subchannel(const uint8_t* sub, uint8_t data_block_type, uint8_t q[12]) {
    if (data_block_type == 1) {
        std::memcpy(q, sub, 12);
        return;
    }
    std::memset(q, 0, 12);
    for (int i = 0; i < 96; ++i)
        if (sub[i] & 0x40) q[i / 8] |= uint8_t(0x80 >> (i % 8));
}

QFrame decode_q(const uint8_t q[12]) {
    QFrame f;
    const uint16_t crc = q_crc(q, 10);
    f.crc_ok = q[10] == uint8_t(crc >> 8) && q[11] == uint8_t(crc);
    f.control = q[0] >> 4;
    f.adr = q[0] & 0x0F;
    if (f.adr == 2) {
        for (int i = 0; i < 13; ++i) {
            const int bit = 8 + 4 * i;
            const uint8_t nibble = uint8_t(q[bit / 8] >> (bit % 8 == 0 ? 4 : 0) & 0x0F);
            f.catalog += char('0' + (nibble > 9 ? 0 : nibble));
        }
        return f;
    }
    if (f.adr == 3) {
        auto bits = [q](int at, int n) {
            uint32_t v = 0;
            for (int i = 0; i < n; ++i) v = v << 1 | ((q[(at + i) / 8] >> (7 - (at + i) % 8)) & 1);
            return v;
        };
        for (int i = 0; i < 5; ++i) {
            const uint32_t code = bits(8 + 6 * i, 6);
            f.isrc += code <= 9 ? char('0' + code) : char('A' + (code - 0x11));
        }
        for (int i = 0; i < 7; ++i) f.isrc += char('0' + bits(40 + 4 * i, 4));
        return f;
    }
    if (f.adr != 1 && f.adr != 5) return f;  // 5: lead-in pointers B0 and C0 (Orange Book)
    f.track = q[1] == 0xAA ? 0xAA : uint8_t(from_bcd(q[1]) < 0 ? 0xFF : from_bcd(q[1]));
    f.index = q[2] >= 0xA0 ? q[2] : uint8_t(from_bcd(q[2]) < 0 ? 0xFF : from_bcd(q[2]));
    const int m = from_bcd(q[7]), s = from_bcd(q[8]), fr = from_bcd(q[9]);
    f.absolute =
        m < 0 || s < 0 || fr < 0 ? INT32_MIN : msf_to_lba(uint8_t(m), uint8_t(s), uint8_t(fr));
    f.pmin = uint8_t(std::max(m, 0));
    f.psec = uint8_t(std::max(s, 0));
    f.pframe = uint8_t(std::max(fr, 0));
    return f;
}

RawCheck check_raw_block(int32_t lba, const uint8_t* main, const QFrame& q, bool scrambled) {
    RawCheck r;
    const bool data = q.control & 0x04;
    if (!q.crc_ok)
        r = failed(r, "Q CRC");
    else if (q.adr == 1 && q.track != 0 && q.absolute != lba)
        r = failed(r, "Q address");
    if (!data) {  // CD-DA: no sector structure, the samples are stored as sent
        r.kind = SectorKind::Audio;
        std::memcpy(r.body, main, kCdBody);
        return r;
    }
    uint8_t s[kRawSector];
    std::memcpy(s, main, kRawSector);
    if (scrambled) scramble_sector(s);
    static constexpr uint8_t kSync[12] = {0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    const uint8_t mode = s[15];
    r.kind = mode == 2 ? SectorKind::Mode2Formless : SectorKind::Data;  // mode 0: zero data
    std::memcpy(r.body, s + 16, kCdBody - 16);
    if (mode == 1) std::memcpy(r.body, s + 16, kUserBlock);
    if (!r.ok) return r;
    if (std::memcmp(s, kSync, 12) != 0) return failed(r, "sync pattern");
    const Msf msf = lba_to_msf(lba);
    if (s[12] != to_bcd(msf.m) || s[13] != to_bcd(msf.s) || s[14] != to_bcd(msf.f))
        return failed(r, "header address");
    switch (mode) {
        case 0:
            for (std::size_t i = 16; i < kRawSector; ++i)
                if (s[i] != 0) return failed(r, "mode 0 data");
            return r;
        case 1:
            if (cd_edc(s, 2064) != stored_edc(s + 2064)) return failed(r, "EDC");
            for (std::size_t i = 2068; i < 2076; ++i)
                if (s[i] != 0) return failed(r, "zero bytes");
            if (!parity_matches(s, false)) return failed(r, "P/Q parity");
            return r;
        case 2:
            break;
        default:
            return failed(r, "header mode");
    }
    // Mode 2: XA when both sub-header copies agree; the submode's form bit picks the form.
    if (std::memcmp(s + 16, s + 20, 4) != 0) return r;  // formless
    if (s[18] & 0x20) {
        r.kind = SectorKind::Mode2Form2;
        const uint32_t edc = stored_edc(s + 2348);
        if (edc != 0 && edc != cd_edc(s + 16, 2332)) return failed(r, "form 2 EDC");
        return r;
    }
    r.kind = SectorKind::Mode2Form1;
    if (cd_edc(s + 16, 2056) != stored_edc(s + 2072)) return failed(r, "EDC");
    if (!parity_matches(s, true)) return failed(r, "P/Q parity");
    return r;
}

}  // namespace vdrive
