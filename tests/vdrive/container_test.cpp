// The disc file: sparse storage, commits, and what a crash leaves behind.
#include "../../vdrive/src/container.h"

#include <fstream>

#include "mmc.h"

namespace vdrive::test {
namespace {

std::vector<uint8_t> meta(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(VdriveContainer, SparseSectorsRoundTrip) {
    TempDir dir;
    const std::string path = dir.file("c.vd");
    const uint32_t sectors = 2295104;  // a DVD+R: the file holds only what is written
    {
        auto c = Container::create(path, 2048, sectors, meta("v1"));
        std::vector<uint8_t> data(3 * 2048, 0xAB), kinds(3, 1);
        ASSERT_TRUE(c->write(sectors - 2, 2, data.data(), kinds.data()));
        ASSERT_TRUE(c->write(255, 3, data.data(), kinds.data()));  // crosses a chunk
        ASSERT_TRUE(c->commit(meta("v2")));
        EXPECT_FALSE(c->write(sectors - 1, 2, data.data(), kinds.data()));
    }
    EXPECT_LT(std::filesystem::file_size(path), 4u * 1024 * 1024);
    auto c = Container::open(path);
    EXPECT_EQ(c->metadata(), meta("v2"));
    std::vector<uint8_t> back(4 * 2048), kinds(4);
    ASSERT_TRUE(c->read(254, 4, back.data(), kinds.data()));
    EXPECT_EQ(kinds, (std::vector<uint8_t>{0, 1, 1, 1}));
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[2048], 0xAB);
    ASSERT_TRUE(c->read(sectors - 2, 2, back.data(), kinds.data()));
    EXPECT_EQ(back[4095], 0xAB);
}

TEST(VdriveContainer, CrashLeavesTheLastCommittedState) {
    TempDir dir;
    const std::string path = dir.file("c.vd");
    {
        auto c = Container::create(path, 2048, 1000, meta("one"));
        std::vector<uint8_t> data(2048, 1), kinds(1, 1);
        ASSERT_TRUE(c->write(10, 1, data.data(), kinds.data()));
        ASSERT_TRUE(c->commit(meta("two")));
        // Written but never committed: lost with the crash, as a drive's cache is.
        ASSERT_TRUE(c->write(500, 1, data.data(), kinds.data()));
    }
    {
        auto c = Container::open(path);
        EXPECT_EQ(c->metadata(), meta("two"));
        std::vector<uint8_t> b(2048), k(1);
        ASSERT_TRUE(c->read(500, 1, b.data(), k.data()));
        EXPECT_EQ(k[0], 0);
        ASSERT_TRUE(c->commit(meta("three")));
    }
    // A commit torn half-way (its slot is garbage) falls back to the state before it.
    const uint64_t generation = Container::open(path)->generation();
    const uint64_t newest = 4096 + ((generation - 1) % 2) * uint64_t(Container::kSlotSize);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(newest) + 30);
        f.write("garbage", 7);
    }
    auto c = Container::open(path);
    EXPECT_EQ(c->metadata(), meta("two"));
    EXPECT_EQ(c->generation(), generation - 1);
}

TEST(VdriveContainer, RejectsForeignFiles) {
    TempDir dir;
    const std::string path = dir.file("not.vd");
    std::ofstream(path) << "hello";
    EXPECT_THROW(Container::open(path), Error);
    EXPECT_THROW(Container::open(dir.file("missing.vd")), Error);
}

}  // namespace
}  // namespace vdrive::test
