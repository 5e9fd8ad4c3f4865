// The emitter clears every sector before it is filled, whatever the batch buffer held:
// its own earlier batch, or a used buffer that a keeping sink handed back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fs/sector_sink.h"

namespace rv {
namespace {

// Collects the sectors; a taking sink keeps each batch buffer and hands back one full of
// 0xEE, like a ring slot that held an earlier batch.
class RecyclingSink : public SectorSink {
  public:
    RecyclingSink(uint32_t sector_size, bool taking) : size_(sector_size), taking_(taking) {}
    Status write(const uint8_t* sectors, uint32_t count) override {
        bytes.insert(bytes.end(), sectors, sectors + static_cast<size_t>(count) * size_);
        return Status::kOk;
    }
    bool take(AlignedBuffer& buffer, size_t bytes_, uint32_t count, Status* status) override {
        if (!taking_) return false;
        write(buffer.get(), count);
        AlignedBuffer used(bytes_);
        std::memset(used.get(), 0xEE, bytes_);
        buffer.swap(used);
        *status = Status::kOk;
        return true;
    }
    std::vector<uint8_t> bytes;

  private:
    uint32_t size_;
    bool taking_;
};

// What the emitter must give: each sector all zeros but for its user data and, with
// XA, the sub-header.
class Expected {
  public:
    explicit Expected(uint32_t sector_size) : size_(sector_size) {}
    void sector(const std::string& user, uint8_t submode) {
        std::vector<uint8_t> s(size_, 0);
        const uint32_t at = size_ == 2048 ? 0 : 8;
        if (at) s[2] = s[6] = submode;
        std::memcpy(s.data() + at, user.data(), user.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    std::vector<uint8_t> bytes;

  private:
    uint32_t size_;
};

TEST(SectorEmitter, EverySectorStartsClearWhateverTheBufferHeld) {
    for (const uint32_t size : {2048u, 2336u}) {
        for (const bool taking : {false, true}) {
            SCOPED_TRACE(std::to_string(size) + (taking ? ", taking sink" : ", writing sink"));
            RecyclingSink sink(size, taking);
            Expected want(size);
            {
                // Batches of 4 sectors: every step below crosses batch boundaries.
                SectorEmitter e(sink, size, 0, 0, 4);
                for (int round = 0; round < 3; ++round) {
                    SectorStream text(e, kSubmodeEndOfRecord);
                    ASSERT_EQ(text.put(reinterpret_cast<const uint8_t*>("hello"), 5), Status::kOk);
                    ASSERT_EQ(text.finish(), Status::kOk);
                    want.sector("hello", kSubmodeEndOfRecord);

                    ASSERT_EQ(e.padTo(e.next() + 2), Status::kOk);
                    want.sector("", kSubmodeData);
                    want.sector("", kSubmodeData);

                    if (e.contiguous()) {
                        // File data: the caller writes every byte of the reserved sectors.
                        uint32_t got = 0;
                        uint8_t* p = e.reserve(3, &got);
                        ASSERT_GE(got, 1u);
                        std::memset(p, 0x11, size_t{got} * 2048);
                        ASSERT_EQ(e.emitFilled(got, kSubmodeEndOfFile), Status::kOk);
                        for (uint32_t i = 0; i < got; ++i)
                            want.sector(std::string(2048, '\x11'), 0);
                        // Reserved but only partly used: the rest is cleared all the same.
                        p = e.reserve(3, &got);
                        std::memset(p, 0x22, 2048);
                        ASSERT_EQ(e.emitFilled(1, kSubmodeEndOfFile), Status::kOk);
                        want.sector(std::string(2048, '\x22'), 0);
                    }

                    std::memset(e.data(), 0xFF, 2048);
                    ASSERT_EQ(e.emit(kSubmodeEndOfFile), Status::kOk);
                    want.sector(std::string(2048, '\xFF'), kSubmodeEndOfFile);

                    std::memcpy(e.data() + 100, "abc", 3);
                    ASSERT_EQ(e.emit(kSubmodeData), Status::kOk);
                    want.sector(std::string(100, '\0') + "abc", kSubmodeData);
                }
                ASSERT_EQ(e.flush(), Status::kOk);
            }
            ASSERT_EQ(sink.bytes.size(), want.bytes.size());
            for (size_t at = 0; at < want.bytes.size(); at += size)
                ASSERT_EQ(std::memcmp(sink.bytes.data() + at, want.bytes.data() + at, size), 0)
                    << "sector " << at / size;
        }
    }
}

}  // namespace
}  // namespace rv
