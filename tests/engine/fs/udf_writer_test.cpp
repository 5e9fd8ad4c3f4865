// The UDF structures: the descriptor area map, tags, file entries, identifiers and
// allocation descriptors.
#include "fs/udf_writer.h"

#include <cstring>
#include <string>

#include "fs/tree_walk.h"
#include "fs/udf_structures.h"
#include "fs_test_support.h"
#include "platform/bytes.h"

namespace rv::test {
namespace {

using UdfWriterTest = FsTest;

// Builds small trees through the RvFS calls, has RvFSCompute lay them out, writes the image to
// memory and parses single sectors back to compare positions and field values. The layout has to
// be computed before WriteToMemory, because the expected sectors come from it. The last two tests
// need no image: they call FileAllocation and UdfTag on hand-built nodes and buffers. Text takes
// an explicit length, so strings with embedded zero bytes compare in full.
std::string Text(const uint8_t* p, size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

// A sector without a valid tag gives 0xFFFF, so the caller's comparison of ids fails for that row
// and the test goes on. A wrong location is reported here.
uint16_t TagAt(const std::vector<uint8_t>& img, uint32_t s, uint32_t expect_location) {
    UdfTag tag;
    if (!UdfTag::Parse(SectorAt(img, s), 2048, &tag)) return 0xFFFF;
    EXPECT_EQ(tag.location, expect_location) << "sector " << s;
    return tag.id;
}

TEST_F(UdfWriterTest, EmptyDvdTreeSectorMap) {
    int h = NewTree();
    ASSERT_EQ(RvFSSetStrings(h, "DVDDISC", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(RvFSCompute(h, 0, 0x1010), 0);
    std::vector<uint8_t> img = WriteToMemory(Tree(h));
    ASSERT_EQ(img.size(), 288u * 2048);
    // The partition begins at sector 275, which is its block 0. Tag locations inside it count from
    // there: sector 277 carries location 2.
    const uint32_t Q = 275;
    // The location equals the sector outside the partition, and sector minus Q inside it. The
    // anchor at 287 lies behind the partition and so uses its sector number again.
    struct Row {
        uint32_t sector;
        uint16_t tag;
        uint32_t location;
    } tagged[] = {
        {32, 1, 32},   {33, 4, 33}, {34, 5, 34},   {35, 6, 35},   {36, 7, 36},
        {37, 8, 37},   {48, 1, 48}, {49, 4, 49},   {50, 5, 50},   {51, 6, 51},
        {52, 7, 52},   {53, 8, 53}, {64, 9, 64},   {65, 8, 65},   {256, 2, 256},
        {275, 256, 0}, {276, 8, 1}, {277, 261, 2}, {278, 257, 3}, {287, 2, 287},
    };
    // Marks the sectors accounted for. The loop further down then requires all the others to be
    // zero, so a structure written to an unexpected place fails the test.
    std::vector<bool> used(288, false);
    for (const Row& r : tagged) {
        EXPECT_EQ(TagAt(img, r.sector, r.location), r.tag) << r.sector;
        used[r.sector] = true;
    }
    EXPECT_EQ(Text(SectorAt(img, 16), 6), "\1CD001");
    // The literal is in two parts because C is a hex digit and would otherwise be taken into the
    // \xFF escape.
    EXPECT_EQ(Text(SectorAt(img, 17), 6),
              "\xFF"
              "CD001");
    // The length 7 is needed because the text starts with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(Text(SectorAt(img, 18), 7), std::string("\0BEA01\1", 7));
    EXPECT_EQ(Text(SectorAt(img, 19), 7), std::string("\0NSR02\1", 7));
    EXPECT_EQ(Text(SectorAt(img, 20), 7), std::string("\0TEA01\1", 7));
    EXPECT_EQ(Le32(SectorAt(img, 272) + 2), 274u) << "ISO L path table";
    EXPECT_EQ(Be32(SectorAt(img, 273) + 2), 274u) << "ISO M path table";
    for (uint32_t s : {16u, 17u, 18u, 19u, 20u, 272u, 273u, 274u}) used[s] = true;
    for (uint32_t s = 0; s < 288; ++s)
        if (!used[s]) {
            EXPECT_TRUE(AllZero(SectorAt(img, s), 2048)) << s;
        }

    const uint8_t* pd = SectorAt(img, 34);
    EXPECT_EQ(Le32(pd + 188), Q);
    // 288 - 275 - 1 = 12 blocks, sectors 275 to 286. The closing anchor in sector 287 is not part
    // of the partition.
    EXPECT_EQ(Le32(pd + 192), 288u - Q - 1);
    const uint8_t* lvd = SectorAt(img, 35);
    EXPECT_EQ(Le32(lvd + 252), 0u) << "file set descriptor at block 0";
    EXPECT_EQ(Text(lvd + 84, 8),
              "\x08"
              "DVDDISC");
    EXPECT_EQ(Text(SectorAt(img, 32) + 72, 22),
              "\x08"
              "12345678"
              "12345678"
              "RvKit");
    const uint8_t* lvid = SectorAt(img, 64);
    EXPECT_EQ(Le64(lvid + 40), 17u);
    // No files and one directory, the root itself.
    EXPECT_EQ(Le32(lvid + 120), 0u);
    EXPECT_EQ(Le32(lvid + 124), 1u);
    FileEntry root;
    ASSERT_TRUE(FileEntry::parse(SectorAt(img, 277), 2048, &root));
    EXPECT_EQ(root.fileType, 4);
    // One identifier only, the parent entry: 38 fixed bytes and an empty name, padded to a
    // multiple of four, make 40.
    EXPECT_EQ(root.informationLength, 40u);
    EXPECT_EQ(root.uniqueId, 0u);
    ASSERT_EQ(root.ads.size(), 1u);
    EXPECT_EQ(root.ads[0].position, 3u);
    FileIdentifier parent;
    uint32_t len = 0;
    ASSERT_TRUE(FileIdentifier::parse(SectorAt(img, 278), 2048, &parent, &len));
    EXPECT_EQ(len, 40u);
    // 0x02 marks a directory and 0x08 the parent entry. The root is its own parent, hence block 2,
    // which is sector 277.
    EXPECT_EQ(parent.characteristics, 0x0A);
    EXPECT_EQ(parent.icb.block, 2u);
}

TEST_F(UdfWriterTest, EntriesAndIdentifiersOfFilesAndDirectories) {
    int h = NewTree();
    ASSERT_EQ(RvFSNewFileEx(h, "\\d\\secret", "", 0, 0, 0, 0, 0, 0, nullptr, RV_NODE_HIDDEN), 0);
    ASSERT_EQ(AddDir(h, "\\d\\sub"), 0);
    std::string cjk_name;
    // AnsiOf fails where the code page lacks the character. The file is then left out of the tree
    // and the test ends as skipped further down.
    const bool has_cjk = AnsiOf(std::string("\x51\x99", 2), &cjk_name);
    if (has_cjk) {
        ASSERT_EQ(AddFile(h, ("\\" + cjk_name).c_str(), 0), 0);
    }
    ASSERT_EQ(RvFSCompute(h, 0, 0x1000), 0);
    FsTree& t = Tree(h);
    std::vector<uint8_t> img = WriteToMemory(t);
    const uint32_t Q = t.layout.udf.partitionStart;
    WalkInput in;
    in.mode = kWalkLookUp;
    FsNode* d = WalkPath(t, "\\d", in).node;
    FileEntry fe;
    ASSERT_TRUE(FileEntry::parse(SectorAt(img, Q + d->udfLocation), 2048, &fe));
    EXPECT_EQ(fe.linkCount, 2) << "one subdirectory";
    // Five bits for each of three classes, with read and execute set in each: 5 + (5 << 5) + (5 <<
    // 10) = 0x14A5. The file below has read alone: 4 + (4 << 5) + (4 << 10) = 0x1084.
    EXPECT_EQ(fe.permissions, 0x14A5);
    EXPECT_EQ(fe.uniqueId, static_cast<uint64_t>(d->id) + 15);
    const uint8_t* fids = SectorAt(img, Q + d->udfLocation + 1);
    size_t at = 0;
    std::vector<FileIdentifier> list;
    // Identifiers follow each other without gaps, so each parsed length leads to the next one. The
    // remaining size passed in assumes that the list fits in one sector.
    while (at < d->udfBytes) {
        FileIdentifier f;
        uint32_t len = 0;
        ASSERT_TRUE(FileIdentifier::parse(fids + at, 2048 - at, &f, &len));
        list.push_back(f);
        at += len;
    }
    // The parent entry comes first, then "secret" and "sub".
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].name, "\x08secret");
    EXPECT_EQ(list[1].characteristics, 0x01);
    EXPECT_EQ(list[2].characteristics, 0x02);
    EXPECT_EQ(list[0].icb.block, t.root->udfLocation);
    FileEntry file;
    ASSERT_TRUE(FileEntry::parse(SectorAt(img, Q + list[1].icb.block), 2048, &file));
    EXPECT_EQ(file.fileType, 5);
    EXPECT_EQ(file.permissions, 0x1084);
    // The skip stands this late so that the checks above run on every code page. It leaves out the
    // attribute checks at the end as well.
    if (!has_cjk) GTEST_SKIP() << "the code page has no CJK characters";
    // Root identifiers: parent, "d", then the 16-bit name of the CJK file.
    FileIdentifier cjk;
    const uint8_t* rf = SectorAt(img, Q + t.root->udfLocation + 1);
    for (size_t i = 0, off = 0; i < 3; ++i) {
        uint32_t len = 0;
        ASSERT_TRUE(FileIdentifier::parse(rf + off, 2048 - off, &cjk, &len));
        off += len;
    }
    EXPECT_EQ(cjk.name, std::string("\x10\x51\x99", 3));
    // The extended attributes' header checksums.
    const uint8_t* ea = SectorAt(img, Q + list[1].icb.block) + 176 + 24;
    uint32_t sum = 0;
    for (int i = 0; i < 48; ++i) sum += ea[i];
    EXPECT_EQ(Le16(ea + 48), static_cast<uint16_t>(sum));
    EXPECT_EQ(Text(ea + 17, 16), "*UDF FreeEASpace");
}

TEST(UdfAllocation, LargeFilesAreCutIntoPiecesAndLayerJumpsSplitThem) {
    FsNode f;
    uint64_t size = 2500ull * 1024 * 1024;  // 2.5 GB
    f.sizeHigh = static_cast<uint32_t>(size >> 32);
    f.sizeLow = static_cast<uint32_t>(size);
    f.dataAddress = 1000;
    FsLayout L;
    L.udf.partitionStart = 300;
    auto ads = FileAllocation(f, L);
    ASSERT_EQ(ads.size(), 3u);
    // A piece is the largest whole number of 2048-byte blocks below 1 GiB: 0x7FFFF blocks, or
    // 0x3FFFF800 bytes. The next piece therefore starts 0x7FFFF blocks further on.
    EXPECT_EQ(ads[0].length, 0x3FFFF800u);
    EXPECT_EQ(ads[1].length, 0x3FFFF800u);
    EXPECT_EQ(uint64_t{ads[2].length}, size - 2ull * 0x3FFFF800u);
    // Positions count from the partition start: 1000 - 300 = 700.
    EXPECT_EQ(ads[0].position, 700u);
    EXPECT_EQ(ads[1].position, 700u + 0x7FFFF);
    EXPECT_EQ(ads[2].position, 700u + 2 * 0x7FFFF);

    FsNode small;
    small.sizeLow = 10 * 2048;
    small.dataAddress = 1000;
    L.layerJumpStart = 1005;  // j = 705, inside the file's sectors 700 to 709
    L.layerJumpGap = 500;
    ads = FileAllocation(small, L);
    ASSERT_EQ(ads.size(), 2u);
    // Blocks 700 to 704 lie before the jump. The other five, from 705, move up by the gap to 1205.
    EXPECT_EQ(ads[0].length, 5u * 2048);
    EXPECT_EQ(ads[0].position, 700u);
    EXPECT_EQ(ads[1].length, 5u * 2048);
    EXPECT_EQ(ads[1].position, 705u + 500);
    small.dataAddress = 2000;
    ads = FileAllocation(small, L);
    // 2000 - 300 = 1700 lies wholly behind the jump, so the file stays in one piece and moves to
    // 2200.
    EXPECT_EQ(ads[0].position, 1700u + 500);
    FsNode empty;
    empty.dataAddress = 400;
    ads = FileAllocation(empty, L);
    // An empty file still gets one descriptor, of length zero.
    ASSERT_EQ(ads.size(), 1u);
    EXPECT_EQ(ads[0].length, 0u);
}

TEST(UdfTags, ChecksumAndCrcVerifyAndDetectDamage) {
    uint8_t d[512] = {};
    std::memcpy(d + 16, "payload", 7);
    // The payload has to be in place first, as the CRC covers the 496 bytes after the 16-byte tag.
    UdfTag::Finish(d, kTagAnchor, 256, 496);
    UdfTag t;
    ASSERT_TRUE(UdfTag::Parse(d, sizeof d, &t));
    EXPECT_EQ(t.id, 2);
    EXPECT_EQ(t.location, 256u);
    EXPECT_EQ(t.crcLength, 496);
    // CRC-16 of ITU-T V.41 over "123456789" is 0x31C3.
    EXPECT_EQ(UdfCrc(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x31C3);
    d[100] ^= 1;
    EXPECT_FALSE(UdfTag::Parse(d, sizeof d, &t));
    // Undoes the first damage so that the next check sees only the changed tag byte. Byte 12 lies
    // outside the CRC's range, so the tag checksum has to catch it.
    d[100] ^= 1;
    d[12] ^= 1;
    EXPECT_FALSE(UdfTag::Parse(d, sizeof d, &t)) << "checksum";
}

}  // namespace
}  // namespace rv::test
