// Recognition of disc states that need recorded content or a drive model: overwritable
// media blank by content, the ISO 9660 size of their track, DVD-RW without incremental
// recording, an incomplete last session, the long CD-R correction.
#include <cstring>

#include "disc_test_support.h"
#include "record/record_thread.h"

namespace rv::test {
namespace {

using vdrive::MediaKind;

class DiscStates : public DiscTest {
  protected:
    std::string Blank(MediaKind kind, bool formatted = false, uint32_t capacity = 0) {
        const std::string disc = folder_.File("disc.vd");
        vdrive::CreateOptions o;
        o.formatted = formatted;
        o.capacity = capacity;
        vdrive::create_disc(disc, kind, o);
        return disc;
    }
    void Import(const std::string& disc, MediaKind kind, uint32_t sectors, bool more = true) {
        const std::string image = folder_.File("image.iso");
        WriteFile(image, MakeImage(sectors, sectors));
        vdrive::ImportOptions io;
        io.mode = vdrive::ImportMode::Session;
        io.multisession = more;
        vdrive::import_image(disc, image, kind, io);
    }
};

TEST_F(DiscStates, OverwritableMediaAreBlankWhileTheirFirstSectorsAreZero) {
    struct Case {
        MediaKind kind;
        int32_t byte_at;  // -1: nothing written; else one non-zero byte at this offset
        int blank, writable;
    } cases[] = {
        {MediaKind::DvdPlusRw, -1, 1, 1},
        {MediaKind::DvdPlusRw, 549 * 2048 + 2047, 0, 1},
        {MediaKind::DvdPlusRw, 550 * 2048, 1, 1},  // beyond the probe
        {MediaKind::DvdRam, -1, 1, 1},
        {MediaKind::DvdRam, 100 * 2048, 0, 0},
        // A DVD-RW fully formatted for restricted overwrite.
        {MediaKind::DvdRw, -1, 1, 1},
        {MediaKind::DvdRw, 549 * 2048 + 2047, 0, 1},
        {MediaKind::DvdRw, 550 * 2048, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " byte " << c.byte_at);
        VdriveUnit unit(Blank(c.kind, true));
        std::vector<uint8_t> zeros(560 * 2048, 0);
        if (c.byte_at >= 0) {
            zeros[static_cast<size_t>(c.byte_at)] = 1;
            unit.WriteSectors(0, zeros);
        }
        const int h = Open({&unit});
        int blank = 9, writable = 9;
        Kind(h, false, nullptr, &blank, &writable);
        EXPECT_EQ(blank, c.blank);
        EXPECT_EQ(writable, c.writable);
        if (c.blank) {
            EXPECT_EQ(OrUnknown(CacheOf(h).next_writable), 0);
        }
        Stop();
    }
}

TEST_F(DiscStates, OverwritableTrackSizeIsTheIsoVolumeRoundedPastSixteen) {
    struct Case {
        MediaKind kind;
        uint32_t volume, size;
    } cases[] = {
        {MediaKind::DvdPlusRw, 1000, 1008},
        {MediaKind::DvdPlusRw, 1008, 1024},
        {MediaKind::DvdRam, 1000, 1008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        VdriveUnit unit(Blank(c.kind, true));
        unit.WriteSectors(0, MakeImage(c.volume, c.volume));
        const int h = Open({&unit});
        int free_blocks = 0;
        ASSERT_EQ(Kind(h, false, &free_blocks),
                  c.kind == MediaKind::DvdRam ? kMediaDvdRam : kMediaDvdPlusRw);
        const DiscInfo& d = CacheOf(h);
        EXPECT_EQ(d.tracks[0].size, static_cast<int32_t>(c.size));
        EXPECT_EQ(d.tracks[0].start, 0);
        EXPECT_EQ(OrUnknown(d.next_writable), static_cast<int32_t>(c.volume));
        // DVD+RW: the rest of the formatted track is free.
        if (c.kind == MediaKind::DvdPlusRw) {
            EXPECT_GT(free_blocks, 0);
        }
        Stop();
    }
}

// The closing's waits until ready run at once.
class SkipClock : public rv::WaitClock {
  public:
    uint32_t Seconds() override { return ms_ / 1000; }
    void Pause(uint32_t ms) override { ms_ += ms; }

  private:
    uint32_t ms_ = 0;
};

TEST_F(DiscStates, IncompleteLastSessionIsClosedForTheNextRecording) {
    SkipClock clock;
    rv::SetRecordWaitClockForTest(&clock);
    const std::string disc = Blank(MediaKind::CdR);
    Import(disc, MediaKind::CdR, 300);
    VdriveUnit unit(disc);
    // Sectors recorded into the open session, the session left open, as a failed or
    // killed recording leaves it.
    std::vector<uint8_t> ti(48);
    unit.Direct({0x52, 1, 0, 0, 0, 0xFF, 0, 0, 48, 0}, vdrive::Direction::In, &ti);
    const uint32_t start = uint32_t(ti[12]) << 24 | ti[13] << 16 | ti[14] << 8 | ti[15];
    unit.WriteSectors(start, MakeImage(64, 0));
    const int h = Open({&unit});
    int blank = 9, writable = 9;
    EXPECT_EQ(Kind(h, false, nullptr, &blank, &writable), kMediaCdR);
    EXPECT_EQ(blank, 0);
    EXPECT_EQ(writable, 1) << "the disc takes sessions once the open one is closed";
    EXPECT_EQ(OrUnknown(CacheOf(h).last_session_incomplete), 1);
    int closed = 0;
    ASSERT_EQ(RvCloseIncomplete(h, &closed), 0);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(Kind(h, false, nullptr, &blank, &writable), kMediaCdR);
    EXPECT_EQ(writable, 1);
    int sessions = 0, tracks = 0, next = 0;
    ASSERT_EQ(RvGetDiscAdvancedInfo(h, &sessions, &tracks, &next, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    // The written track closed in its own session; the next session begins after it.
    EXPECT_EQ(sessions, 3);
    EXPECT_EQ(tracks, 3);
    int track_start = 0;
    ASSERT_EQ(RvGetDiscTrackInfo(h, 1, &track_start, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(track_start, static_cast<int>(start));
    EXPECT_GT(next, static_cast<int>(start) + 64);
    ASSERT_EQ(RvCloseIncomplete(h, &closed), 0);
    EXPECT_EQ(closed, 0) << "nothing is left open";
    rv::SetRecordWaitClockForTest(nullptr);
}

TEST_F(DiscStates, ShortCdRTakesItsFreeBlocksFromTheAtipLeadOut) {
    // A CD-R of 50000 blocks: the ATIP lead-out starts at frame 50150.
    struct Case {
        int sessions;
        int32_t free_blocks;
    } cases[] = {
        {0, 50150 + 359850 - 6750},
        {1, 50150 + 359850 - 2250},
    };
    for (const Case& c : cases) {
        const std::string disc = Blank(MediaKind::CdR, false, 50000);
        if (c.sessions) Import(disc, MediaKind::CdR, 300);
        VdriveUnit unit(disc);
        const int h = Open({&unit});
        int free_blocks = 0;
        EXPECT_EQ(Kind(h, false, &free_blocks), kMediaCdR);
        EXPECT_EQ(free_blocks, c.free_blocks) << c.sessions;
        Stop();
    }
}

}  // namespace
}  // namespace rv::test
