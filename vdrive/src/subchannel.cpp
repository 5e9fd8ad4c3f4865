#include "subchannel.h"

#include "bytes.h"
#include "cd_sector.h"
#include "checksums.h"

namespace vdrive {
namespace {

void put_crc(uint8_t q[12]) {
    uint16_t crc = q_crc(q, 10);
    q[10] = uint8_t(crc >> 8);
    q[11] = uint8_t(crc);
}

// Packs `bits` bits of `value` into q from bit position `at` (MSB first).
void put_bits(uint8_t q[12], int& at, uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i, ++at)
        if (value >> i & 1) q[at / 8] |= uint8_t(0x80 >> (at % 8));
}

}  // namespace

int isrc_code(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return 0x11 + (c - 'A');
    return -1;
}

QPoint q_point(const Layout& l, uint32_t lba) {
    QPoint p;
    p.track = l.track_at(lba);
    if (!p.track) return p;
    p.index = Layout::index_at(*p.track, lba);
    p.relative =
        lba >= p.track->start ? int32_t(lba - p.track->start) : -int32_t(p.track->start - lba - 1);
    return p;
}

bool p_flag_at(const Layout& l, uint32_t lba) {
    const Track* t = l.track_at(lba);
    return t && lba < t->start;
}

void q_at(const Layout& l, uint32_t lba, uint8_t q[12]) {
    const QPoint p = q_point(l, lba);
    const uint8_t control = p.track ? p.track->control : 4;
    const uint32_t frame = (lba + 150) % 100;
    const uint8_t aframe = to_bcd(lba_to_msf(int32_t(lba)).f);
    if (frame == kCatalogFramePhase && !l.catalog().empty()) {
        // Mode 2: 13 BCD digits, 12 zero bits, the absolute frame.
        for (int i = 0; i < 12; ++i) q[i] = 0;
        q[0] = uint8_t(control << 4 | 2);
        int at = 8;
        for (char c : l.catalog()) put_bits(q, at, uint32_t(c - '0'), 4);
        q[9] = aframe;
        put_crc(q);
        return;
    }
    if (frame == kIsrcFramePhase && p.track && p.track->isrc.size() == 12 && p.index > 0) {
        // Mode 3: five 6-bit characters, 2 zero bits, seven BCD digits, 4 zero bits, frame.
        for (int i = 0; i < 12; ++i) q[i] = 0;
        q[0] = uint8_t(control << 4 | 3);
        int at = 8;
        const std::string& s = p.track->isrc;
        for (int i = 0; i < 5; ++i) put_bits(q, at, uint32_t(std::max(isrc_code(s[i]), 0)), 6);
        at += 2;
        for (int i = 5; i < 12; ++i) put_bits(q, at, uint32_t(s[i] - '0') & 0x0F, 4);
        q[9] = aframe;
        put_crc(q);
        return;
    }
    QPosition pos;
    pos.control = control;
    pos.track = uint8_t(p.track ? p.track->number : 1);
    pos.index = p.index;
    pos.relative = p.relative;
    pos.absolute_lba = int32_t(lba);
    encode_q(pos, q);
}

}  // namespace vdrive
