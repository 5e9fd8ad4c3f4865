// READ DVD STRUCTURE format 11h (MMC-5 6.22.3): the ADIP information of DVD+R/+RW, with the
// disc manufacturer and media type ids that format 00h repeats; other media refuse it.
#include "mmc.h"

namespace vdrive::test {
namespace {

std::vector<uint8_t> read_structure(uint8_t format, uint16_t alloc) {
    return {0xAD, 0, 0, 0, 0, 0, 0, format, uint8_t(alloc >> 8), uint8_t(alloc), 0, 0};
}

struct AdipCase {
    const char* name;
    MediaKind kind;
    bool offered;
    uint8_t category;    // ADIP byte 0: disc category and version
    uint8_t layer_type;  // byte 2 bits 3-0
    const char* media_type;
};

const AdipCase kAdipCases[] = {
    {"DvdPlusR", MediaKind::DvdPlusR, true, 0xA1, 0x02, "R01"},
    {"DvdPlusRw", MediaKind::DvdPlusRw, true, 0x92, 0x04, "W01"},
    {"DvdMinusR", MediaKind::DvdR, false, 0, 0, ""},
    {"DvdRam", MediaKind::DvdRam, false, 0, 0, ""},
};

class Adip : public ::testing::TestWithParam<AdipCase> {};

TEST_P(Adip, MediaIdentity) {
    const AdipCase& ac = GetParam();
    TempDir dir;
    const std::string path = dir.file("disc.vd");
    create_disc(path, ac.kind);
    Drive d(path, DriveSettings{});
    Host h{d};
    h.settle();
    // The list of structures (format FFh) names 11h exactly where it is answered.
    auto list = h.in(read_structure(0xFF, 256), 256);
    bool listed = false;
    for (std::size_t i = 4; i + 4 <= list.size(); i += 4) listed |= list[i] == 0x11;
    EXPECT_EQ(listed, ac.offered);
    if (!ac.offered) {
        EXPECT_EQ(h.sense_of(read_structure(0x11, 260)), (Sense{0x05, 0x24, 0x00}));
        return;
    }
    auto a = h.in(read_structure(0x11, 260), 260);
    ASSERT_EQ(a.size(), 260u);
    EXPECT_EQ(be16(a, 0), 258u);
    EXPECT_EQ(a[4], ac.category);
    EXPECT_EQ(a[4 + 2] & 0x0F, ac.layer_type);
    EXPECT_EQ(be32(a, 4 + 4) & 0xFFFFFF, 0x030000u);  // data zone start PSN
    EXPECT_EQ(be32(a, 4 + 8) & 0xFFFFFF, 0x030000u + 2295104 - 1);
    const std::string manufacturer(a.begin() + 4 + 19, a.begin() + 4 + 27);
    EXPECT_EQ(manufacturer.substr(0, manufacturer.find('\0')), "VDRIVE");
    EXPECT_EQ(std::string(a.begin() + 4 + 27, a.begin() + 4 + 30), ac.media_type);
    // Physical format information (00h) carries the same ids in its disc-specific bytes.
    auto pfi = h.in(read_structure(0x00, 2052), 2052);
    ASSERT_EQ(pfi.size(), 2052u);
    EXPECT_TRUE(std::equal(a.begin() + 4 + 19, a.begin() + 4 + 31, pfi.begin() + 4 + 19));
}

INSTANTIATE_TEST_SUITE_P(VdriveMedia, Adip, ::testing::ValuesIn(kAdipCases),
                         [](const auto& p) { return std::string(p.param.name); });

// SEND DISC STRUCTURE format 0Fh and READ DISC STRUCTURE format 0Dh (MMC-5 6.33.2.4,
// 6.22.3): the time stamp goes into the recording management data of DVD-R and DVD-RW
// media, a DVD-RW in restricted overwrite included; other media refuse both.
struct TimeStampCase {
    const char* name;
    MediaKind kind;
    bool formatted;
    bool taken;
};

const TimeStampCase kTimeStampCases[] = {
    {"DvdMinusR", MediaKind::DvdR, false, true},
    {"DvdRwSequential", MediaKind::DvdRw, false, true},
    {"DvdRwRestrictedOverwrite", MediaKind::DvdRw, true, true},
    {"DvdPlusRw", MediaKind::DvdPlusRw, true, false},
    {"DvdPlusR", MediaKind::DvdPlusR, false, false},
};

class TimeStamp : public ::testing::TestWithParam<TimeStampCase> {};

TEST_P(TimeStamp, IsKeptInTheRecordingManagementData) {
    const TimeStampCase& tc = GetParam();
    CreateOptions o;
    o.formatted = tc.formatted;
    FreshDrive fresh(tc.kind, o);
    Host& h = fresh.host;
    std::vector<uint8_t> stamp(22, 0);
    stamp[1] = 20;
    const std::string digits = "20261222193700";
    std::copy(digits.begin(), digits.end(), stamp.begin() + 8);
    const std::vector<uint8_t> send = {0xBF, 0, 0, 0, 0, 0, 0, 0x0F, 0, 22, 0, 0};
    auto list = h.in(read_structure(0xFF, 256), 256);
    bool listed = false;
    uint32_t rma_listed_length = 0;
    for (std::size_t i = 4; i + 4 <= list.size(); i += 4) {
        listed |= list[i] == 0x0F;
        if (list[i] == 0x0D) rma_listed_length = be16(list, i + 2);
    }
    EXPECT_EQ(listed, tc.taken);
    if (!tc.taken) {
        EXPECT_EQ(h.sense_of(send, Direction::Out, &stamp), (Sense{0x05, 0x24, 0x00}));
        EXPECT_EQ(h.sense_of(read_structure(0x0D, 2058)), (Sense{0x05, 0x24, 0x00}));
        return;
    }
    ASSERT_EQ(h.sense_of(send, Direction::Out, &stamp), Sense{});
    auto rma = h.in(read_structure(0x0D, 2058), 2058);
    ASSERT_GE(rma.size(), 26u);
    EXPECT_EQ(rma_listed_length, be16(rma, 0) + 2);  // the list gives the whole reply's length
    EXPECT_EQ(std::string(rma.begin() + 8 + 4, rma.begin() + 8 + 18), digits);
}

INSTANTIATE_TEST_SUITE_P(VdriveMedia, TimeStamp, ::testing::ValuesIn(kTimeStampCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vdrive::test
