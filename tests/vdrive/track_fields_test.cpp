// READ DISC INFORMATION and READ TRACK INFORMATION fields that depend on the medium: the
// lead-in / lead-out addresses, the Read Compatibility LBA and the packet fields.
#include "mmc.h"

namespace vdrive::test {
namespace {

struct FieldCase {
    const char* name;
    MediaKind kind;
    uint32_t write_blocks;    // recorded in the first track before asking
    uint32_t compatibility;   // READ TRACK INFORMATION bytes 36-39 of the invisible track
    uint32_t lead_in_field;   // READ DISC INFORMATION bytes 16-19
    uint32_t lead_out_field;  // bytes 20-23
    // READ TRACK INFORMATION byte 6 bits 5-4 (Packet/Inc, FP) and bytes 20-23 (fixed packet
    // size): incremental DVD-R/-RW recording is variable packets, restricted overwrite fixed
    // packets of one ECC block (MMC-5 6.27.3, feature 0026h).
    uint8_t packet_bits = 0;
    uint32_t fixed_packet_size = 0;
    bool formatted = false;
};

constexpr uint32_t kMsf(uint8_t m, uint8_t s, uint8_t f) {
    return uint32_t(m) << 16 | uint32_t(s) << 8 | f;
}

const FieldCase kFieldCases[] = {
    // CD: MSF of the ATIP lead-in start (97:26:66) and last possible lead-out (79:59:74).
    {"CdrBlank", MediaKind::CdR, 0, 0, kMsf(97, 26, 66), kMsf(79, 59, 74)},
    {"DvdPlusRBlank", MediaKind::DvdPlusR, 0, 262144, 0, 2295104},
    {"DvdPlusRWritten", MediaKind::DvdPlusR, 32, 262144, 0, 2295104},
    {"DvdMinusRWritten", MediaKind::DvdR, 32, 0, 0, 2298496, 0x20},
    {"DvdMinusRBlank", MediaKind::DvdR, 0, 0, 0, 2298496, 0x20},
    {"DvdMinusRwSequentialBlank", MediaKind::DvdRw, 0, 0, 0, 2298496, 0x20},
    {"DvdMinusRwRestrictedOverwrite", MediaKind::DvdRw, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0x30, 16,
     true},
};

class TrackFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(TrackFields, PerMedium) {
    const FieldCase& fc = GetParam();
    CreateOptions o;
    o.formatted = fc.formatted;
    FreshDrive fresh(fc.kind, o);
    Host& h = fresh.host;
    if (fc.write_blocks) {
        ASSERT_TRUE(h.write(0, uint16_t(fc.write_blocks)).good());
    }
    auto ti = h.in(Host::track_info(0xFF), 48);
    ASSERT_EQ(ti.size(), 48u);
    EXPECT_EQ(be32(ti, 36), fc.compatibility);
    EXPECT_EQ(ti[6] & 0x30, fc.packet_bits);
    EXPECT_EQ(be32(ti, 20), fc.fixed_packet_size);
    auto di = h.disc_info();
    ASSERT_GE(di.size(), 24u);
    EXPECT_EQ(be32(di, 16), fc.lead_in_field);
    EXPECT_EQ(be32(di, 20), fc.lead_out_field);
}

INSTANTIATE_TEST_SUITE_P(VdriveMedia, TrackFields, ::testing::ValuesIn(kFieldCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(VdriveTrackFields, CompatibilityLbaIsADriveSettingAndOnlyForTheInvisibleTrack) {
    TempDir dir;
    std::string path = dir.file("plus.vd");
    create_disc(path, MediaKind::DvdPlusR);
    DriveSettings s;
    s.dvd_plus_r_compatibility_lba = 0;
    {
        Drive d(path, s);
        Host h{d};
        h.settle();
        EXPECT_EQ(be32(h.in(Host::track_info(0xFF), 48), 36), 0u);
    }
    Drive d(path, DriveSettings{});
    Host h{d};
    h.settle();
    ASSERT_TRUE(h.write(0, 64).good());
    ASSERT_TRUE(h.run(Host::close(1, 1)).good());
    EXPECT_EQ(be32(h.in(Host::track_info(1), 48), 36), 0u);  // a closed track: not given
    auto next = h.in(Host::track_info(0xFF), 48);
    EXPECT_EQ(next[2], 2);
    EXPECT_EQ(be32(next, 36), 262144u);
    // A later session's lead-in field is its first block.
    ASSERT_TRUE(h.run(Host::close(2)).good());
    auto di = h.disc_info();
    EXPECT_EQ(be32(di, 16), h.nwa());
    EXPECT_GT(h.nwa(), 64u);
}

}  // namespace
}  // namespace vdrive::test
