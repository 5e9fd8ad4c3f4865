// A stream's image handed to a sector sink by a consumer without a drive: the same sectors
// as the writer gives on its own, source and sink failures that end the copy cleanly, and
// handles that are refused.
#include "record/stream_to_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api/tree_table.h"
#include "fs/image_writer.h"
#include "record/input_stream.h"
#include "record_test_support.h"

namespace rv::test {
namespace {

// 64 sectors a batch in a ring of 2 MB (16 slots): the copy waits on the producer and
// the producer on the copy.
constexpr uint32_t kSmallRing = (64u << 16) | 2u;

// Fails every write once `left` sectors have been taken.
class FailingSink : public SectorSink {
  public:
    FailingSink(uint32_t left, int status) : left_(left), status_(status) {}
    Status write(const uint8_t*, uint32_t count) override {
        if (count > left_) return StatusOf(status_);
        left_ -= count;
        taken_ += count;
        return Status::kOk;
    }
    uint32_t taken() const { return taken_; }

  private:
    uint32_t left_;
    int status_;
    uint32_t taken_ = 0;
};

class StreamToSink : public StartedEngineTest {
  protected:
    // A tree of a few files and a folder, laid out with `flags` from sector `start` on;
    // grown in place, its structures rewrite sectors 0 to 271 and the rest starts at `start`.
    int Tree(uint32_t flags, int start = 0, TreeKind kind = TreeKind::NewVolume) {
        int h = 0;
        EXPECT_EQ(RvFSInit(&h), 0);
        EXPECT_EQ(RvFSSetStrings(h, "STREAMED", "", "", "", nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr),
                  0);
        EXPECT_EQ(RvFSNewDirEx(h, "\\docs", 1000, 0, nullptr, 0), 0);
        const struct {
            const char* image;
            const char* name;
            size_t size;
        } files[] = {{"\\docs\\a.txt", "a.txt", 1},
                     {"\\docs\\b.bin", "b.bin", 2048},
                     {"\\c.bin", "c.bin", 300000},
                     {"\\big.bin", "big.bin", 3u << 20}};
        for (const auto& f : files) {
            std::string bytes(f.size, '\0');
            for (size_t i = 0; i < f.size; ++i) bytes[i] = static_cast<char>(i * 7 + f.size);
            EXPECT_TRUE(WriteBytes(Path(f.name), bytes));
            EXPECT_EQ(RvFSNewFileEx(h, f.image, Path(f.name).c_str(), 1000, 2000, 0,
                                    static_cast<uint32_t>(f.size), 0, 0, nullptr, 0),
                      0);
        }
        LookupTree(h)->kind = kind;
        EXPECT_EQ(RvFSCompute(h, -start, flags), 0);
        return h;
    }
    static RvStream Open(int tree, unsigned flags) {
        RvStream s = 0;
        EXPECT_EQ(RvInputFSOpen(&s, nullptr, nullptr, tree, flags), 0);
        return s;
    }
    static void EndAndClose(RvStream s) {
        EXPECT_EQ(RvInputEnd(s), 0);
        EXPECT_EQ(RvInputClose(s), 0);
    }
};

// The writer's own image in memory, with its sectors as the stream carries them.
std::vector<uint8_t> WriterImage(int tree, uint32_t stream_sector_size) {
    FsTree& t = *LookupTree(tree);
    MemorySink sink(t.layout.sectorSize);
    EXPECT_EQ(WriteWholeImage(t, sink, WriterEnv{}), Status::kOk);
    if (t.layout.sectorSize == stream_sector_size) return std::move(sink.bytes);
    // XA sectors in a 2048-byte stream: the user data only.
    std::vector<uint8_t> user(static_cast<size_t>(sink.sectors()) * 2048);
    for (uint32_t i = 0; i < sink.sectors(); ++i)
        std::memcpy(user.data() + static_cast<size_t>(i) * 2048, sink.sector(i) + 8, 2048);
    return user;
}

// Sectors where two images differ.
std::vector<uint32_t> Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                uint32_t size) {
    std::vector<uint32_t> out;
    for (size_t at = 0; at < a.size() && at < b.size(); at += size)
        if (std::memcmp(a.data() + at, b.data() + at, size) != 0)
            out.push_back(static_cast<uint32_t>(at / size));
    return out;
}

TEST_F(StreamToSink, SinkGetsTheWritersSectorsInOrder) {
    const struct Case {
        const char* what;
        uint32_t compute;
        int start;
        unsigned open;
        uint32_t sector_size;
        uint32_t run_out;  // last sectors left to a drive
        TreeKind kind = TreeKind::NewVolume;
    } cases[] = {
        {"ISO 9660 and Joliet", 0x90, 0, RV_OPEN_SAO, 2048, 0},
        {"ISO 9660 from sector 5000", 0x90, 5000, RV_OPEN_SAO, 2048, 0},
        {"XA sectors kept", RV_FSC_CD, 0, RV_OPEN_SAO | RV_OPEN_MODE2, 2336, 0},
        {"XA sectors as 2048 bytes", RV_FSC_CD, 0, RV_OPEN_SAO, 2048, 0},
        {"XA, track at once: two padding sectors for the run-out", RV_FSC_CD, 0, RV_OPEN_CD_CLOSE,
         2336, 2},
        {"UDF and ISO 9660", RV_FSC_DVD, 0, RV_OPEN_DVD_CLOSE, 2048, 0},
        {"grown in place: sectors 0 to 271, then from 5000 on", RV_FSC_DVD, 5000, RV_OPEN_DVD_CLOSE,
         2048, 0, TreeKind::GrownInPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int tree = Tree(c.compute, c.start, c.kind);
        const std::vector<uint8_t> expected = WriterImage(tree, c.sector_size);
        const RvStream stream = Open(tree, c.open);
        MemorySink sink(c.sector_size);
        std::vector<uint32_t> done;
        uint32_t total = 0;
        ASSERT_EQ(Code(CopyStreamToSink(stream, kSmallRing, sink,
                                        [&](uint32_t d, uint32_t t) {
                                            done.push_back(d);
                                            total = t;
                                        })),
                  0);
        const FsLayout& L = LookupTree(tree)->layout;
        const uint32_t image =
            RewritesInPlace(c.kind) ? 272 + L.totalSectors - L.startAddress : L.totalSectors;
        ASSERT_EQ(expected.size(), static_cast<size_t>(image) * c.sector_size);
        const uint32_t sectors = image - c.run_out;
        ASSERT_EQ(sink.sectors(), sectors);
        const std::vector<uint32_t> differ = Differing(sink.bytes, expected, c.sector_size);
        if (c.compute & 0x1000) {
            // UDF takes its volume set identifier from the microsecond clock: only the two
            // primary volume descriptors that carry it may differ.
            for (uint32_t n : differ) EXPECT_TRUE(n == 32 || n == 48) << "sector " << n;
        } else {
            EXPECT_TRUE(differ.empty()) << "first differing sector " << differ.front();
        }
        ASSERT_FALSE(done.empty());
        EXPECT_EQ(done.back(), sectors);
        EXPECT_EQ(total, sectors);
        EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
        EXPECT_EQ(RvInputComoVa(stream, nullptr, nullptr, nullptr), 0);
        EndAndClose(stream);
        EXPECT_EQ(RvFSEnd(tree), 0);
    }
}

TEST_F(StreamToSink, SourceDeletedAfterTheLayoutEndsWith202AndItsPath) {
    const int tree = Tree(RV_FSC_CD);
    const std::vector<uint8_t> expected = WriterImage(tree, 2336);
    const RvStream stream = Open(tree, RV_OPEN_SAO | RV_OPEN_MODE2);
    ASSERT_EQ(os::DeleteFile(Path("c.bin").c_str()), os::FileError::None);
    MemorySink sink(2336);
    EXPECT_EQ(Code(CopyStreamToSink(stream, kSmallRing, sink)), RV_FILE_NOT_FOUND);
    char path[512] = "unchanged";
    EXPECT_EQ(RvInputComoVa(stream, nullptr, nullptr, path), RV_FILE_NOT_FOUND);
    EXPECT_EQ(std::string(path), Path("c.bin"));
    // What was produced before the failure reached the sink, as the writer made it.
    EXPECT_GT(sink.sectors(), 0u);
    EXPECT_LT(sink.sectors(), LookupTree(tree)->layout.totalSectors);
    EXPECT_EQ(std::memcmp(sink.bytes.data(), expected.data(), sink.bytes.size()), 0);
    EndAndClose(stream);
}

TEST_F(StreamToSink, FailingSinkStopsTheProducerAndGivesItsStatus) {
    // At the first batch, and with the producer waiting for space in a full ring.
    for (uint32_t left : {0u, 64u * 4}) {
        SCOPED_TRACE(left);
        const int tree = Tree(0x90);
        const RvStream stream = Open(tree, RV_OPEN_SAO);
        FailingSink sink(left, RV_DISK_PHYSICAL_ERROR);
        EXPECT_EQ(Code(CopyStreamToSink(stream, kSmallRing, sink)), RV_DISK_PHYSICAL_ERROR);
        EXPECT_EQ(sink.taken(), left);
        char path[512] = "unchanged";
        EXPECT_EQ(RvInputComoVa(stream, nullptr, nullptr, path), RV_ABORTED)
            << "the input thread gave up for want of a consumer";
        EXPECT_STREQ(path, "");
        EndAndClose(stream);
        EXPECT_EQ(RvFSEnd(tree), 0);
    }
}

TEST_F(StreamToSink, RefusedStreamsAndParameters) {
    MemorySink sink;
    EXPECT_EQ(Code(CopyStreamToSink(0, kSmallRing, sink)), RV_PARAMETER_ERROR);
    EXPECT_EQ(Code(CopyStreamToSink(0x1234, kSmallRing, sink)), RV_PARAMETER_ERROR);
    const int tree = Tree(0x90);
    const RvStream stream = Open(tree, RV_OPEN_SAO);
    // A ring of 0 MB: nothing starts, and the stream can still be started afterwards.
    EXPECT_EQ(Code(CopyStreamToSink(stream, 64u << 16, sink)), RV_PARAMETER_ERROR);
    EXPECT_EQ(sink.sectors(), 0u);
    EXPECT_EQ(Code(CopyStreamToSink(stream, kSmallRing, sink)), 0);
    EXPECT_EQ(sink.sectors(), LookupTree(tree)->layout.totalSectors);
    // A stream is produced once.
    EXPECT_EQ(Code(CopyStreamToSink(stream, kSmallRing, sink)), RV_SEQUENCE_ERROR);
    EndAndClose(stream);
    EXPECT_EQ(Code(CopyStreamToSink(stream, kSmallRing, sink)), RV_PARAMETER_ERROR) << "closed";
}

// A tree is not ended while a stream reads it: ending it is refused until every stream
// opened on it is closed, and the tree stays whole meanwhile.
TEST_F(StreamToSink, TreeIsEndedOnlyOnceItsStreamsAreClosed) {
    const int tree = Tree(0x90);
    const RvStream first = Open(tree, RV_OPEN_SAO);
    const RvStream second = Open(tree, RV_OPEN_SAO);
    EXPECT_EQ(RvFSEnd(tree), RV_SEQUENCE_ERROR);
    EXPECT_EQ(RvInputClose(second), 0);
    EXPECT_EQ(RvFSEnd(tree), RV_SEQUENCE_ERROR) << "the first stream is still open";
    MemorySink sink;
    EXPECT_EQ(Code(CopyStreamToSink(first, kSmallRing, sink)), 0);
    EXPECT_EQ(sink.sectors(), LookupTree(tree)->layout.totalSectors);
    EndAndClose(first);
    EXPECT_EQ(RvFSEnd(tree), 0);
    EXPECT_EQ(LookupTree(tree), nullptr);
}

}  // namespace
}  // namespace rv::test
