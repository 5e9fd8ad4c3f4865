// SEND OPC INFORMATION (MMC-5 6.36): the drive calibrates (DoOpc) or takes the host's OPC
// table, and READ DISC INFORMATION lists the table for the loaded medium.
#include "mmc.h"

namespace vdrive::test {
namespace {

std::vector<uint8_t> send_opc(bool do_opc, uint16_t length) {
    return {0x54, uint8_t(do_opc ? 1 : 0), 0, 0, 0, 0, 0, uint8_t(length >> 8), uint8_t(length), 0};
}

struct OpcCase {
    const char* name;
    MediaKind kind;
    bool do_opc;
    std::vector<uint8_t> table;  // parameter list sent
    Sense expect;
    uint8_t tables_after;  // READ DISC INFORMATION byte 33
};

const OpcCase kOpcCases[] = {
    {"CalibrateCdR", MediaKind::CdR, true, {}, {}, 1},
    {"CalibrateDvdPlusR", MediaKind::DvdPlusR, true, {}, {}, 1},
    {"HostTableOfTwo",
     MediaKind::DvdR,
     false,
     {0x15, 0xA4, 1, 2, 3, 4, 5, 6, 0x0B, 0x12, 6, 5, 4, 3, 2, 1},
     {},
     2},
    {"TableNotWholeEntries", MediaKind::CdRw, false, {0x1B, 0x90, 1, 2, 3}, {0x05, 0x1A, 0x00}, 0},
    {"PressedDisc", MediaKind::DvdRom, true, {}, {0x05, 0x30, 0x05}, 0},
};

class Opc : public ::testing::TestWithParam<OpcCase> {};

TEST_P(Opc, CalibrationAndTables) {
    const OpcCase& oc = GetParam();
    TempDir dir;
    const std::string path = dir.file("disc.vd");
    if (oc.kind == MediaKind::DvdRom) {
        const std::string image = dir.file("image.iso");
        std::vector<char> zeros(2048 * 32);
        FILE* f = std::fopen(image.c_str(), "wb");
        std::fwrite(zeros.data(), 1, zeros.size(), f);
        std::fclose(f);
        import_image(path, image, oc.kind);
    } else {
        create_disc(path, oc.kind);
    }
    Drive d(path, DriveSettings{});
    Host h{d};
    h.settle();
    std::vector<uint8_t> table = oc.table;
    const auto cdb = send_opc(oc.do_opc, uint16_t(table.size()));
    EXPECT_EQ(h.sense_of(cdb, table.empty() ? Direction::None : Direction::Out,
                         table.empty() ? nullptr : &table),
              oc.expect);
    auto di = h.in({0x51, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 256);
    ASSERT_GE(di.size(), 34u);
    EXPECT_EQ(di[33], oc.tables_after);
    ASSERT_EQ(di.size(), 34u + 8 * oc.tables_after);
    EXPECT_EQ(be16(di, 0), di.size() - 2);
    if (!oc.do_opc && oc.tables_after > 0) {
        EXPECT_TRUE(std::equal(table.begin(), table.end(), di.begin() + 34));
    }
    if (oc.do_opc && oc.tables_after > 0) {
        EXPECT_GT(be16(di, 34), 0u) << "the entry names the speed it was calibrated for";
    }
    // A medium change forgets the calibration.
    if (oc.tables_after > 0) {
        ASSERT_TRUE(d.eject());
        d.close_tray();
        h.settle();
        EXPECT_EQ(h.disc_info()[33], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(VdriveMedia, Opc, ::testing::ValuesIn(kOpcCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(VdriveOpc, DrivesWithoutTheCommandRefuseTheOpcode) {
    TempDir dir;
    const std::string path = dir.file("cd.vd");
    create_disc(path, MediaKind::CdR);
    DriveSettings s;
    s.send_opc = false;
    Drive d(path, s);
    Host h{d};
    h.settle();
    EXPECT_EQ(h.sense_of(send_opc(true, 0)), (Sense{0x05, 0x20, 0x00}));
}

}  // namespace
}  // namespace vdrive::test
