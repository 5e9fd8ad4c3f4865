// Little-endian binary records for the disc file's metadata, with bounds-checked parsing
// (a disc file is outside input: a damaged one is reported, never trusted).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vdrive/media.h"

namespace vdrive {

class RecordWriter {
  public:
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v) {
        for (int i = 0; i < 2; ++i) out_.push_back(uint8_t(v >> (8 * i)));
    }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) out_.push_back(uint8_t(v >> (8 * i)));
    }
    void str(const std::string& s) {
        u32(uint32_t(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    std::vector<uint8_t>& bytes() { return out_; }

  private:
    std::vector<uint8_t> out_;
};

class RecordReader {
  public:
    RecordReader(const uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    explicit RecordReader(const std::vector<uint8_t>& v) : RecordReader(v.data(), v.size()) {}
    uint8_t u8() { return take(1)[0]; }
    uint16_t u16() {
        const uint8_t* b = take(2);
        return uint16_t(b[0] | b[1] << 8);
    }
    uint32_t u32() {
        const uint8_t* b = take(4);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    uint64_t u64() {
        uint64_t lo = u32();
        return lo | uint64_t(u32()) << 32;
    }
    std::string str() {
        uint32_t len = u32();
        const uint8_t* b = take(len);
        return std::string(reinterpret_cast<const char*>(b), len);
    }
    std::size_t remaining() const { return n_ - pos_; }

  private:
    const uint8_t* take(std::size_t k) {
        if (k > n_ - pos_) throw Error("disc file metadata is truncated");
        const uint8_t* b = p_ + pos_;
        pos_ += k;
        return b;
    }
    const uint8_t* p_;
    std::size_t n_;
    std::size_t pos_ = 0;
};

}  // namespace vdrive
