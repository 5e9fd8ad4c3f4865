// A CD's full table of contents built by hand, as a drive returns it (MMC-5 6.26.3.4:
// a 4-byte header, then 11-byte descriptors), in binary or BCD numbers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "disc_test_support.h"

namespace rv::test {

// Descriptors are added in the order a drive lists them.
class Toc {
  public:
    explicit Toc(bool bcd) : bcd_(bcd) {}
    uint8_t N(int v) const { return static_cast<uint8_t>(bcd_ ? (v / 10) << 4 | v % 10 : v); }
    // A track point `track` (1-99) starting at LBA `lba`.
    Toc& Track(int session, int track, int32_t lba, bool data = true, bool emphasis = false) {
        return Point(session, data ? 0x14 : (emphasis ? 0x11 : 0x10), N(track), lba + 150);
    }
    Toc& First(int session, int track, uint8_t disc_type) {
        return Raw(session, 0x14, 0xA0, {0, 0, 0}, {N(track), disc_type, 0});
    }
    Toc& Last(int session, int track) {
        return Raw(session, 0x14, 0xA1, {0, 0, 0}, {N(track), 0, 0});
    }
    Toc& LeadOut(int session, int32_t lba) { return Point(session, 0x14, 0xA2, lba + 150); }
    // B0: start of the next program area (frames), or raw bytes.
    Toc& Next(int session, int32_t frames) {
        return Raw(session, 0x54, 0xB0, Msf(frames), Msf(359849));
    }
    Toc& Raw(int session, uint8_t adr_control, uint8_t point, std::array<uint8_t, 3> time,
             std::array<uint8_t, 3> p) {
        const uint8_t d[11] = {N(session), adr_control, 0,    point, time[0], time[1],
                               time[2],    0,           p[0], p[1],  p[2]};
        bytes_.insert(bytes_.end(), d, d + 11);
        return *this;
    }
    std::array<uint8_t, 3> Msf(int32_t frames) const {
        return {N(frames / 4500), N(frames / 75 % 60), N(frames % 75)};
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b = {0, 0, 1, 1};
        for (uint8_t x : bytes_) b.push_back(x);
        PutBe(b, 0, static_cast<uint32_t>(b.size() - 2), 2);
        return b;
    }
    uint32_t Length() const {
        const uint32_t l = static_cast<uint32_t>(Bytes().size());
        return l % 2 ? l + 1 : l;
    }

  private:
    Toc& Point(int session, uint8_t control, uint8_t point, int32_t frames) {
        return Raw(session, control, point, {0, 0, 0}, Msf(frames));
    }
    bool bcd_;
    std::vector<uint8_t> bytes_;
};

}  // namespace rv::test
