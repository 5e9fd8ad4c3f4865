// Speed lists: the conversion to tenths of 1x with its rounding rules, the rows, and the
// measurement over vdrive with and without GET PERFORMANCE.
#include "disc/speed_lists.h"
#include "disc_test_support.h"

namespace rv::test {
namespace {

// Checks how kB/s figures become speed lists, first on the conversion functions alone and then
// through the public call. SpeedTenths turns one figure into tenths of 1x, and SpeedRow turns a
// set of them into a descending row. The SpeedLists tests call Kind on a disc in a vdrive unit and
// then Get, and clear the drive log first where they check that a request sends nothing.
TEST(SpeedConversion, WorkedExamplesAndRounding) {
    struct Case {
        // The t in the case comments is kbs * 1000 / 1764 cut to an integer, for DVD as well:
        // 22160 gives 12562. The DVD results fit the rounded t divided by 78, as in 12560 / 78 =
        // 161. Write speeds then drop to a full ten, 161 to 160, except in the range 22 to 26,
        // where 24 stays.
        uint32_t kbs;
        bool dvd, write;
        int32_t tenths;
    } cases[] = {
        {7056, false, false, 400},  // 40x CD (t = 4000)
        {7056, false, true, 400},   //
        {3324, true, true, 24},     // t = 1884 -> 24 tenths: a 2.4x DVD writer
        {22160, true, false, 161},  // t = 12562 -> 12560 -> 161
        {22160, true, true, 160},   // ... and as a write speed 160
        {176, false, false, 10},    // t = 99: last digit 9 goes up
        {2174, false, false, 123},  // t = 1232 -> 1230
        {2176, false, false, 123},  // t = 1233 -> 1230
        {2183, false, false, 124},  // t = 1237 -> 1240
        {2184, false, false, 124},  // t = 1238 -> 1240
        {4234, false, false, 240},  // t = 2400
        {1385, true, false, 10},    // 1x DVD (t = 785)
        {8467, false, true, 480},   // 48x CD write (t = 4799 -> 4800)
        {2183, false, true, 120},   // 124 rounds to 120 as a write speed
        {4234, true, true, 30},     // 30.7 tenths: 30
        {3000, true, true, 20},     // 21 tenths: outside 22-26, rounds to 20
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpeedTenths(c.kbs, c.dvd, c.write), c.tenths)
            << c.kbs << (c.dvd ? " dvd" : " cd") << (c.write ? " write" : " read");
    }
}

TEST(SpeedConversion, RowsAreDistinctFastestFirstAndCutToSeventeen) {
    std::vector<uint32_t> kbs;
    // Integer division cuts the figure, so 17x is 2998 instead of 2998.8. That gives t = 1699, and
    // the last digit 9 going up brings it back to 170 tenths.
    for (uint32_t x = 1; x <= 32; ++x) kbs.push_back(x * 1764 / 10);  // 1x to 32x CD
    kbs.push_back(7056);                                              // 40x twice
    kbs.push_back(7056);
    const std::vector<int32_t> row = SpeedRow(kbs, false, false);
    ASSERT_EQ(row.size(), 17u);
    EXPECT_EQ(row.front(), 400);
    for (size_t i = 1; i < row.size(); ++i) EXPECT_LT(row[i], row[i - 1]);
    EXPECT_EQ(row.back(), 170);  // 40x, 32x down to 17x: the slowest are dropped
    EXPECT_TRUE(SpeedRow({0, 10}, false, false).empty());
}

using vdrive::MediaKind;

class SpeedLists : public DiscTest {
  protected:
    // data matters only for recordable kinds, where false leaves the disc blank; pressed kinds get
    // the image either way.
    std::string Disc(MediaKind kind, bool data) {
        const std::string disc = folder_.File("disc.vd");
        const std::string image = folder_.File("image.iso");
        WriteFile(image, MakeImage(100, 100));
        if (kind == MediaKind::CdRom || kind == MediaKind::DvdRom) {
            vdrive::import_image(disc, image, kind);
        } else {
            vdrive::create_disc(disc, kind);
            if (data) {
                vdrive::ImportOptions io;
                io.mode = vdrive::ImportMode::Session;
                vdrive::import_image(disc, image, kind, io);
            }
        }
        return disc;
    }
    struct Lists {
        std::vector<int> read, write;
    };
    // The arrays are input as well: -1 asks for cached speeds only, while 7 lets the call measure.
    // As 7 is not 0, an array the call left alone would come back full and could not pass for an
    // empty list.
    static Lists Get(int h, bool measure = true) {
        Lists l{std::vector<int>(RV_SPEED_LIST_ENTRIES, measure ? 7 : -1),
                std::vector<int>(RV_SPEED_LIST_ENTRIES, measure ? 7 : -1)};
        EXPECT_EQ(RvGetDiscAdvancedInfo(h, nullptr, nullptr, nullptr, nullptr, l.read.data(),
                                        l.write.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr),
                  0);
        for (auto* v : {&l.read, &l.write}) {
            // The first 0 ends the list; without one, find returns end() and the full length
            // stays.
            v->resize(static_cast<size_t>(std::find(v->begin(), v->end(), 0) - v->begin()));
        }
        return l;
    }
};

TEST_F(SpeedLists, DvdFromGetPerformance) {
    VdriveUnit unit(Disc(MediaKind::DvdPlusR, true));
    const int h = Open({&unit});
    ASSERT_EQ(Kind(h), kMediaDvdPlusR);
    const Lists l = Get(h);
    EXPECT_EQ(l.write, (std::vector<int>{160, 80, 40}));
    // 16x reads as 161 but writes as 160, because only write speeds are rounded to a full ten.
    EXPECT_EQ(l.read, (std::vector<int>{161}));
}

TEST_F(SpeedLists, CdFromTheCapabilitiesPageAndTheDriveSpeedPutBack) {
    VdriveUnit unit(Disc(MediaKind::CdR, true));
    const int h = Open({&unit});
    ASSERT_EQ(Kind(h), kMediaCdR);
    const Lists l = Get(h);
    EXPECT_EQ(l.read, (std::vector<int>{480, 400, 320, 240, 160}));
    EXPECT_EQ(l.write, (std::vector<int>{480, 320, 240, 160, 80, 40}));
    // Cached: a second call sends nothing.
    unit.drive.clear_log();
    // Get fills its arrays with 7 again, so this call could measure too; the empty log shows that
    // the lists were kept from the first.
    EXPECT_EQ(Get(h).read, l.read);
    EXPECT_TRUE(unit.drive.log().empty());
}

TEST_F(SpeedLists, DvdWithoutGetPerformanceUsesTheCapabilitiesPage) {
    vdrive::DriveSettings s = VdriveUnit::Settings();
    s.get_performance = false;
    VdriveUnit unit(Disc(MediaKind::DvdPlusR, true), s);
    const int h = Open({&unit});
    ASSERT_EQ(Kind(h), kMediaDvdPlusR);
    const Lists l = Get(h);
    // An empty list would pass the loop below without a single comparison.
    ASSERT_FALSE(l.write.empty());
    for (size_t i = 1; i < l.write.size(); ++i) EXPECT_LT(l.write[i], l.write[i - 1]);
}

TEST_F(SpeedLists, BlankDiscsPressedMediaAndCachedOnlyRequests) {
    struct Case {
        MediaKind kind;
        bool data;
        bool measure;
        bool read_empty, write_empty;
    } cases[] = {
        {MediaKind::CdR, false, true, true, false},   // blank: no read speeds
        {MediaKind::CdRom, true, true, false, true},  // pressed: no write speeds
        {MediaKind::DvdRom, true, true, false, true},
        {MediaKind::CdR, true, false, true, true},  // -1: nothing measured, nothing sent
    };
    for (const Case& c : cases) {
        VdriveUnit unit(Disc(c.kind, c.data));
        const int h = Open({&unit});
        ASSERT_GT(Kind(h), 0);
        // Recognition has sent its commands by now, so the log will hold only those of Get.
        unit.drive.clear_log();
        const Lists l = Get(h, c.measure);
        EXPECT_EQ(l.read.empty(), c.read_empty) << int(c.kind);
        EXPECT_EQ(l.write.empty(), c.write_empty) << int(c.kind);
        // A written CD-R yields both lists in the test above, so here they are empty because of
        // the -1 request, not because of the disc.
        if (!c.measure) {
            EXPECT_TRUE(unit.drive.log().empty());
        }
        Stop();
    }
}

}  // namespace
}  // namespace rv::test
