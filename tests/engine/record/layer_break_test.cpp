// The layer break of a double-layer DVD+R: the DVD-Video cell boundary search over a
// small synthetic title set, the relayout that brings the boundary onto an ECC block,
// and the preset and default breaks.
#include "record/layer_break.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "../device/scratch_name.h"
#include "../fs/fs_test_support.h"
#include "fs/tree_walk.h"
#include "platform/bytes.h"

namespace rv::test {
namespace {

constexpr uint32_t kCells = 6, kCellSectors = 100;

class LayerBreakTest : public FsTest {
  protected:
    void SetUp() override {
        FsTest::SetUp();
        dir_ = ::testing::TempDir() + "/" + rv::test::ScratchName("layer_break_");
        os::CreateDirectory(dir_.c_str());
        tree_ = NewTree();
    }
    void TearDown() override {
        FsTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void Add(const std::string& name, const std::string& data) {
        const std::string src = dir_ + "/" + name;
        std::ofstream(src, std::ios::binary) << data;
        const std::string path = "\\VIDEO_TS\\" + name;
        ASSERT_EQ(AddFile(tree_, path.c_str(), static_cast<uint32_t>(data.size()), 1, src.c_str()),
                  0);
    }

    // A title set of one program chain with six cells of 100 sectors; the cells in
    // `seamless` carry the seamless playback flag (no layer change there).
    void Title(const std::vector<uint32_t>& seamless) {
        std::string vmg(2 * 2048, '\0');
        auto* m = reinterpret_cast<uint8_t*>(vmg.data());
        PutBe16(m + 0x800, 1);      // one title set,
        m[0x808 + 6] = 1;           // number 1,
        PutBe32(m + 0x808 + 8, 8);  // at sector 8 of the data area
        Add("VIDEO_TS.IFO", vmg);
        Add("VIDEO_TS.BUP", vmg);

        std::string vts(2 * 2048, '\0');
        auto* v = reinterpret_cast<uint8_t*>(vts.data());
        const uint32_t title_start = 2, last = 2 + kCells * kCellSectors + 2 - 1;
        PutBe32(v + 0x0C, last);
        PutBe32(v + 0xC4, title_start);
        PutBe32(v + 0xCC, 1);  // program chain table in sector 1
        uint8_t* pgcit = v + 2048;
        PutBe16(pgcit, 1);
        PutBe32(pgcit + 12, 0x10);  // the first program chain 16 bytes in
        uint8_t* pgc = pgcit + 0x10;
        pgc[3] = kCells;
        PutBe16(pgc + 0xE8, 0x100);
        for (uint32_t i = 0; i < kCells; ++i) {
            uint8_t* c = pgc + 0x100 + 24 * i;
            for (uint32_t s : seamless) {
                if (s == i) c[0] = 0x08;
            }
            PutBe32(c + 8, i * kCellSectors);
            PutBe32(c + 20, i * kCellSectors + kCellSectors - 1);
        }
        Add("VTS_01_0.IFO", vts);
        Add("VTS_01_1.VOB", std::string(size_t{kCells} * kCellSectors * 2048, 'v'));
        Add("VTS_01_0.BUP", vts);
        ASSERT_EQ(RvFSCompute(tree_, 0, 0x1010), 0);
        ASSERT_EQ(Tree(tree_).layout.dvdPlacement, DvdPlacement::kPlaced);
    }

    uint32_t Address(const std::string& name) {
        WalkInput in;
        in.mode = kWalkLookUp;
        return WalkPath(Tree(tree_), "\\VIDEO_TS\\" + name, in).node->dataAddress;
    }
    uint32_t VobStart() { return Address("VTS_01_0.IFO") + 2; }
    uint32_t Total() { return Tree(tree_).layout.totalSectors; }

    std::string dir_;
    int tree_ = 0;
};

TEST_F(LayerBreakTest, CellSearchFindsTheNonSeamlessCellAtOrBeforeTheMiddle) {
    Title({3, 4});
    const uint32_t vob = VobStart(), total = Total();
    ASSERT_EQ(Address("VTS_01_1.VOB"), vob);
    struct Case {
        const char* what;
        uint32_t free_blocks, minimum, want;
    } cases[] = {
        // The middle in cell 4: back over the seamless cells 4 and 3 to cell 2.
        {"middle in a seamless run", 2 * (vob + 450), 0, vob + 200},
        {"middle in cell 2", 2 * (vob + 250), 0, vob + 200},
        {"middle in cell 5", 2 * (vob + 550), 0, vob + 500},
        // A middle exactly on a cell's first sector: the break lies there.
        {"middle on cell 5's start", 2 * (vob + 500), 0, vob + 500},
        {"minimum at half the title", 2 * (vob + 450), total / 2, vob + 200},
        {"disc smaller than the title", total - 16, 0, 0},
        {"title smaller than half the disc", 2 * total + 32, 0, 0},
        {"minimum beyond half the title", 2 * (vob + 450), total / 2 + 16, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindVideoLayerBreak(Tree(tree_), c.free_blocks, c.minimum), c.want) << c.what;
    }
}

TEST_F(LayerBreakTest, NoQualifyingCellGivesNoBreak) {
    Title({0, 1, 2, 3, 4, 5});
    EXPECT_EQ(FindVideoLayerBreak(Tree(tree_), 2 * (VobStart() + 450), 0), 0u);
}

TEST_F(LayerBreakTest, BoundaryBelowHalfTheTitleGivesNoBreak) {
    Title({1, 2, 3, 4, 5});
    // Back from cell 4 to cell 0, the title's first sector: too early for layer 0's end.
    ASSERT_LT(VobStart(), Total() / 2);
    EXPECT_EQ(FindVideoLayerBreak(Tree(tree_), 2 * (VobStart() + 450), 0), 0u);
}

TEST_F(LayerBreakTest, BoundaryOffAnEccBlockMovesTheTitle) {
    Title({});
    const uint32_t vob = VobStart();
    const uint32_t free_blocks = 2 * (vob + 450);  // the break is cell 4's first sector
    const uint32_t first = FindVideoLayerBreak(Tree(tree_), free_blocks, 0);
    ASSERT_EQ(first, vob + 400);
    const uint32_t ifo = Address("VIDEO_TS.IFO");

    InputStream s;
    s.tree = &Tree(tree_);
    s.track.size = static_cast<int32_t>(Total());
    const uint32_t b = ChooseLayerBreak(s, free_blocks, 0);
    EXPECT_EQ(b % 16, 0u) << b;
    if (first % 16 != 0) {
        // VIDEO_TS.IFO moves by what the boundary lacked of a multiple of 16, and the
        // title moves with it.
        EXPECT_EQ(Address("VIDEO_TS.IFO"), ifo + 16 - first % 16);
        EXPECT_EQ(b, first + 16 - first % 16);
    } else {
        EXPECT_EQ(b, first);
    }
    EXPECT_EQ(s.track.size, static_cast<int32_t>(Total()));
    EXPECT_EQ(s.total.load(), Total());
}

TEST_F(LayerBreakTest, PresetAndDefaultBreaks) {
    Title({});
    InputStream s;
    s.tree = &Tree(tree_);
    s.track.size = 1000;
    s.layer_break = 700;
    EXPECT_EQ(ChooseLayerBreak(s, 1000, 0), 700u);
    EXPECT_EQ(ChooseLayerBreak(s, 1000, 900), 900u);  // never below the minimum
    s.layer_break = 0;
    // No cell boundary suits a disc of 100000 sectors: half the track, rounded to 16.
    EXPECT_EQ(ChooseLayerBreak(s, 100000, 0), (1000u + 15) / 32 * 16 + 16);
    EXPECT_EQ(ChooseLayerBreak(s, 100000, 30000), 30000u);
    // A stream without a placed DVD-Video structure takes the default at once.
    s.tree->layout.dvdPlacement = DvdPlacement::kNotApplicable;
    EXPECT_EQ(ChooseLayerBreak(s, 2 * (VobStart() + 450), 0), 512u);
}

}  // namespace
}  // namespace rv::test
