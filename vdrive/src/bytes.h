// Big-endian field access and CD time conversions used by every command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vdrive {

inline uint16_t get16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t get24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
inline uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void put24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
}
inline void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

struct Msf {
    uint8_t m = 0, s = 0, f = 0;
};

// Red Book addressing: LBA 0 is 00:02:00; lead-in addresses (LBA < -150) wrap below 100:00:00.
inline Msf lba_to_msf(int32_t lba) {
    int32_t x = lba >= -150 ? lba + 150 : lba + 450150;
    return {uint8_t(x / 4500), uint8_t(x / 75 % 60), uint8_t(x % 75)};
}
inline int32_t msf_to_lba(uint8_t m, uint8_t s, uint8_t f) {
    int32_t x = (m * 60 + s) * 75 + f;
    return m < 90 ? x - 150 : x - 450150;
}
inline uint8_t to_bcd(uint8_t v) {
    return uint8_t((v / 10) << 4 | (v % 10));
}

// An initiator buffer being filled: appends never overflow, the length is what was produced.
class Reply {
  public:
    // Room for every fixed-size reply up front (and no false overflow warnings from GCC 12's
    // analysis of the first reallocation).
    Reply() { data_.reserve(256); }
    void u8(uint8_t v) { data_.push_back(v); }
    void u16(uint32_t v) {
        u8(uint8_t(v >> 8));
        u8(uint8_t(v));
    }
    void u24(uint32_t v) {
        u8(uint8_t(v >> 16));
        u16(v);
    }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v);
    }
    void zeros(std::size_t n) { data_.insert(data_.end(), n, 0); }
    void bytes(const uint8_t* p, std::size_t n) { data_.insert(data_.end(), p, p + n); }
    std::size_t size() const { return data_.size(); }
    uint8_t* at(std::size_t i) { return &data_[i]; }
    std::vector<uint8_t>& data() { return data_; }

  private:
    std::vector<uint8_t> data_;
};

}  // namespace vdrive
