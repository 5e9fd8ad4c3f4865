#include "cd_sector.h"

#include <array>
#include <cstdlib>
#include <cstring>

#include "bytes.h"
#include "checksums.h"

namespace vdrive {
namespace {

struct GfTables {
    std::array<uint8_t, 256> f{};  // multiply by alpha in GF(2^8), x^8 + x^4 + x^3 + x^2 + 1
    std::array<uint8_t, 256> b{};  // inverse of (x -> x ^ f[x])
    constexpr GfTables() {
        for (int i = 0; i < 256; ++i) {
            int j = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
            f[i] = uint8_t(j);
            b[i ^ j] = uint8_t(i);
        }
    }
};
constexpr GfTables kGf;

// ECMA-130 annex A: Reed-Solomon product code over the sector from its header on.
void rspc(const uint8_t* src, uint32_t major_count, uint32_t minor_count, uint32_t major_mult,
          uint32_t minor_inc, uint8_t* dest) {
    const uint32_t size = major_count * minor_count;
    for (uint32_t major = 0; major < major_count; ++major) {
        uint32_t index = (major >> 1) * major_mult + (major & 1);
        uint8_t a = 0, b = 0;
        for (uint32_t minor = 0; minor < minor_count; ++minor) {
            uint8_t t = src[index];
            index += minor_inc;
            if (index >= size) index -= size;
            a ^= t;
            b ^= t;
            a = kGf.f[a];
        }
        a = kGf.b[kGf.f[a] ^ b];
        dest[major] = a;
        dest[major + major_count] = a ^ b;
    }
}

void add_ecc(uint8_t* s) {
    rspc(s + 12, 86, 24, 2, 86, s + 0x81C);   // P parity
    rspc(s + 12, 52, 43, 86, 88, s + 0x8C8);  // Q parity
}

void put_edc(uint8_t* at, uint32_t edc) {
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(edc >> (8 * i));
}

}  // namespace

void encode_sector(int32_t lba, SectorKind kind, const uint8_t* body, uint8_t out[kRawSector]) {
    if (kind == SectorKind::Audio) {  // CD-DA: 2352 bytes of samples, no sector structure
        std::memcpy(out, body, kRawSector);
        return;
    }
    std::memset(out, 0, kRawSector);
    out[0] = 0;
    std::memset(out + 1, 0xFF, 10);
    Msf msf = lba_to_msf(lba);
    out[12] = to_bcd(msf.m);
    out[13] = to_bcd(msf.s);
    out[14] = to_bcd(msf.f);
    switch (kind) {
        case SectorKind::None:
        case SectorKind::Data:
            out[15] = 1;
            std::memcpy(out + 16, body, 2048);
            put_edc(out + 2064, cd_edc(out, 2064));
            add_ecc(out);
            break;
        case SectorKind::Mode2Formless:
            out[15] = 2;
            std::memcpy(out + 16, body, 2336);
            break;
        case SectorKind::Mode2Form1: {
            out[15] = 2;
            std::memcpy(out + 16, body, 8 + 2048);
            put_edc(out + 2072, cd_edc(out + 16, 2056));
            // The header takes no part in form 1 parity (so it can be relocated).
            uint8_t header[4];
            std::memcpy(header, out + 12, 4);
            std::memset(out + 12, 0, 4);
            add_ecc(out);
            std::memcpy(out + 12, header, 4);
            break;
        }
        case SectorKind::Mode2Form2:
            out[15] = 2;
            std::memcpy(out + 16, body, 8 + 2324);
            put_edc(out + 2348, cd_edc(out + 16, 2332));
            break;
        case SectorKind::Audio:
            break;  // handled above
    }
}

void add_sector_ecc(uint8_t sector[kRawSector]) {
    add_ecc(sector);
}

SectorFields sector_fields(SectorKind kind) {
    switch (kind) {
        case SectorKind::Mode2Formless:
            return {16, 0, 16, 2336, 2352, 0};
        case SectorKind::Mode2Form1:
            return {16, 8, 24, 2048, 2072, 280};
        case SectorKind::Mode2Form2:
            return {16, 8, 24, 2324, 2348, 4};
        case SectorKind::Audio:
            return {0, 0, 0, 2352, 0, 0};
        default:
            return {16, 0, 16, 2048, 2064, 288};
    }
}

void encode_q(const QPosition& pos, uint8_t q[12]) {
    q[0] = uint8_t(pos.control << 4 | 1);
    q[1] = pos.track == 0xAA ? 0xAA : to_bcd(pos.track);
    q[2] = to_bcd(pos.index);
    uint32_t rel = uint32_t(std::abs(pos.relative));
    q[3] = to_bcd(uint8_t(rel / 4500));
    q[4] = to_bcd(uint8_t(rel / 75 % 60));
    q[5] = to_bcd(uint8_t(rel % 75));
    q[6] = 0;
    Msf a = lba_to_msf(pos.absolute_lba);
    q[7] = to_bcd(a.m);
    q[8] = to_bcd(a.s);
    q[9] = to_bcd(a.f);
    uint16_t crc = q_crc(q, 10);
    q[10] = uint8_t(crc >> 8);
    q[11] = uint8_t(crc);
}

void encode_raw_pw(const uint8_t q[12], bool p_flag, uint8_t out[96]) {
    for (int i = 0; i < 96; ++i) {
        uint8_t qbit = (q[i / 8] >> (7 - i % 8)) & 1;
        out[i] = uint8_t((p_flag ? 0x80 : 0) | qbit << 6);
    }
}

}  // namespace vdrive
