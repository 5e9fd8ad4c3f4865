// The tray (MMC-5 6.40 START STOP UNIT): opening it leaves the disc in the tray, closing it
// loads the same disc again with a medium-changed attention, whatever was recorded on it.
#include "mmc.h"

namespace vdrive::test {
namespace {

const std::vector<uint8_t> kTur = {0x00, 0, 0, 0, 0, 0};
constexpr Sense kOk{};
constexpr Sense kTrayOpen{0x02, 0x3A, 0x02};
constexpr Sense kChanged{0x06, 0x28, 0x00};

struct TrayCase {
    const char* name;
    MediaKind kind;
    bool formatted;
    uint16_t profile;
};

const TrayCase kTrayCases[] = {
    {"CdR", MediaKind::CdR, false, 0x0009},
    {"DvdPlusR", MediaKind::DvdPlusR, false, 0x001B},
    {"DvdMinusR", MediaKind::DvdR, false, 0x0011},
    {"DvdPlusRw", MediaKind::DvdPlusRw, true, 0x001A},
    {"DvdMinusRwRestrictedOverwrite", MediaKind::DvdRw, true, 0x0013},
};

class Tray : public ::testing::TestWithParam<TrayCase> {};

// The reload a burning tool does after recording: eject (Immed), eject again, load (Immed).
TEST_P(Tray, EjectThenLoadKeepsTheRecordedDisc) {
    const TrayCase& tc = GetParam();
    CreateOptions o;
    o.formatted = tc.formatted;
    FreshDrive fresh(tc.kind, o);
    Drive& d = fresh.drive;
    Host& h = fresh.host;
    const std::string& path = fresh.path;
    ASSERT_TRUE(h.write(0, 16, 2048, 0x5A).good());
    const auto before = h.in(Host::track_info(1), 48);

    EXPECT_EQ(h.sense_of({0x1B, 0x01, 0, 0, 0x02, 0}), kOk);
    EXPECT_EQ(h.sense_of(kTur), kTrayOpen);
    EXPECT_EQ(h.sense_of({0x1B, 0x00, 0, 0, 0x02, 0}), kOk);  // already open
    EXPECT_TRUE(d.tray_open());
    EXPECT_FALSE(d.has_medium());
    EXPECT_EQ(d.medium_path(), path);
    EXPECT_EQ(h.sense_of({0x1B, 0x01, 0, 0, 0x03, 0}), kOk);
    EXPECT_EQ(h.sense_of(kTur), kChanged);
    EXPECT_EQ(h.sense_of(kTur), kOk);
    EXPECT_EQ(h.profile(), tc.profile);
    EXPECT_EQ(h.in(Host::track_info(1), 48), before);
    std::vector<uint8_t> block(2048);
    ASSERT_TRUE(h.run(Host::read10(3, 1), Direction::In, &block).good());
    EXPECT_EQ(block[0], 0x5A);
}

INSTANTIATE_TEST_SUITE_P(VdriveMedia, Tray, ::testing::ValuesIn(kTrayCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(VdriveTray, FrontButtonAndOperatorChanges) {
    TempDir dir;
    const std::string a = dir.file("a.vd"), b = dir.file("b.vd");
    create_disc(a, MediaKind::DvdPlusR);
    create_disc(b, MediaKind::CdR);
    Drive d(a, DriveSettings{});
    Host h{d};
    h.settle();
    // The front button opens the tray; closing it by hand loads the disc lying there.
    ASSERT_TRUE(d.eject());
    EXPECT_EQ(h.sense_of(kTur), kTrayOpen);
    d.close_tray();
    EXPECT_TRUE(d.has_medium());
    EXPECT_EQ(h.sense_of(kTur), kChanged);
    EXPECT_EQ(h.profile(), 0x001B);
    // Another disc put in the open tray replaces the one there.
    ASSERT_TRUE(d.eject());
    d.load(b);
    EXPECT_EQ(h.sense_of(kTur), kChanged);
    EXPECT_EQ(h.profile(), 0x0009);
    // A disc pulled out of the drive is gone: closing the tray finds nothing.
    d.add_fault(Fault::remove_medium_at(0x00, 1));
    EXPECT_EQ(h.sense_of(kTur), kTrayOpen);
    EXPECT_EQ(h.sense_of({0x1B, 0, 0, 0, 0x03, 0}), kOk);
    EXPECT_EQ(h.sense_of(kTur), (Sense{0x02, 0x3A, 0x01}));
    EXPECT_FALSE(d.medium_path());
}

TEST(VdriveTray, LoadingAClosedTrayChangesNothing) {
    TempDir dir;
    const std::string a = dir.file("a.vd");
    create_disc(a, MediaKind::DvdR);
    Drive d(a, DriveSettings{});
    Host h{d};
    h.settle();
    EXPECT_EQ(h.sense_of({0x1B, 0, 0, 0, 0x03, 0}), kOk);
    EXPECT_EQ(h.sense_of(kTur), kOk);  // no attention: the disc never left
}

}  // namespace
}  // namespace vdrive::test
