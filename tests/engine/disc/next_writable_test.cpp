// The next writable address per medium, and the write parameters around the CD question.
#include "disc/next_writable.h"

#include "disc_test_support.h"

namespace rv::test {
namespace {

using vdrive::MediaKind;

class DiscNextWritable : public DiscTest {
  protected:
    std::string Disc(MediaKind kind, uint32_t session, bool formatted = false) {
        const std::string disc = folder_.File("disc.vd");
        vdrive::CreateOptions o;
        o.formatted = formatted;
        vdrive::create_disc(disc, kind, o);
        if (session) {
            const std::string image = folder_.File("image.iso");
            WriteFile(image, MakeImage(session, session));
            vdrive::ImportOptions io;
            io.mode = vdrive::ImportMode::Session;
            vdrive::import_image(disc, image, kind, io);
        }
        return disc;
    }
};

TEST_F(DiscNextWritable, CdAsksWithATaoTestWritePageAndPutsItBack) {
    VdriveUnit unit(Disc(MediaKind::CdR, 300));
    const int h = Open({&unit});
    ASSERT_EQ(Kind(h), kMediaCdR);
    const int32_t expected = OrUnknown(CacheOf(h).next_writable);
    EXPECT_GT(expected, 300);
    struct Case {
        bool fail;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        unit.drive.clear_log();
        if (c.fail) unit.drive.add_fault(vdrive::Fault::sense_at(0x52, 1, {0x05, 0x24, 0x00}));
        int32_t address = -7;
        const int s = Code(GetNextWritableAddress(Record(h), 2, &address));
        const auto log = unit.drive.log();
        ASSERT_EQ(log.size(), 4u);
        EXPECT_EQ(log[0].cdb[0], 0x5A);
        EXPECT_EQ(log[1].cdb[0], 0x55);
        EXPECT_EQ(log[2].cdb[0], 0x52);
        EXPECT_EQ(log[3].cdb[0], 0x55);
        // The drive took the test-write page, and has its own page back afterwards.
        EXPECT_TRUE(log[1].status == 0);
        EXPECT_TRUE(log[3].status == 0);
        std::vector<uint8_t> page(254);
        unit.Direct({0x5A, 0, 0x05, 0, 0, 0, 0, 0, 254, 0}, vdrive::Direction::In, &page);
        EXPECT_EQ(page[8 + 2] & 0x10, 0);
        if (c.fail) {
            EXPECT_LT(s, 0);
            EXPECT_EQ(address, -7);
        } else {
            EXPECT_EQ(s, 0);
            EXPECT_EQ(address, expected);
        }
    }
}

TEST_F(DiscNextWritable, ByMedium) {
    struct Case {
        MediaKind kind;
        uint32_t session;
        bool formatted;
        int32_t address;  // -2: the drive's next writable address of the open track
        size_t commands;
    } cases[] = {
        {MediaKind::DvdPlusR, 320, false, -2, 1},
        {MediaKind::DvdR, 0, false, 0, 1},
        {MediaKind::DvdRam, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        VdriveUnit unit(Disc(c.kind, c.session, c.formatted));
        const int h = Open({&unit});
        ASSERT_GT(Kind(h), 0);
        unit.drive.clear_log();
        int32_t address = -7;
        const int count = OrUnknown(CacheOf(h).track_count);
        EXPECT_EQ(Code(GetNextWritableAddress(Record(h), static_cast<uint32_t>(count), &address)),
                  0);
        EXPECT_EQ(unit.drive.log().size(), c.commands);
        if (c.address == -2) {
            EXPECT_GE(address, static_cast<int32_t>(c.session));
        } else {
            EXPECT_EQ(address, c.address);
        }
        Stop();
    }
}

TEST_F(DiscNextWritable, DvdPlusRwWithDataReportsTheTrackSize) {
    VdriveUnit unit(Disc(MediaKind::DvdPlusRw, 0, true));
    unit.WriteSectors(0, MakeImage(100, 100));
    const int h = Open({&unit});
    ASSERT_EQ(Kind(h), kMediaDvdPlusRw);
    int32_t address = -7;
    disc::DiscCache::Lock(Record(h).disc_cache)->blank = 1;
    EXPECT_EQ(Code(GetNextWritableAddress(Record(h), 1, &address)), 0);
    EXPECT_EQ(address, -7);  // blank: left as it is
    disc::DiscCache::Lock(Record(h).disc_cache)->blank = 0;
    EXPECT_EQ(Code(GetNextWritableAddress(Record(h), 1, &address)), 0);
    EXPECT_GT(address, 100);  // the formatted track's size
}

}  // namespace
}  // namespace rv::test
