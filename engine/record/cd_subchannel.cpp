/*
 * Builds the 12-byte Q frames for positions, table-of-contents points, catalogue numbers and
 * ISRCs, and packs them into the forms used by raw writing. Each builder starts from a zeroed
 * frame, fills bytes 0 to 9 and calls SetQCrc last, because the checksum covers those ten bytes
 * and a later change would make it stale. Absolute times come from MsfOfAddress, so they agree
 * with the headers of the data sectors. UnpackPwQ reverses PackPw without testing the checksum,
 * which QCrcValid does separately.
 */
#include "record/cd_subchannel.h"

#include <cstring>

#include "record/cd_sector.h"

namespace rv {

namespace {

uint8_t TrackCode(int track) {
    return track >= 100 ? static_cast<uint8_t>(track) : ToBcd(track);
}

// Needs a non-negative count, and minutes wrap at 100. For example, 4651 frames give 1, 62 % 60 =
// 2 and 1, stored as 01:02:01.
void PutTime(uint8_t* at, int32_t frames) {
    at[0] = ToBcd(frames / 4500 % 100);
    at[1] = ToBcd(frames / 75 % 60);
    at[2] = ToBcd(frames % 75);
}

// Red Book: the 6-bit code of an ISRC character, '0'-'9' = 0-9, 'A'-'Z' = 17-42.
int IsrcCode(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 17;
    return -1;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Packs `count` values of `bits` bits each, most significant first, from bit `at` of
// the 72-bit area of bytes 1-9.
class BitWriter {
  public:
    // The area must be zeroed beforehand, since put only sets bits; at_ carries on between calls,
    // so a value may straddle two bytes.
    explicit BitWriter(uint8_t* area) : area_(area) {}
    void put(unsigned value, int bits) {
        for (int i = bits - 1; i >= 0; --i, ++at_) {
            if ((value >> i) & 1u) area_[at_ / 8] |= static_cast<uint8_t>(0x80u >> (at_ % 8));
        }
    }

  private:
    uint8_t* area_;
    int at_ = 0;
};

}  // namespace

uint16_t QCrc(const uint8_t* data, size_t length) {
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        // Each byte enters at the top of the register, so its most significant bit is divided out
        // first.
        crc ^= static_cast<uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<uint16_t>(crc << 1);
        }
    }
    return crc;
}

void SetQCrc(QFrame& q) {
    const uint16_t crc = static_cast<uint16_t>(~QCrc(q.data(), 10));
    q[10] = static_cast<uint8_t>(crc >> 8);
    q[11] = static_cast<uint8_t>(crc);
}

bool QCrcValid(const QFrame& q) {
    const uint16_t crc = static_cast<uint16_t>(~QCrc(q.data(), 10));
    return q[10] == static_cast<uint8_t>(crc >> 8) && q[11] == static_cast<uint8_t>(crc);
}

QFrame QPosition(uint8_t control, int track, int index, int32_t relative_frames, int32_t address) {
    QFrame q{};
    q[0] = static_cast<uint8_t>(control << 4 | 1);
    q[1] = TrackCode(track);
    q[2] = ToBcd(index);
    // Only the magnitude is stored: -150 and 150 both give 00:02:00, and the index has to tell a
    // pre-gap from the track. Byte 6 stays zero.
    PutTime(&q[3], relative_frames < 0 ? -relative_frames : relative_frames);
    const Msf abs = MsfOfAddress(address);
    q[7] = ToBcd(abs.minute);
    q[8] = ToBcd(abs.second);
    q[9] = ToBcd(abs.frame);
    SetQCrc(q);
    return q;
}

QFrame QTocPoint(uint8_t control, uint8_t adr, int point, int32_t running_frames, int pmin,
                 int psec, int pframe) {
    QFrame q{};
    q[0] = static_cast<uint8_t>(control << 4 | (adr & 0x0F));
    q[1] = 0;
    q[2] = TrackCode(point);
    PutTime(&q[3], running_frames);
    q[7] = ToBcd(pmin);
    q[8] = ToBcd(psec);
    q[9] = ToBcd(pframe);
    SetQCrc(q);
    return q;
}

bool QCatalogue(uint8_t control, const char* digits, int32_t address, QFrame* out) {
    if (digits == nullptr || std::strlen(digits) != 13) return false;
    QFrame q{};
    q[0] = static_cast<uint8_t>(control << 4 | 2);
    // Red Book: N1 to N13 as 4-bit digits, 12 zero bits, then the absolute frame.
    BitWriter w(&q[1]);
    // Thirteen digits take 52 bits, so the last one ends in the upper half of byte 7; the rest of
    // byte 7 and byte 8 keep their zeros. A bad digit returns before `out` is touched.
    for (int i = 0; i < 13; ++i) {
        if (!IsDigit(digits[i])) return false;
        w.put(static_cast<unsigned>(digits[i] - '0'), 4);
    }
    q[9] = ToBcd(MsfOfAddress(address).frame);
    SetQCrc(q);
    *out = q;
    return true;
}

bool QIsrc(uint8_t control, const char* isrc, int32_t address, QFrame* out) {
    if (isrc == nullptr || std::strlen(isrc) != 12) return false;
    QFrame q{};
    q[0] = static_cast<uint8_t>(control << 4 | 3);
    // Red Book: I1 to I5 as 6-bit codes, 2 zero bits, I6 to I12 as 4-bit digits, 4 zero
    // bits, then the absolute frame.
    BitWriter w(&q[1]);
    for (int i = 0; i < 5; ++i) {
        const int code = IsrcCode(isrc[i]);
        // The first two characters must be letters, while the next three may also be digits.
        if (code < 0 || (i < 2 && IsDigit(isrc[i]))) return false;
        w.put(static_cast<unsigned>(code), 6);
    }
    // Sets no bits but moves the writer from bit 30 to bit 32, so that the seven digits start on
    // byte 5.
    w.put(0, 2);
    for (int i = 5; i < 12; ++i) {
        if (!IsDigit(isrc[i])) return false;
        w.put(static_cast<unsigned>(isrc[i] - '0'), 4);
    }
    q[9] = ToBcd(MsfOfAddress(address).frame);
    SetQCrc(q);
    *out = q;
    return true;
}

std::array<uint8_t, 16> PackPq(const QFrame& q, bool p) {
    std::array<uint8_t, 16> out{};
    std::memcpy(out.data(), q.data(), q.size());
    out[15] = p ? 0x80 : 0x00;
    return out;
}

std::array<uint8_t, 96> PackPw(const QFrame& q, bool p) {
    std::array<uint8_t, 96> out{};
    for (size_t n = 0; n < out.size(); ++n) {
        // Twelve Q bytes spread over 96 output bytes, one bit each: n = 10 takes bit 5 of q[1].
        const bool qbit = (q[n / 8] >> (7 - n % 8)) & 1u;
        out[n] = static_cast<uint8_t>((p ? 0x80 : 0) | (qbit ? 0x40 : 0));
    }
    return out;
}

QFrame UnpackPwQ(const std::array<uint8_t, 96>& pw) {
    QFrame q{};
    for (size_t n = 0; n < pw.size(); ++n) {
        if (pw[n] & 0x40) q[n / 8] |= static_cast<uint8_t>(0x80u >> (n % 8));
    }
    return q;
}

}  // namespace rv
