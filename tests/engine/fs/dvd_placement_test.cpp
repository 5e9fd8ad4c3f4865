// DVD-Video and DVD-Audio placement from the information files.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../device/scratch_name.h"
#include "fs/layout.h"
#include "fs/tree_walk.h"
#include "fs_test_support.h"
#include "platform/bytes.h"

namespace rv::test {
namespace {

// Checks which disc sectors DVD-Video and DVD-Audio files get when a tree is computed. The fixture
// writes made-up files to a scratch folder, patches numbers into the information files and adds
// everything to a tree. Each test then computes the layout and compares the outcome, and in
// several cases the address of each file, with sums over those patched numbers. The helpers work
// on whichever tree tree_ names when they are called, so files must be added before the
// computation that is to see them.
class FsDvdTest : public FsTest {
  protected:
    // The base class starts the engine, so it has to run before NewTree asks the engine for a
    // tree.
    void SetUp() override {
        FsTest::SetUp();
        dir_ = ::testing::TempDir() + "/" + rv::test::ScratchName("fs_dvd_");
        os::CreateDirectory(dir_.c_str());
        tree_ = NewTree();
    }
    // The engine is stopped before the source files are deleted. The error_code overload keeps a
    // failed removal from throwing out of the teardown.
    void TearDown() override {
        FsTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Adds \FOLDER\NAME with `sectors` sectors of contents (byte `fill`), `header`
    // patched over its start.
    void Add(const std::string& folder, const std::string& name, uint32_t sectors,
             const std::vector<std::pair<size_t, uint32_t>>& be32 = {},
             const std::vector<std::pair<size_t, uint16_t>>& be16 = {},
             const std::vector<std::pair<size_t, uint8_t>>& bytes = {}) {
        // The fill byte is the first letter of the file name. The first test looks for it at
        // offset 100 of a placed sector, so no patch given to Add may cover that offset.
        std::string data(size_t{sectors} * 2048, static_cast<char>(name[0]));
        auto* p = reinterpret_cast<uint8_t*>(data.data());
        for (auto [at, v] : be32) PutBe32(p + at, v);
        for (auto [at, v] : be16) PutBe16(p + at, v);
        for (auto [at, v] : bytes) p[at] = v;
        // The folder is part of the host file's name, so equal names in two folders do not
        // overwrite each other. Adding the same file for a second tree rewrites the same host
        // file.
        std::string src = dir_ + "/" + folder + "_" + name;
        // The temporary stream is closed at the end of this statement, so the contents are on disk
        // before the tree is given the path.
        std::ofstream(src, std::ios::binary) << data;
        std::string path = "\\" + folder + "\\" + name;
        // A failed assertion leaves only Add, not the calling test, which goes on with the file
        // absent from the tree.
        ASSERT_EQ(AddFile(tree_, path.c_str(), static_cast<uint32_t>(data.size()), 1, src.c_str()),
                  0);
    }

    FsNode* Node(const std::string& path) {
        WalkInput in;
        in.mode = kWalkLookUp;
        return WalkPath(Tree(tree_), path, in).node;
    }
    // The address relative to the data area, or -1 when the file was not placed.
    long Placed(const std::string& path) {
        // A path that is not in the tree also gives -1. The flag is tested first because
        // placedAddress is read only for a node marked as placed.
        FsNode* n = Node(path);
        return n && (n->flags & kNodeOnDisc) ? static_cast<long>(n->placedAddress) : -1;
    }

    // A VIDEO_TS folder with one title set: the manager's menu at 0x10 and a title set
    // starting at sector 100 with a menu VOB and two title VOBs.
    void VideoFolder(bool with_bup = true) {
        // The expected addresses follow from these values: 0 + 0x10 puts VIDEO_TS.VOB at 16, and
        // the 100 puts VTS_01_0.IFO at 100.
        Add("VIDEO_TS", "VIDEO_TS.IFO", 2, {{0xC0, 0x10}, {0x808 + 8, 100}}, {{0x800, 1}},
            {{0x808 + 6, 1}});
        Add("VIDEO_TS", "VIDEO_TS.VOB", 4);
        // This backup is expected straight after the four-sector menu VOB, at 16 + 4 = 20. Leaving
        // it out ends the placement before the title set.
        if (with_bup) Add("VIDEO_TS", "VIDEO_TS.BUP", 2);
        // These offsets count from the title set's own start at 100: 1 gives the menu VOB 101, 10
        // gives the first title VOB 110, and 49 gives the backup 149. The second title VOB has no
        // entry and follows the first, at 110 + 20 = 130.
        Add("VIDEO_TS", "VTS_01_0.IFO", 1, {{0xC0, 1}, {0xC4, 10}, {0x0C, 49}});
        Add("VIDEO_TS", "VTS_01_0.VOB", 3);
        Add("VIDEO_TS", "VTS_01_1.VOB", 20);
        Add("VIDEO_TS", "VTS_01_2.VOB", 5);
        Add("VIDEO_TS", "VTS_01_0.BUP", 1);
    }

    // An AUDIO_TS folder with one title set and the DVD-Audio backup.
    void AudioFolder() {
        Add("AUDIO_TS", "DVDAUDIO.MKB", 2);
        Add("AUDIO_TS", "AUDIO_PP.IFO", 1);
        // Relative to this file's address, 163 in the test, 3 gives the VOB 166 and 20 gives the
        // title set 183.
        Add("AUDIO_TS", "AUDIO_TS.IFO", 2, {{0xC0, 3}, {0x30, 0}, {0x808 + 2, 20}}, {{0x800, 1}},
            {{0x808, 1}});
        Add("AUDIO_TS", "AUDIO_TS.VOB", 2);
        Add("AUDIO_TS", "AUDIO_TS.BUP", 2);
        // Counted from 183, 2 gives the AOB 185 and 29 gives the backup 212.
        Add("AUDIO_TS", "ATS_01_0.IFO", 1, {{0xC4, 2}, {0x0C, 29}});
        Add("AUDIO_TS", "ATS_01_1.AOB", 10);
        Add("AUDIO_TS", "ATS_01_0.BUP", 1);
        Add("AUDIO_TS", "DVDAUDIO.BUP", 1);
    }

    std::string dir_;
    int tree_ = 0;
};

TEST_F(FsDvdTest, VideoFilesLieWhereTheInformationFilesSay) {
    VideoFolder();
    std::string other = dir_ + "/other.txt";
    std::ofstream(other) << std::string(3000, 'o');
    // An ordinary file outside the DVD folders shows where free placement begins once the fixed
    // region is taken.
    ASSERT_EQ(AddFile(tree_, "\\other.txt", 3000, 1, other.c_str()), 0);
    ASSERT_EQ(RvFSCompute(tree_, 0, 0x1010), 0);
    const FsLayout& L = Tree(tree_).layout;
    EXPECT_EQ(L.dvdPlacement, DvdPlacement::kPlaced);
    struct Row {
        const char* path;
        long at;
    } rows[] = {
        {"\\VIDEO_TS\\VIDEO_TS.IFO", 0},   {"\\VIDEO_TS\\VIDEO_TS.VOB", 16},
        {"\\VIDEO_TS\\VIDEO_TS.BUP", 20},  {"\\VIDEO_TS\\VTS_01_0.IFO", 100},
        {"\\VIDEO_TS\\VTS_01_0.VOB", 101}, {"\\VIDEO_TS\\VTS_01_1.VOB", 110},
        {"\\VIDEO_TS\\VTS_01_2.VOB", 130}, {"\\VIDEO_TS\\VTS_01_0.BUP", 149},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Placed(r.path), r.at) << r.path;
        // placedAddress counts from the data area while dataAddress is a disc address, so the two
        // must differ by exactly dataStart.
        EXPECT_EQ(Node(r.path)->dataAddress, L.dataStart + r.at) << r.path;
    }
    EXPECT_EQ(L.fixedStart, 0u);
    // The end is exclusive: the last fixed file is the one-sector backup at 149, so 150 is the
    // first free sector.
    EXPECT_EQ(L.fixedEnd, 150u);
    EXPECT_EQ(Node("\\other.txt")->dataAddress, L.dataStart + 150) << "after the fixed region";
    // Every placed file's contents are in the image where its address says.
    std::vector<uint8_t> img = WriteToMemory(Tree(tree_));
    for (const Row& r : rows) {
        FsNode* n = Node(r.path);
        EXPECT_EQ(SectorAt(img, n->dataAddress)[100], static_cast<uint8_t>(n->name[0])) << r.path;
    }
}

// Placement goes file by file and is not rolled back: the two files handled before the gap keep
// their addresses, while the title set is never reached.
TEST_F(FsDvdTest, MissingBackupLeavesEarlierPlacements) {
    VideoFolder(false);
    ASSERT_EQ(RvFSCompute(tree_, 0, 0x1010), 0);
    EXPECT_EQ(Tree(tree_).layout.dvdPlacement, DvdPlacement::kNotApplicable);
    EXPECT_EQ(Placed("\\VIDEO_TS\\VIDEO_TS.IFO"), 0);
    EXPECT_EQ(Placed("\\VIDEO_TS\\VIDEO_TS.VOB"), 16);
    EXPECT_EQ(Placed("\\VIDEO_TS\\VTS_01_0.IFO"), -1);
}

TEST_F(FsDvdTest, NotApplicableWithoutFoldersOrUdfOrWhenSwitchedOff) {
    // The folder is called VIDEO, not VIDEO_TS, so a VOB file in it does not start the placement.
    ASSERT_EQ(AddFile(tree_, "\\VIDEO\\a.vob", 10, 1, ""), 0);
    ASSERT_EQ(RvFSCompute(tree_, 0, 0x1010), 0);
    EXPECT_EQ(Tree(tree_).layout.dvdPlacement, DvdPlacement::kNotApplicable);
    VideoFolder();
    // The same tree now has a complete VIDEO_TS folder, but the flags lack the 0x1000 bit that
    // asks for UDF.
    ASSERT_EQ(RvFSCompute(tree_, 0, 0x0010), 0);
    EXPECT_EQ(Tree(tree_).layout.dvdPlacement, DvdPlacement::kNotApplicable);
    EXPECT_EQ(Placed("\\VIDEO_TS\\VIDEO_TS.IFO"), -1);
    ASSERT_EQ(RvFSCompute(tree_, 0, 0x1010 | RV_FSC_NO_DVD_ORDER), 0);
    EXPECT_EQ(Tree(tree_).layout.dvdPlacement, DvdPlacement::kNotApplicable);
}

TEST_F(FsDvdTest, ShortInformationFileIsAFormatError) {
    Add("VIDEO_TS", "VIDEO_TS.IFO", 1);  // 2048 bytes where 4096 are read
    // The computation itself still succeeds; only the layout's dvdPlacement reports the unreadable
    // file.
    ASSERT_EQ(RvFSCompute(tree_, 0, 0x1010), 0);
    EXPECT_EQ(Tree(tree_).layout.dvdPlacement, DvdPlacement::kUnreadable);
}

TEST_F(FsDvdTest, AudioStructureFollowsTheVideoOne) {
    VideoFolder();
    AudioFolder();
    ASSERT_EQ(RvFSCompute(tree_, 0, 0x1010), 0);
    EXPECT_EQ(Tree(tree_).layout.dvdPlacement, DvdPlacement::kPlacedWithBackup);
    // The video structure ends at 150: MKB at 160, PP at 162, the manager w at 163.
    struct Row {
        const char* path;
        long at;
    } rows[] = {
        {"\\AUDIO_TS\\DVDAUDIO.MKB", 160}, {"\\AUDIO_TS\\AUDIO_PP.IFO", 162},
        {"\\AUDIO_TS\\AUDIO_TS.IFO", 163}, {"\\AUDIO_TS\\AUDIO_TS.VOB", 166},
        {"\\AUDIO_TS\\AUDIO_TS.BUP", 168}, {"\\AUDIO_TS\\ATS_01_0.IFO", 183},
        {"\\AUDIO_TS\\ATS_01_1.AOB", 185}, {"\\AUDIO_TS\\ATS_01_0.BUP", 212},
        {"\\AUDIO_TS\\DVDAUDIO.BUP", 224},
    };
    for (const Row& r : rows) EXPECT_EQ(Placed(r.path), r.at) << r.path;
}

// Each outcome of the placement, and what the computation's caller learns of it: only a
// placement without the audio backup counts as placed.
TEST_F(FsDvdTest, EveryOutcomeAndWhetherTheComputationCountsItPlaced) {
    struct Row {
        const char* what;
        // The lambdas capture the fixture, not a tree, so each adds its files to the tree_ set
        // just before it is called.
        std::function<void()> build;
        uint32_t flags;
        DvdPlacement outcome;
        int placed;
    };
    const Row rows[] = {
        {"video", [this] { VideoFolder(); }, 0x1010, DvdPlacement::kPlaced, 1},
        {"video and audio",
         [this] {
             VideoFolder();
             AudioFolder();
         },
         0x1010, DvdPlacement::kPlacedWithBackup, 0},
        {"short manager file", [this] { Add("VIDEO_TS", "VIDEO_TS.IFO", 1); }, 0x1010,
         DvdPlacement::kUnreadable, 0},
        {"backup missing", [this] { VideoFolder(false); }, 0x1010, DvdPlacement::kNotApplicable, 0},
        {"no UDF", [this] { VideoFolder(); }, 0x0010, DvdPlacement::kNotApplicable, 0},
        {"switched off", [this] { VideoFolder(); }, 0x1010 | RV_FSC_NO_DVD_ORDER,
         DvdPlacement::kNotApplicable, 0},
    };
    for (const Row& r : rows) {
        tree_ = NewTree();
        r.build();
        ComputeRequest req;
        req.flags = r.flags;
        // Starting from -1, a value the table never expects, shows whether the computation wrote
        // the result at all.
        int placed = -1;
        req.placed = &placed;
        // ComputeLayout is called directly because the request carries the pointer for the placed
        // result. It must return kOk in each row, even when the information file is unreadable.
        ASSERT_EQ(ComputeLayout(Tree(tree_), req), Status::kOk) << r.what;
        EXPECT_EQ(Tree(tree_).layout.dvdPlacement, r.outcome) << r.what;
        EXPECT_EQ(placed, r.placed) << r.what;
    }
}

}  // namespace
}  // namespace rv::test
