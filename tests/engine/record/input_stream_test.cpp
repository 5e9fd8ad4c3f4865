// The input stream's ring: sizing, read sizes, the producer and consumer sides and the
// numbering of an image that rewrites an earlier descriptor area.
#include "record/input_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../core/engine_test_support.h"
#include "record/input_thread.h"

namespace rv::test {
namespace {

struct Geometry {
    uint32_t parameter;
    Status status;
    uint32_t batch, slots;
};

TEST(InputStreamRing, GeometryFollowsTheBufferParameter) {
    const Geometry table[] = {
        {(32u << 16) | 64, Status::kOk, 32, 1024},
        {(16u << 16) | 1, Status::kOk, 16, 32},
        {(1u << 16) | 8, Status::kOk, 16, 256},
        {(32u << 16) | 0, Status::kParameterError, 0, 0},
        {(16u << 16) | 200, Status::kParameterError, 0, 0},
        {(28u << 16) | 64, Status::kOk, 28, 1170},
    };
    for (const Geometry& g : table) {
        uint32_t batch = 0, slots = 0;
        EXPECT_EQ(RingGeometry(g.parameter, &batch, &slots), g.status) << std::hex << g.parameter;
        if (Ok(g.status)) {
            EXPECT_EQ(batch, g.batch);
            EXPECT_EQ(slots, g.slots);
        }
    }
}

TEST(InputStreamRing, TrackAtOnceLeavesOnlyPaddingToTheDrive) {
    StreamTrack t;
    t.size = 320;
    // Used sectors well below the end: the last two are padding for the run-out.
    EXPECT_EQ(TrackReadSize(t, kOpenTao | kOpenMode2, false, 300), 318);
    // Data in the second last sector: written whole rather than lost under the run-out.
    EXPECT_EQ(TrackReadSize(t, kOpenTao | kOpenMode2, false, 319), 320);
    // DVD media and raw writing take everything.
    EXPECT_EQ(TrackReadSize(t, kOpenTao, true, 10), 320);
    EXPECT_EQ(TrackReadSize(t, kOpenTao | kOpenRaw, false, 10), 320);
    EXPECT_EQ(TrackReadSize(t, kOpenSao, false, 10), 320);
}

// A stream with a ring of 4 batches of up to 32 sectors and one running consumer.
class InputRing : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(RvInit(Transport(), nullptr), 0);
        consumer_->state.store(kRecordRunning);
        tree_.layout.totalSectors = 1000;
        s_.tree = &tree_;
        s_.batch_size = 32;
        s_.slot_count = 4;
        s_.slots = std::vector<RingSlot>(4);
        for (RingSlot& r : s_.slots) r.buffer = AlignedBuffer(32 * kSlotSectorBytes);
        ASSERT_TRUE(AttachConsumer(s_, nullptr, consumer_));
    }
    void TearDown() override {
        DetachAllConsumers(s_);
        EngineTest::TearDown();
    }
    std::vector<uint8_t> Batch(uint8_t fill, uint32_t n = 16) {
        return std::vector<uint8_t>(n * 2048, fill);
    }

    InputStream s_;
    FsTree tree_;
    std::shared_ptr<RecordProgress> consumer_ = std::make_shared<RecordProgress>();
};

TEST_F(InputRing, InitialFillPrimesTheRingThenTheProducerWaitsForTheConsumer) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(s_.ready.wait(0)) << "not primed before the ring is full";
        ASSERT_EQ(PushBatch(s_, Batch(uint8_t(i)).data(), i * 16, 16), Status::kOk);
    }
    EXPECT_TRUE(s_.ready.wait(0)) << "primed when full";
    EXPECT_EQ(s_.produced.load(), 64);

    std::vector<uint8_t> out(32 * kSlotSectorBytes);
    int32_t count = 0;
    uint32_t cursor = 0;
    ASSERT_EQ(TakeBatch(s_, 0, out.data(), &count, &cursor), BatchFind::kFound);
    EXPECT_EQ(count, 16);
    EXPECT_EQ(out[5], 0);
    EXPECT_EQ(TakeBatch(s_, 64, out.data(), &count, &cursor), BatchFind::kNotYet)
        << "not produced yet";
    EXPECT_EQ(TakeBatch(s_, 8, out.data(), &count, &cursor), BatchFind::kLost)
        << "no batch starts there";

    // The consumer passed the first batch: its slot takes the fifth.
    consumer_->stream_position.store(16);
    ASSERT_EQ(PushBatch(s_, Batch(4).data(), 64, 16), Status::kOk);
    EXPECT_EQ(s_.oldest_first.load(), 16);
    ASSERT_EQ(TakeBatch(s_, 64, out.data(), &count, &cursor), BatchFind::kFound);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(TakeBatch(s_, 0, out.data(), &count, &cursor), BatchFind::kLost) << "overwritten";
}

TEST_F(InputRing, PushWithoutARunningConsumerIsAborted) {
    consumer_->state.store(kRecordStopped);
    EXPECT_EQ(PushBatch(s_, Batch(1).data(), 0, 16), Status::kAborted);
}

TEST_F(InputRing, BatchLargerThanASlotIsRefused) {
    EXPECT_EQ(PushBatch(s_, Batch(1, 33).data(), 0, 33), Status::kInternalError);
}

TEST_F(InputRing, OverwritingImageJumpsFrom271ToItsStartAddress) {
    tree_.layout.totalSectors = 5000 + 64;
    RingSink sink(s_, 2048, 5000);
    std::vector<uint8_t> sectors(32 * 2048, 0);
    // Batches 0..255, the consumer keeping up.
    for (int32_t first = 0; first < 256; first += 32) {
        consumer_->stream_position.store(first);
        ASSERT_EQ(sink.write(sectors.data(), 32), Status::kOk);
    }
    // The writer's sectors 256..287 are 256..271 and then 5000..5015: two batches.
    consumer_->stream_position.store(256);
    ASSERT_EQ(sink.write(sectors.data(), 32), Status::kOk);
    int found = 0;
    for (const RingSlot& r : s_.slots) {
        if (r.first.load() == 256) {
            EXPECT_EQ(r.count.load(), 16);
            ++found;
        }
        if (r.first.load() == 5000) {
            EXPECT_EQ(r.count.load(), 16);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
    EXPECT_EQ(s_.produced.load(), 5016);
}

}  // namespace
}  // namespace rv::test
