// The layout computation: totals, rounding, region addresses, measuring and relocation.
#include "fs/layout.h"

#include <cstring>
#include <string>

#include "fs/tree_walk.h"
#include "fs_test_support.h"

namespace rv::test {
namespace {

using FsLayoutTest = FsTest;

// Looks a path up without adding it. Results other than an existing node become null, so the tests
// that use the pointer directly rely on having added that path before.
FsNode* Find(int tree, const char* path) {
    WalkInput in;
    in.mode = kWalkLookUp;
    WalkResult r = WalkPath(*LookupTree(tree), path, in);
    return r.code == kWalkExisted ? r.node : nullptr;
}

TEST_F(FsLayoutTest, EmptyTreeForCds) {
    int h = NewTree();
    ASSERT_EQ(RvFSCompute(h, 0, 0x90), 0);
    const FsLayout& L = Tree(h).layout;
    EXPECT_EQ(L.iso.pathTableBytes, 10u);
    EXPECT_EQ(L.joliet.pathTableBytes, 10u);
    // Counts both tables, the little-endian and the big-endian one, at one sector each.
    EXPECT_EQ(L.iso.pathTableSectors, 2u);
    EXPECT_EQ(L.iso.dirSectors, 1u);
    EXPECT_EQ(L.joliet.dirSectors, 1u);
    // 32 sectors up to the first table, then two tables and one directory for each of the two
    // trees: 32 + 3 + 3 = 38.
    EXPECT_EQ(L.structureSectors, 38u);
    EXPECT_EQ(L.totalSectors, 304u);
    EXPECT_EQ(L.iso.tableL, 32u);
    EXPECT_EQ(L.iso.tableM, 33u);
    EXPECT_EQ(L.iso.dirs, 34u);
    EXPECT_EQ(L.joliet.tableL, 35u);
    EXPECT_EQ(L.joliet.tableM, 36u);
    EXPECT_EQ(L.joliet.dirs, 37u);
    EXPECT_EQ(L.dataStart, 38u);
    EXPECT_EQ(L.sectorSize, 2048u);
    EXPECT_EQ(L.dvdPlacement, DvdPlacement::kNotApplicable);
    EXPECT_EQ(Tree(h).root->isoExtent, 34u);
    EXPECT_EQ(Tree(h).root->jolietExtent, 37u);
}

TEST_F(FsLayoutTest, EmptyTreeForDvds) {
    int h = NewTree();
    ASSERT_EQ(RvFSCompute(h, 0, 0x1010), 0);
    const FsLayout& L = Tree(h).layout;
    EXPECT_EQ(L.descriptorArea, 272u);
    // The 272 sectors of the descriptor area, two path tables, one directory and four UDF sectors
    // make 279. The total then goes up to 288.
    EXPECT_EQ(L.structureSectors, 279u);
    EXPECT_EQ(L.totalSectors, 288u);
    EXPECT_EQ(L.iso.tableL, 272u);
    EXPECT_EQ(L.iso.dirs, 274u);
    EXPECT_EQ(L.udf.area, 275u);
    EXPECT_EQ(L.udf.partitionStart, 275u);
    EXPECT_EQ(L.udf.sectors, 4u);
    // Counted from the partition's start, so the root's file entry is at 275 + 2 = 277 in the
    // image.
    EXPECT_EQ(Tree(h).root->udfLocation, 2u) << "partition-relative";
    // One identifier, the entry for the parent: 38 fixed bytes and no name, rounded up to a
    // multiple of four.
    EXPECT_EQ(Tree(h).root->udfBytes, 40u);
}

TEST(FsLayoutRounding, TotalsRoundUpAsTheImageEndRequires) {
    struct Row {
        uint32_t total, flags, expect;
    } rows[] = {
        {38, 0x90, 304},
        {304, 0x90, 320},
        {310, 0x90, 320},
        {300, 0x90, 304},
        {279, 0x1010, 288},
        {287, 0x1010, 320},
        {319, 0x1010, 352},
        {310, 0x10090, 480},
        {130, 0x10090, 304},
        {150, 0x10090, 320},
        // Two sectors of padding at least: a track-at-once run-out takes them.
        {318, 0x90, 320},
        {319, 0x90, 336},
        {335, 0x10090, 512},
    };
    // With 0x90 the results are multiples of 16 and with 0x1010 multiples of 32: 319 plus the two
    // sectors is 321, which gives 336 and 352. The rows with 0x10090 also end on multiples of 16,
    // but with at least 170 sectors added, as from 310 to 480.
    for (const Row& r : rows) EXPECT_EQ(RoundTotal(r.total, r.flags), r.expect) << r.total;
}

TEST_F(FsLayoutTest, DriveArgumentBelowZeroMovesTheImage) {
    int h = NewTree();
    ASSERT_EQ(AddFile(h, "\\a", 5000), 0);
    for (uint32_t flags : {0x90u, 0x1010u}) {
        ASSERT_EQ(RvFSCompute(h, -1000, flags), 0);
        const FsLayout& L = Tree(h).layout;
        EXPECT_EQ(L.startAddress, 1000u);
        EXPECT_EQ(L.firstEmitted, 1000u);
        EXPECT_EQ(L.iso.tableL, 1000u + L.descriptorArea);
        // The only file takes the first data sector, and its address is absolute, with the start
        // of 1000 already in it.
        EXPECT_EQ(Find(h, "\\a")->dataAddress, L.dataStart);
        // A UDF partition of an image that does not start at 0 begins at 272 (an image
        // without UDF has no partition).
        if (flags & kFscUdf) {
            // Compare the empty DVD tree at start 0, where the partition begins at 275, behind the
            // ISO structures.
            EXPECT_EQ(L.udf.partitionStart, 272u);
        }
    }
}

TEST_F(FsLayoutTest, ThirtyLongNamesFillTheFirstSectorExactly) {
    int h = NewTree();
    for (int i = 0; i < 31; ++i) {
        // One-digit numbers get a leading zero, so all names have 30 characters and take equal
        // space.
        std::string p = "\\" + std::string(28, 'n') + (i < 10 ? "0" : "") + std::to_string(i);
        ASSERT_EQ(AddDir(h, p.c_str()), 0);
    }
    ASSERT_EQ(RvFSCompute(h, 0, 0x20), 0);
    EXPECT_EQ(Tree(h).root->isoSectors, 2u) << "68 + 30 x 66 = 2048; the 31st starts sector 2";
    // Without the 31st name the directory must shrink again when the layout is computed anew.
    ASSERT_EQ(RvFSErase(h, ("\\" + std::string(28, 'n') + "30").c_str()), 0);
    ASSERT_EQ(RvFSCompute(h, 0, 0x20), 0);
    EXPECT_EQ(Tree(h).root->isoSectors, 1u);
}

// Directories are walked in name order, whatever the order of adding: \a, \b\x, \b\y, \c. They
// take 1, 2, 2 and 0 sectors, which gives the offsets 0, 1, 3 and 5 and the sum of 5. The empty
// file still gets an address but takes no space.
TEST_F(FsLayoutTest, DataFollowsPreOrderAndRecomputingIsStable) {
    int h = NewTree();
    ASSERT_EQ(AddFile(h, "\\b\\y", 4096), 0);
    ASSERT_EQ(AddFile(h, "\\a", 1), 0);
    ASSERT_EQ(AddFile(h, "\\b\\x", 2049), 0);
    ASSERT_EQ(AddFile(h, "\\c", 0), 0);
    // The address 100 counts from the start of the data area, and two sectors put the end of the
    // fixed part at 102. The high bit in the next file's address makes it absolute: 0x80000500
    // means sector 0x500, outside this image's own data.
    ASSERT_EQ(RvFSNewFileEx(h, "\\fixed", "", 0, 0, 0, 4096, 100, 0, nullptr, 0), 0);
    ASSERT_EQ(RvFSNewFileEx(h, "\\old", "", 0, 0, 0, 4096, 0x80000500u, 0, nullptr, 0), 0);
    // The second pass starts with addresses the first one filled in. They must not be taken for
    // addresses the caller asked for, nor may the data start be added to \fixed twice.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_EQ(RvFSCompute(h, 0, 0x1010), 0);
        const FsLayout& L = Tree(h).layout;
        EXPECT_EQ(L.fixedStart, 100u);
        EXPECT_EQ(L.fixedEnd, 102u);
        EXPECT_EQ(L.dataSectors, 5u);
        uint32_t base = L.dataStart + L.fixedEnd;
        EXPECT_EQ(Find(h, "\\a")->dataAddress, base);
        EXPECT_EQ(Find(h, "\\b\\x")->dataAddress, base + 1);
        EXPECT_EQ(Find(h, "\\b\\y")->dataAddress, base + 3);
        EXPECT_EQ(Find(h, "\\c")->dataAddress, base + 5);
        EXPECT_EQ(Find(h, "\\fixed")->dataAddress, L.dataStart + 100) << "pass " << pass;
        EXPECT_EQ(Find(h, "\\old")->dataAddress, 0x500u);
        EXPECT_EQ(L.totalSectors, RoundTotal(L.structureSectors + 5, 0x1010));
        EXPECT_EQ(Tree(h).fileCount, 6);
        // The root counts as a directory, beside \b.
        EXPECT_EQ(Tree(h).dirCount, 2);
    }
}

// The numbers go by level, and within a level the children of \a come before those of \b. A parent
// thus always has a lower number than its children, which the path table needs because its records
// name the parent by number.
TEST_F(FsLayoutTest, DirectoriesAreNumberedLevelByLevel) {
    int h = NewTree();
    for (const char* p : {"\\b\\b2\\deep\\", "\\a\\a1\\", "\\b\\b1\\", "\\a\\a2\\"})
        ASSERT_EQ(AddDir(h, p), 0);
    ASSERT_EQ(RvFSCompute(h, 0, 0x10), 0);
    struct Row {
        const char* path;
        uint16_t number;
    } rows[] = {{"\\a", 2},     {"\\b", 3},     {"\\a\\a1", 4},      {"\\a\\a2", 5},
                {"\\b\\b1", 6}, {"\\b\\b2", 7}, {"\\b\\b2\\deep", 8}};
    for (const Row& r : rows) EXPECT_EQ(Find(h, r.path)->dirNumber, r.number) << r.path;
    EXPECT_EQ(Tree(h).root->dirNumber, 1);
    // 10 for the root, 8 + 1 + 1 for each one-letter name, 8 + 2 for the others.
    EXPECT_EQ(Tree(h).layout.iso.pathTableBytes, 10u + 2 * 10u + 4 * 10u + 12u);
}

TEST_F(FsLayoutTest, UdfMeasuresIdentifiersAcrossSectors) {
    int h = NewTree();
    // 40 + 51 x 44 = 2284 bytes of identifiers: two identifier sectors.
    for (int i = 0; i < 51; ++i) ASSERT_EQ(AddFile(h, ("\\f" + std::to_string(i)).c_str(), 1), 0);
    ASSERT_EQ(RvFSCompute(h, 0, 0x1010), 0);
    const FsNode& root = *Tree(h).root;
    // An identifier takes 38 bytes, one for the character coding and the name, rounded up to a
    // multiple of four: 41 for "f0" and 42 for "f10" both become 44.
    EXPECT_EQ(root.udfBytes, 40u + 51 * 44u);
    // The root's file entry is at 2 and its identifiers fill 3 and 4, so the first file's entry
    // follows at 5. Each of the 51 files then adds one sector to the area.
    EXPECT_EQ(Find(h, "\\f0")->udfLocation, 2u + 3u);
    EXPECT_EQ(Tree(h).layout.udf.sectors, 2u + 3u + 51u);
}

TEST_F(FsLayoutTest, RecordsOverTheirLengthLimitAreRefused) {
    int h = NewTree();
    std::vector<uint8_t> su(200, 1);
    std::string name = "\\" + std::string(64, 'd');
    ASSERT_EQ(RvFSNewDirEx(h, name.c_str(), 0, static_cast<int>(su.size()), su.data(), 0), 0);
    EXPECT_EQ(RvFSCompute(h, 0, 0x10), 0);
    // A record's length is kept in one byte. The Joliet name alone takes 128 bytes, so 33 + 128 +
    // 200 is well over 255.
    EXPECT_EQ(RvFSCompute(h, 0, 0x40), 22) << "a 64-character Joliet name and 200 bytes";
}

// Drive facts handed in directly: the steps that need a drive.
TEST_F(FsLayoutTest, DriveFactsGiveStartFillAndDoubleLayerMinimum) {
    int h = NewTree();
    ASSERT_EQ(AddFile(h, "\\a", 2048 * 10), 0);
    FsTree& t = Tree(h);
    DriveFacts dl;
    dl.mediaKind = kMediaDvdRDl;
    dl.nextWritableAddress = 0;
    ComputeRequest req;
    req.flags = 0x1010;
    // The request keeps a pointer, so the facts must outlive the computation, and later changes to
    // them are seen by the next one.
    req.facts = &dl;
    // Disc at once: the minimum size, but no layer jump set-up.
    LayerJumpPlan plan;
    ASSERT_EQ(ComputeLayout(t, req, &plan), Status::kOk);
    // The tree itself needs a few hundred sectors; the medium's minimum raises the total.
    EXPECT_EQ(t.layout.totalSectors, 20480u);
    EXPECT_FALSE(plan.wanted);
    EXPECT_EQ(t.layout.layerJumpStart, 0u);
    // Layer jump: the layout asks the drive to reserve the image, then goes on with the
    // jump the drive gives.
    req.flags = 0x1010 | kFscLayerJump;
    ASSERT_EQ(ComputeLayout(t, req, &plan), Status::kOk);
    EXPECT_EQ(t.layout.totalSectors, 20480u);
    EXPECT_TRUE(plan.wanted);
    EXPECT_EQ(plan.reserveSectors, 20480u);
    // The second half of the computation: it takes the jump address and the gap the drive reported
    // for the reservation asked for in the plan.
    ASSERT_EQ(FinishLayerJumpLayout(t, req, LayerJumpPlacement{true, 5000, 64}), Status::kOk);
    EXPECT_EQ(t.layout.layerJumpStart, 5000u);
    EXPECT_EQ(t.layout.layerJumpGap, 64u);
    // A failed set-up leaves the jump as it was; a jump inside the structures is refused.
    ASSERT_EQ(ComputeLayout(t, req, &plan), Status::kOk);
    ASSERT_EQ(FinishLayerJumpLayout(t, req, LayerJumpPlacement{}), Status::kOk);
    // The 5000 is from the first placement: it outlasts both the new computation and the empty
    // placement.
    EXPECT_EQ(t.layout.layerJumpStart, 5000u);
    ASSERT_EQ(ComputeLayout(t, req, &plan), Status::kOk);
    EXPECT_EQ(FinishLayerJumpLayout(t, req, LayerJumpPlacement{true, 100, 64}),
              Status::kInvalidDiscFormat);
    // Without a caller that can set the drive up, no jump is laid out.
    ASSERT_EQ(ComputeLayout(t, req), Status::kOk);
    EXPECT_EQ(t.layout.layerJumpStart, 0u);

    DriveFacts blank;
    blank.mediaKind = 0x80;
    blank.blank = true;
    blank.freeBlocks = 50000;
    blank.nextWritableAddress = 0;
    req.facts = &blank;
    req.flags = 0x1010 | kFscFill;
    ASSERT_EQ(ComputeLayout(t, req), Status::kOk);
    // On a blank disc the fill request stays in the tree's flags, and 50000 free blocks give a
    // data area that ends at 49000.
    EXPECT_EQ(t.flags, 0x1010u | kFscFill);
    EXPECT_EQ(t.layout.fixedEnd + t.layout.dataSectors, 49000u);
    EXPECT_EQ(t.layout.layerJumpStart, 0u);

    DriveFacts appendable = blank;
    appendable.blank = false;
    appendable.nextWritableAddress = 7000;
    req.facts = &appendable;
    ASSERT_EQ(ComputeLayout(t, req), Status::kOk);
    // The tree's flags record what was really laid out, so they can have less than the request
    // asked for.
    EXPECT_EQ(t.flags, 0x1010u) << "fill is dropped on a disc that is not blank";
    EXPECT_EQ(t.layout.startAddress, 7000u);
    EXPECT_EQ(t.layout.udf.partitionStart, 272u);

    DriveFacts unread;
    req.facts = &unread;
    EXPECT_EQ(ComputeLayout(t, req), Status::kSequenceError);
    // The request still points at these facts, so setting the kind is enough to get past the first
    // refusal and meet the next one.
    unread.mediaKind = 0x80;
    EXPECT_EQ(ComputeLayout(t, req), Status::kInvalidDiscFormat);
}

TEST_F(FsLayoutTest, DriveHandlesAreChecked) {
    int h = NewTree();
    // A positive argument names a drive, unlike zero and the negative start addresses used
    // elsewhere.
    EXPECT_EQ(RvFSCompute(h, 26985, 0x1010), 22) << "no drive in the slot";
    EXPECT_EQ(RvFSCompute(h, 1, 0x1010), 22);
}

// A tree rewritten in place over another writer's files that lie right after its
// descriptors: the front keeps their sectors, read from the disc, and the new tree has
// ISO 9660 and Joliet there, without the UDF structures whose places the files hold.
TEST_F(FsLayoutTest, InPlaceTreeKeepsTheEarlierFilesAtTheDiscStart) {
    DriveFacts rw;
    rw.mediaKind = kMediaDvdPlusRw;
    rw.nextWritableAddress = 400;
    rw.firstTrackSize = 400;
    std::vector<uint32_t> asked;
    ComputeRequest req;
    req.flags = 0x1010;
    req.facts = &rw;
    auto reader = [&](uint32_t first, uint32_t count, uint8_t* out) {
        for (uint32_t i = 0; i < count; ++i) {
            asked.push_back(first + i);
            // Fills each sector with its own number, so the image shows later which disc sector
            // was kept where. Sector numbers below 256 fit in the byte.
            std::memset(out + size_t(i) * 2048, static_cast<int>(first + i), 2048);
        }
        return Status::kOk;
    };

    int h = NewTree();
    // 3 x 2048 - 100 bytes at absolute sector 30 take sectors 30 to 32, the last one not quite
    // full.
    ASSERT_EQ(RvFSNewFileEx(h, "\\OLD.DAT", "bogus", 1000, 1000, 0, 3 * 2048 - 100,
                            0x80000000u | 30, 0, nullptr, 0),
              0);
    ASSERT_EQ(AddDir(h, "\\Folder"), 0);
    FsTree& t = Tree(h);
    t.kind = TreeKind::GrownInPlace;
    EXPECT_EQ(ComputeLayout(t, req), Status::kInvalidDiscFormat) << "no way to read the files";
    req.readDisc = reader;
    ASSERT_EQ(ComputeLayout(t, req), Status::kOk);
    // Just the file's own sectors are read, each once and in order.
    EXPECT_EQ(asked, (std::vector<uint32_t>{30, 31, 32}));
    // The request asked for UDF with 0x1010, and the computation took it out of the tree's flags.
    EXPECT_EQ(t.flags & kFscUdf, 0u);
    EXPECT_EQ(t.flags & kFscJolietNames, kFscJolietLong) << "long names stay";
    // The new tables go straight to the next writable address, with no descriptor area before
    // them; the descriptors are in the rewritten front.
    EXPECT_EQ(t.layout.iso.tableL, 400u);
    const std::vector<uint8_t> image = WriteToMemory(t);
    ASSERT_GT(image.size(), 273u * 2048);
    EXPECT_EQ(SectorAt(image, 16)[0], 1);
    EXPECT_EQ(SectorAt(image, 17)[0], 2);
    EXPECT_EQ(SectorAt(image, 18)[0], 255);
    // The free sectors of the front are zero, right up to both ends of the kept file. Sector 256,
    // where a UDF anchor would be, is among them.
    for (uint32_t s : {19u, 29u, 33u, 256u, 271u}) EXPECT_EQ(SectorAt(image, s)[0], 0) << s;
    for (uint32_t s : {30u, 31u, 32u}) {
        EXPECT_EQ(SectorAt(image, s)[0], s) << s;
        // The last byte of sector 32 lies past the file's listed size, so this shows that whole
        // sectors are kept as read and not cut and padded.
        EXPECT_EQ(SectorAt(image, s)[2047], s) << s;
    }

    // A file where the new volume descriptors go cannot be kept.
    int h2 = NewTree();
    ASSERT_EQ(RvFSNewFileEx(h2, "\\AT17.DAT", "bogus", 1000, 1000, 0, 2048, 0x80000000u | 17, 0,
                            nullptr, 0),
              0);
    Tree(h2).kind = TreeKind::GrownInPlace;
    // The request still has its reader, so it is the place that is refused: sector 17 is where the
    // Joliet descriptor goes.
    EXPECT_EQ(ComputeLayout(Tree(h2), req), Status::kInvalidDiscFormat);
}

}  // namespace
}  // namespace rv::test
