// The ISO 9660 / Joliet / XA writer: sector maps, descriptors, records and sub-headers.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../device/scratch_name.h"
#include "device/scsi_status.h"
#include "fs/iso_sizes.h"
#include "fs/iso_structures.h"
#include "fs/tree_walk.h"
#include "fs_test_support.h"
#include "platform/bytes.h"

namespace rv::test {
namespace {

// Removes the source files it made once the test is over.
class IsoWriterTest : public FsTest {
  protected:
    void TearDown() override {
        FsTest::TearDown();
        for (const auto& path : sources_) std::remove(path.c_str());
    }
    // A small source file in the test's temporary folder.
    std::string MakeSource(const std::string& name, const std::string& contents) {
        std::string path =
            ::testing::TempDir() + "/" + rv::test::ScratchName("fs_src_") + "_" + name;
        // The temporary stream closes at the end of this statement, so the contents are on disk
        // before the path is handed out.
        std::ofstream(path, std::ios::binary) << contents;
        sources_.push_back(path);
        return path;
    }

  private:
    std::vector<std::string> sources_;
};

// Takes a length instead of stopping at a zero byte, because the fields compared here contain
// zeros. Expected values with zeros inside need an explicit length as well.
std::string Text(const uint8_t* p, size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Reads the directory records of one 2048-byte sector, in recorded order. A zero length marks the
// unused rest of the sector; a last record that ends exactly at byte 2048 ends the loop by its
// condition. Each parse gets the bytes left in the sector as its limit, so a directory of several
// sectors is read with one call for each.
std::vector<DirectoryRecord> Records(const uint8_t* sector) {
    std::vector<DirectoryRecord> out;
    for (size_t at = 0; at < 2048;) {
        DirectoryRecord r;
        uint32_t len = 0;
        EXPECT_TRUE(DirectoryRecord::parse(sector + at, 2048 - at, &r, &len));
        if (len == 0) break;
        out.push_back(r);
        at += len;
    }
    return out;
}

// A session placed after earlier ones points at absolute blocks: its volume space runs from
// block 0 to its own end, in the primary and the Joliet descriptor alike.
TEST_F(IsoWriterTest, LaterSessionVolumeSpaceRunsFromBlockZero) {
    for (const int start : {0, 12920, 20000}) {
        int h = NewTree();
        // A second argument of zero or less gives the start address with its sign turned: -12920
        // places the session at sector 12920.
        ASSERT_EQ(RvFSCompute(h, -start, 0x90), 0);
        std::vector<uint8_t> img = WriteToMemory(Tree(h));
        const auto sectors = static_cast<uint32_t>(img.size() / 2048);
        VolumeDescriptor pvd, svd;
        // Sectors 16 and 17 are counted within the image, which holds this session alone. The
        // addresses inside the descriptors are absolute.
        ASSERT_TRUE(VolumeDescriptor::parse(SectorAt(img, 16), &pvd)) << start;
        ASSERT_TRUE(VolumeDescriptor::parse(SectorAt(img, 17), &svd)) << start;
        // At start 0 the empty tree takes 304 sectors and the volume space is 304; an image of n
        // sectors at 12920 must say 12920 + n.
        EXPECT_EQ(pvd.volumeSpaceSize, static_cast<uint32_t>(start) + sectors) << start;
        EXPECT_EQ(svd.volumeSpaceSize, pvd.volumeSpaceSize) << start;
        EXPECT_GE(pvd.root.extent, static_cast<uint32_t>(start)) << start;
        EXPECT_LT(pvd.root.extent, pvd.volumeSpaceSize) << start;
    }
}

TEST_F(IsoWriterTest, EmptyCdTreeSectorMap) {
    int h = NewTree();
    ASSERT_EQ(RvFSSetStrings(h, "EMPTY", nullptr, nullptr, "", nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
              0);
    ASSERT_EQ(RvFSCompute(h, 0, 0x90), 0);
    std::vector<uint8_t> img = WriteToMemory(Tree(h));
    // The structures end at sector 37; the rest up to 304 is padding, which the loop below checks
    // to be zero.
    ASSERT_EQ(img.size(), 304u * 2048);
    enum Kind { Zero, Primary, Joliet, Terminator, PathL, PathM, Dir };
    auto kind_of = [](uint32_t s) {
        switch (s) {
            case 16:
                return Primary;
            case 17:
                return Joliet;
            case 18:
                return Terminator;
            // Each tree takes three sectors in a row: the little-endian path table, the big-endian
            // one, then the root directory. ISO 9660 has 32 to 34 and Joliet 35 to 37.
            case 32:
            case 35:
                return PathL;
            case 33:
            case 36:
                return PathM;
            case 34:
            case 37:
                return Dir;
            default:
                return Zero;
        }
    };
    for (uint32_t s = 0; s < 304; ++s) {
        const uint8_t* p = SectorAt(img, s);
        switch (kind_of(s)) {
            case Zero:
                EXPECT_TRUE(AllZero(p, 2048)) << s;
                break;
            case Primary:
                EXPECT_EQ(Text(p, 6), "\1CD001");
                break;
            case Joliet:
                EXPECT_EQ(Text(p, 6), "\2CD001");
                break;
            case Terminator:
                // The literal is split because C and D are hex digits: in one piece they would be
                // read as part of the \xFF escape.
                EXPECT_EQ(Text(p, 7),
                          "\xFF"
                          "CD001\1");
                break;
            case PathL:
                // The root's path record: identifier length 1, no extended attributes, the extent
                // in four little-endian bytes (0x22 is 34, 0x25 is 37), parent number 1, the
                // identifier byte 0 and a padding byte. That makes 10 bytes, which is also the
                // path table size expected in the descriptor.
                EXPECT_EQ(Text(p, 10),
                          Text(reinterpret_cast<const uint8_t*>(s == 32 ? "\1\0\x22\0\0\0\1\0\0\0"
                                                                        : "\1\0\x25\0\0\0\1\0\0\0"),
                               10))
                    << s;
                EXPECT_TRUE(AllZero(p + 10, 2038));
                break;
            case PathM:
                // The same record with its numbers in big-endian order; the root is its own
                // parent, number 1.
                EXPECT_EQ(Be32(p + 2), s == 33 ? 34u : 37u);
                EXPECT_EQ(Be16(p + 6), 1u);
                break;
            case Dir: {
                // An empty root holds two records, for itself and for its parent, and both point
                // at the root's own sector. Each takes 33 bytes plus a one-byte identifier, so the
                // zeros start at byte 68.
                auto recs = Records(p);
                ASSERT_EQ(recs.size(), 2u) << s;
                EXPECT_EQ(recs[0].extent, s);
                EXPECT_EQ(recs[1].extent, s);
                EXPECT_EQ(recs[0].dataLength, 2048u);
                EXPECT_EQ(recs[1].identifier, std::string(1, '\1'));
                EXPECT_TRUE(AllZero(p + 68, 2048 - 68));
                break;
            }
        }
    }
    VolumeDescriptor pvd, svd;
    ASSERT_TRUE(VolumeDescriptor::parse(SectorAt(img, 16), &pvd));
    ASSERT_TRUE(VolumeDescriptor::parse(SectorAt(img, 17), &svd));
    EXPECT_EQ(pvd.volumeSpaceSize, 304u);
    EXPECT_EQ(pvd.pathTableSize, 10u);
    EXPECT_EQ(pvd.pathTableL, 32u);
    EXPECT_EQ(pvd.pathTableM, 33u);
    EXPECT_EQ(pvd.root.extent, 34u);
    // The name is followed by one zero byte and then by spaces up to the end of the field.
    EXPECT_EQ(Text(pvd.volumeId.data(), 7), std::string("EMPTY\0 ", 7));
    EXPECT_EQ(Text(pvd.applicationId.data(), 14), "RvKit 2.0.329 ");
    EXPECT_EQ(Text(pvd.systemId.data(), 32), std::string(32, ' '));
    EXPECT_EQ(svd.root.extent, 37u);
    EXPECT_EQ(svd.pathTableL, 35u);
    // The escape sequence that marks a supplementary descriptor as Joliet, UCS-2 level 1.
    EXPECT_EQ(Text(svd.escapes.data(), 3), "%/@");
    // Joliet text is big-endian UCS-2, so each letter comes after a zero byte, and the zero that
    // ends the name takes two bytes. A filling space is likewise the pair 0, 0x20, as in the
    // publisher field below.
    EXPECT_EQ(Text(svd.volumeId.data(), 12), std::string("\0E\0M\0P\0T\0Y\0\0", 12));
    EXPECT_TRUE(AllZero(svd.applicationId.data(), 128)) << "no engine name in Joliet";
    EXPECT_EQ(Text(svd.publisherId.data(), 4), std::string("\0 \0 ", 4));
}

// The same moment written in three formats under four time zones. The volume date stays in
// standard time even with daylight saving: the third row has 09:26 and an offset of 4 there, while
// the directory record has 10:26 and 8. The record's year counts from 1900, so 2006 is 106.
TEST_F(IsoWriterTest, DatesAreLocalWithTheStandardOffset) {
    const int64_t t = 1143620773;  // 2006-03-29 08:26:13 UTC
    struct Row {
        long offset;
        bool dst;
        const char* volume;
        uint8_t record[7];
    } rows[] = {
        {0, false, "2006032908261300", {106, 3, 29, 8, 26, 13, 0}},
        {3600, false, "2006032909261300", {106, 3, 29, 9, 26, 13, 4}},
        {3600, true, "2006032909261300", {106, 3, 29, 10, 26, 13, 8}},
        {-5 * 3600, false, "2006032903261300", {106, 3, 29, 3, 26, 13, static_cast<uint8_t>(-20)}},
    };
    for (const Row& r : rows) {
        FixedTimeZone zone(r.offset, r.dst);
        DiscClock clock(zone);
        uint8_t v[17], d[7], u[12];
        clock.VolumeDate(t, v);
        clock.RecordDate(t, d);
        clock.UdfTimestamp(t, u);
        EXPECT_EQ(Text(v, 16), r.volume);
        // The offset is a signed count of quarter hours: 3600 / 900 = 4, and five hours west is
        // -20, kept in one byte.
        EXPECT_EQ(static_cast<int8_t>(v[16]), r.offset / 900);
        EXPECT_EQ(Text(d, 7), Text(r.record, 7)) << r.offset << r.dst;
        // The top four bits hold the type 1, for local time. The lower twelve hold the signed
        // offset in minutes, daylight saving included: 60 + 60 = 120 in the third row, and -300
        // becomes 0xED4 in the last.
        EXPECT_EQ(Le16(u), 0x1000 | ((r.offset / 60 + (r.dst ? 60 : 0)) & 0xFFF));
        EXPECT_EQ(Le16(u + 2), 2006);
        EXPECT_EQ(u[6], r.record[3]);
    }
}

TEST_F(IsoWriterTest, XaSectorsCarryTheSubmodeOfTheirContents) {
    int h = NewTree();
    std::string one = MakeSource("one.bin", std::string(100, 'a'));
    std::string three = MakeSource("three.bin", std::string(5000, 'b'));
    ASSERT_EQ(AddFile(h, "\\one", 100, 1, one.c_str()), 0);
    ASSERT_EQ(AddFile(h, "\\three", 5000, 1, three.c_str()), 0);
    ASSERT_EQ(RvFSCompute(h, 0, 0x91), 0);
    FsTree& t = Tree(h);
    std::vector<uint8_t> img = WriteToMemory(t);
    // A sector here is 2336 bytes: 8 of sub-header, 2048 of data and 280 at the end, which the
    // writer leaves zero.
    ASSERT_EQ(img.size(), size_t{t.layout.totalSectors} * 2336);
    uint32_t data = t.layout.dataStart;
    auto submode = [&](uint32_t s) {
        // The sub-header is a group of four bytes written twice, so the submode at byte 2 has its
        // copy at byte 6.
        const uint8_t* p = SectorAt(img, s, 2336);
        EXPECT_EQ(p[2], p[6]) << s;
        EXPECT_TRUE(AllZero(p + 2056, 280)) << s;
        return p[2];
    };
    EXPECT_EQ(submode(0), kSubmodeData);
    EXPECT_EQ(submode(16), kSubmodeEndOfRecord);
    // Sector 20 is unused space after the descriptors, and such filling is plain data without an
    // end mark.
    EXPECT_EQ(submode(20), kSubmodeData);
    EXPECT_EQ(submode(t.layout.iso.tableL), kSubmodeEndOfRecord);
    EXPECT_EQ(submode(t.layout.joliet.dirs), kSubmodeEndOfRecord);
    EXPECT_EQ(submode(data), kSubmodeEndOfFile) << "a one-sector file";
    // 5000 bytes take three sectors, data + 1 to data + 3, and the last of them alone carries the
    // end-of-file mark.
    EXPECT_EQ(submode(data + 1), kSubmodeData);
    EXPECT_EQ(submode(data + 2), kSubmodeData);
    EXPECT_EQ(submode(data + 3), kSubmodeEndOfFile);
    EXPECT_EQ(submode(t.layout.totalSectors - 1), kSubmodeData);
    EXPECT_EQ(Text(SectorAt(img, data + 1, 2336) + 8, 4), "bbbb");
    // The XA signature is at byte 1024 of the primary descriptor, after the 8 bytes of sub-header.
    EXPECT_EQ(Text(SectorAt(img, 16, 2336) + 8 + 1024, 8), "CD-XA001");
}

TEST_F(IsoWriterTest, HiddenEntriesAndFileRecords) {
    int h = NewTree();
    std::string src = MakeSource("h.txt", "hello");
    ASSERT_EQ(RvFSNewFileEx(h, "\\h.txt", src.c_str(), 5, 1143620773, 0, 5, 0, 0, nullptr,
                            RV_NODE_HIDDEN),
              0);
    ASSERT_EQ(AddDir(h, "\\HID", RV_NODE_HIDDEN), 0);
    ASSERT_EQ(RvFSCompute(h, 0, 0x90), 0);
    FsTree& t = Tree(h);
    std::vector<uint8_t> img = WriteToMemory(t);
    // Both trees get the same checks, so these avoid the identifiers, which differ between them;
    // the ISO name is checked after the loop.
    for (uint32_t dir : {t.root->isoExtent, t.root->jolietExtent}) {
        auto recs = Records(SectorAt(img, dir));
        ASSERT_EQ(recs.size(), 4u);
        // "h.txt" sorts before "HID" ("." before "I").
        EXPECT_EQ(recs[3].flags, 3) << "hidden directory";
        EXPECT_EQ(recs[2].flags, 1) << "hidden file";
        EXPECT_EQ(recs[2].dataLength, 5u);
        // Year 1900 + 106 = 2006 comes from the second date given to the file, not from the 5
        // before it.
        EXPECT_EQ(recs[2].date[0], 106);
        // Sixth byte included: the rest of a file's last sector is filled with zeros.
        EXPECT_EQ(Text(SectorAt(img, recs[2].extent), 6), std::string("hello\0", 6));
    }
    EXPECT_EQ(Records(SectorAt(img, t.root->isoExtent))[2].identifier, "H.TXT;1");
}

TEST_F(IsoWriterTest, RecordsNeverStraddleAndPathTablesRunOn) {
    int h = NewTree();
    // 200 directories of 30-character names: 66-byte records, 40-byte path records.
    for (int i = 0; i < 200; ++i) {
        char name[40];
        // The zero-padded number keeps the names distinct and equally long, 30 characters after
        // the backslash, so the records are all of one size.
        std::snprintf(name, sizeof name, "\\%027d%03d", 0, i);
        ASSERT_EQ(AddDir(h, name), 0);
    }
    ASSERT_EQ(RvFSCompute(h, 0, 0x20), 0);
    FsTree& t = Tree(h);
    std::vector<uint8_t> img = WriteToMemory(t);
    uint32_t total = 0;
    for (uint32_t s = 0; s < t.root->isoSectors; ++s) {
        auto recs = Records(SectorAt(img, t.root->isoExtent + s));
        total += static_cast<uint32_t>(recs.size());
    }
    // The 200 directories and the two records for the directory itself and its parent, which stand
    // in the first sector alone.
    EXPECT_EQ(total, 202u);
    // The first sector has room for 30 directories after those two records, and the other 170 need
    // six more sectors. A record that does not fit in the rest of a sector moves to the next.
    EXPECT_EQ(t.root->isoSectors, 7u);
    // The path table: 10 + 200 x 38 bytes = 7610 bytes over 4 sectors, records across
    // sector ends.
    EXPECT_EQ(t.layout.iso.pathTableBytes, 7610u);
    // The table is copied in one piece, since its records, unlike directory records, may run
    // across a sector end.
    std::vector<uint8_t> table(img.begin() + t.layout.iso.tableL * 2048,
                               img.begin() + t.layout.iso.tableL * 2048 + 7610);
    size_t at = 0, n = 0;
    while (at < table.size()) {
        PathTableRecord r;
        uint32_t len = 0;
        ASSERT_TRUE(PathTableRecord::parse(table.data() + at, table.size() - at, false, &r, &len));
        at += len;
        ++n;
    }
    EXPECT_EQ(n, 201u);
    // 7610 bytes need four sectors, so the big-endian table starts four after the little-endian
    // one.
    EXPECT_EQ(t.layout.iso.tableM, t.layout.iso.tableL + 4);
}

TEST_F(IsoWriterTest, MissingSourceNamesThePath) {
    int h = NewTree();
    ASSERT_EQ(AddFile(h, "\\gone", 10, 1, "/nonexistent/gone.bin"), 0);
    // The layout works from the listed size and succeeds without the source; the file is missed
    // when the image is written.
    ASSERT_EQ(RvFSCompute(h, 0, 0x90), 0);
    std::string failed;
    WriterEnv env = FixedEnv();
    env.errorPath = &failed;
    MemorySink sink;
    EXPECT_EQ(WriteWholeImage(Tree(h), sink, env), Status::kFileNotFound);
    EXPECT_EQ(failed, "/nonexistent/gone.bin");
}

TEST_F(IsoWriterTest, SourceShorterThanListedFailsWith204AndNamesThePath) {
    // Its image would not be the file: a cut file is a failure, never padded with zeros.
    int h = NewTree();
    std::string src = MakeSource("short.bin", "abc");
    ASSERT_EQ(AddFile(h, "\\s", 5000, 1, src.c_str()), 0);
    ASSERT_EQ(RvFSCompute(h, 0, 0x10), 0);
    std::string failed;
    WriterEnv env = FixedEnv();
    env.errorPath = &failed;
    MemorySink sink;
    // The source gives 3 of the 5000 listed bytes.
    EXPECT_EQ(WriteWholeImage(Tree(h), sink, env), Status::kEndOfFile);
    EXPECT_EQ(failed, src);
}

// Accepts whole batches while they fit in what is left; one that does not fit is refused whole and
// takes nothing from the count.
struct FailingSink : SectorSink {
    uint32_t left;
    explicit FailingSink(uint32_t n) : left(n) {}
    Status write(const uint8_t*, uint32_t count) override {
        if (count > left) return Status::kAborted;
        left -= count;
        return Status::kOk;
    }
};

TEST_F(IsoWriterTest, SinkErrorsEndTheWriter) {
    int h = NewTree();
    ASSERT_EQ(RvFSCompute(h, 0, 0x90), 0);
    // The image has 304 sectors, so a limit of 100 is passed while the writer is still at work.
    FailingSink sink(100);
    EXPECT_EQ(WriteWholeImage(Tree(h), sink, FixedEnv()), Status::kAborted);
}

// Refuses the batch that would pass `left` sectors, by write or by take, and counts what
// it is handed after that.
class RefusingSink : public SectorSink {
  public:
    RefusingSink(uint32_t left, Status refusal, bool taking)
        : left_(left), refusal_(refusal), taking_(taking) {}
    Status write(const uint8_t*, uint32_t count) override { return Accept(count); }
    // False declines the buffer, and the batch then has to come through write. True means the
    // batch was dealt with, even when refused: the refusal travels in the status, not in the
    // return value.
    bool take(AlignedBuffer&, size_t, uint32_t count, Status* status) override {
        if (!taking_) return false;
        *status = Accept(count);
        return true;
    }
    bool refused() const { return refused_; }
    uint32_t late() const { return late_; }

  private:
    Status Accept(uint32_t count) {
        // Checked before the limit, so the batch that causes the refusal is not itself late. A
        // smaller batch might still fit afterwards, but it is counted all the same.
        if (refused_) ++late_;
        if (count > left_) {
            refused_ = true;
            return refusal_;
        }
        left_ -= count;
        return Status::kOk;
    }
    uint32_t left_;
    Status refusal_;
    bool taking_;
    bool refused_ = false;
    uint32_t late_ = 0;
};

// The sink's refusal, a named status or a drive's packed sense data, comes back from the
// writer as it was, whether the sink copies the batches or takes their buffers, and
// nothing more reaches the sink.
TEST_F(IsoWriterTest, SinkRefusalComesBackAsItWas) {
    int h = NewTree();
    ASSERT_EQ(AddDir(h, "\\Folder"), 0);
    ASSERT_EQ(RvFSCompute(h, 0, 0x1090), 0);
    const Status sense = SenseStatus(0x03, 0x0C, 0x00, 0x2A);  // a write error
    for (const Status refusal : {Status::kAborted, Status::kDiskPhysicalError, sense}) {
        for (const bool taking : {false, true}) {
            SCOPED_TRACE(std::to_string(Code(refusal)) + (taking ? ", taking" : ", writing"));
            // A new sink for each of the six runs, so the limit and the counts start afresh.
            RefusingSink sink(100, refusal, taking);
            EXPECT_EQ(WriteWholeImage(Tree(h), sink, FixedEnv()), refusal);
            // Shows that the limit was really reached through the path under test, so that a late
            // count of zero means something.
            EXPECT_TRUE(sink.refused());
            EXPECT_EQ(sink.late(), 0u);
        }
    }
}

// A file's extents on a layer-jump recording: moved by the gap from the jump on, split
// where one crosses it (also inside a file of several 4 GiB extents), never moved when
// recorded at an absolute address, unchanged without a jump.
TEST(IsoFileExtents, LayerJumpMovesAndSplits) {
    const uint64_t big = kMaxExtentBytes + 10 * 2048;  // two extents
    struct Case {
        const char* what;
        uint32_t address;
        uint64_t size;
        bool absolute;
        uint32_t jump, gap;
        std::vector<IsoExtent> want;
    };
    // In "across the jump", 5000 bytes at 100 fill sectors 100 and 101 with 4096 bytes; the other
    // 904 would start at 102, the jump, and go to 102 + 50 = 152. In the last case the second
    // piece keeps 4 of its 10 sectors before the jump, and the other 6 start 4 + 50 = 54 sectors
    // after the piece's own start.
    const Case cases[] = {
        {"no jump", 100, 5000, false, 0, 0, {{100, 5000}}},
        {"before the jump", 100, 4096, false, 102, 50, {{100, 4096}}},
        {"at the jump", 102, 5000, false, 102, 50, {{152, 5000}}},
        {"across the jump", 100, 5000, false, 102, 50, {{100, 4096}, {152, 904}}},
        {"absolute after the jump", 200, 5000, true, 102, 50, {{200, 5000}}},
        {"4 GiB pieces, no jump",
         100,
         big,
         false,
         0,
         0,
         {{100, static_cast<uint32_t>(kMaxExtentBytes)}, {100 + kMaxExtentSectors, 10 * 2048}}},
        {"second piece across the jump",
         100,
         big,
         false,
         100 + kMaxExtentSectors + 4,
         50,
         {{100, static_cast<uint32_t>(kMaxExtentBytes)},
          {100 + kMaxExtentSectors, 4 * 2048},
          {100 + kMaxExtentSectors + 54, 6 * 2048}}},
    };
    for (const Case& c : cases) {
        const std::vector<IsoExtent> got =
            IsoFileExtents(c.address, c.size, c.absolute, c.jump, c.gap);
        // Stops the test on a different count, since the loop below uses the same index for both
        // lists.
        ASSERT_EQ(got.size(), c.want.size()) << c.what;
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].location, c.want[k].location) << c.what << " extent " << k;
            EXPECT_EQ(got[k].length, c.want[k].length) << c.what << " extent " << k;
        }
    }
}

// The writer names a file across the jump with two records in both trees, the first
// flagged as followed by more extents.
TEST_F(IsoWriterTest, FileAcrossALayerJumpHasTwoRecords) {
    int h = NewTree();
    std::string src = MakeSource("a.bin", std::string(3 * 2048 + 7, 'a'));
    ASSERT_EQ(RvFSNewFileEx(h, "\\a.bin", src.c_str(), 3 * 2048 + 7, 1143620773, 0, 3 * 2048 + 7, 0,
                            0, nullptr, 0),
              0);
    ASSERT_EQ(RvFSCompute(h, 0, 0x90), 0);
    FsTree& t = Tree(h);
    const FsNode& f = *t.root->children[0];
    // Set by hand after the layout is computed and before the image is written: no drive is
    // present to give a jump. The file has four sectors, so one stays in front of the jump and
    // three move.
    t.layout.layerJumpStart = f.dataAddress + 1;
    t.layout.layerJumpGap = 40;
    std::vector<uint8_t> img = WriteToMemory(t);
    for (uint32_t dir : {t.root->isoExtent, t.root->jolietExtent}) {
        auto recs = Records(SectorAt(img, dir));
        ASSERT_EQ(recs.size(), 4u);
        EXPECT_EQ(recs[2].identifier, recs[3].identifier);
        EXPECT_EQ(recs[2].flags, 0x80);
        EXPECT_EQ(recs[2].extent, f.dataAddress);
        EXPECT_EQ(recs[2].dataLength, 2048u);
        EXPECT_EQ(recs[3].flags, 0);
        // The second part would start at dataAddress + 1, and the gap of 40 moves it to
        // dataAddress + 41. The lengths of the two records add up to the file's size.
        EXPECT_EQ(recs[3].extent, f.dataAddress + 41);
        EXPECT_EQ(recs[3].dataLength, 2u * 2048 + 7);
    }
}

}  // namespace
}  // namespace rv::test
