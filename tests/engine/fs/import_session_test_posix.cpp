// Import of a previous session from images made by genisoimage and by the engine's own
// writers, and from hostile images that must end with 26, never a crash or a hang.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fs/import_session.h"
#include "fs/tree_walk.h"
#include "fs_test_support.h"

namespace rv::test {
namespace {

namespace stdfs = std::filesystem;

// Sectors of an image in memory; reads past its end fail as a drive would.
class ImageSource : public SectorSource {
  public:
    explicit ImageSource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // The end is worked out in 64 bits, so lba + count cannot wrap: sector 0xFFFFFFFF with a count
    // of 2 is refused instead of landing near the start. A read that ends exactly at the image's
    // end succeeds.
    Status Read(uint32_t lba, uint32_t count, uint8_t* out) override {
        // Counted before the range check, so refused reads count too; the directory loop test uses
        // the total as its bound.
        ++reads;
        const uint64_t end = (uint64_t(lba) + count) * 2048;
        if (end > bytes_.size()) return StatusOf(-2130771712);  // 5/21/00 of READ(10)
        std::memcpy(out, bytes_.data() + uint64_t(lba) * 2048, size_t(count) * 2048);
        return Status::kOk;
    }
    std::vector<uint8_t> bytes_;
    int reads = 0;
};

class ImportSession : public FsTest {
  protected:
    void SetUp() override {
        FsTest::SetUp();
        // The process id keeps test processes running side by side out of each other's folder,
        // which TearDown deletes whole.
        dir_ = stdfs::temp_directory_path() / ("rv_import_" + std::to_string(::getpid()));
        stdfs::create_directories(dir_ / "in" / "Sub Folder");
        std::ofstream(dir_ / "in" / "Mixed Case.txt") << "hello";
        // 5000 bytes take three sectors (2048 + 2048 + 904), so this file has a partly filled last
        // one.
        std::ofstream(dir_ / "in" / "Sub Folder" / "inner.dat") << std::string(5000, 'x');
        std::ofstream(dir_ / "in" / "secret.txt") << "hidden";
    }
    void TearDown() override {
        stdfs::remove_all(dir_);
        FsTest::TearDown();
    }
    // Builds g.iso beside the "in" folder, not inside it, so the image never becomes part of its
    // own input. An empty vector means the command failed, which includes the tool not being
    // installed; the tests then skip.
    std::vector<uint8_t> Genisoimage(const std::string& options) {
        const std::string out = (dir_ / "g.iso").string();
        const std::string cmd = "genisoimage -quiet " + options + " -hidden secret.txt -o " + out +
                                " " + (dir_ / "in").string() + " 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) return {};
        std::ifstream f(out, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    FsNode* Find(int tree, const std::string& path) {
        WalkInput look;
        look.mode = kWalkLookUp;
        return WalkPath(Tree(tree), path, look).node;
    }
    int Import(int tree, ImageSource& src) {
        // The fixture has the same name as the engine's function, so the call needs the rv::
        // prefix; without it the name would mean this class. The sector count covers whole sectors
        // of the image.
        return Code(
            rv::ImportSession(Tree(tree), src, 0, uint32_t(src.bytes_.size() / 2048), false));
    }
    stdfs::path dir_;
};

TEST_F(ImportSession, JolietTreeKeepsNamesHiddenFlagsAndAddresses) {
    std::vector<uint8_t> image = Genisoimage("-J");
    if (image.empty()) GTEST_SKIP() << "genisoimage needed";
    ImageSource src(image);
    const int tree = NewTree();
    ASSERT_EQ(Import(tree, src), 0);
    FsNode* f = Find(tree, "\\Mixed Case.txt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->sizeLow, 5u);
    // Comparing the masked value with both bits demands both; a plain truth test would pass with
    // one of them.
    EXPECT_EQ(f->flags & (kNodeOnDisc | kNodeAbsolute), kNodeOnDisc | kNodeAbsolute);
    // The recorded address holds the file's bytes.
    EXPECT_EQ(std::memcmp(image.data() + size_t(f->dataAddress) * 2048, "hello", 5), 0);
    FsNode* inner = Find(tree, "\\Sub Folder\\inner.dat");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->sizeLow, 5000u);
    FsNode* hidden = Find(tree, "\\secret.txt");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden->flags & kNodeHidden, kNodeHidden);
}

TEST_F(ImportSession, IsoOnlyDiscGivesUpperCaseNamesWithoutVersion) {
    std::vector<uint8_t> image = Genisoimage("");
    if (image.empty()) GTEST_SKIP() << "genisoimage needed";
    ImageSource src(image);
    const int tree = NewTree();
    ASSERT_EQ(Import(tree, src), 0);
    ASSERT_NE(Find(tree, "\\SECRET.TXT"), nullptr);
    // "Sub Folder" is recorded in upper case, with the space as an underscore and cut to eight
    // characters. The ";1" that ISO 9660 adds to file names must be gone after the import.
    ASSERT_NE(Find(tree, "\\SUB_FOLD\\INNER.DAT"), nullptr);
}

TEST_F(ImportSession, EngineUdfImageIsImportedFromItsAnchor) {
    const int tree = NewTree();
    const std::string local = (dir_ / "in" / "Sub Folder" / "inner.dat").string();
    ASSERT_EQ(RvFSNewFileEx(tree, "\\Deep\\Name With Spaces.dat", local.c_str(), 1000, 2000, 0,
                            5000, 0, 0, nullptr, 0),
              0);
    ASSERT_EQ(RvFSNewDirEx(tree, "\\Empty", 1000, 0, nullptr, RV_NODE_HIDDEN), 0);
    ASSERT_EQ(RvFSCompute(tree, 0, RV_FSC_DVD), 0);
    MemorySink sink;
    ASSERT_EQ(WriteWholeImage(Tree(tree), sink, WriterEnv{}), Status::kOk);
    ImageSource src(sink.bytes);
    const int back = NewTree();
    ASSERT_EQ(Import(back, src), 0);
    FsNode* f = Find(back, "\\Deep\\Name With Spaces.dat");
    ASSERT_NE(f, nullptr) << "the UDF names, not the 8.3 ISO ones";
    EXPECT_EQ(f->sizeLow, 5000u);
    // The image starts at sector 0, so the address the layout gave the file and the one read back
    // from the image must be equal.
    EXPECT_EQ(f->dataAddress, Find(tree, "\\Deep\\Name With Spaces.dat")->dataAddress);
    EXPECT_EQ(std::memcmp(sink.bytes.data() + size_t(f->dataAddress) * 2048, "xxxx", 4), 0);
    FsNode* e = Find(back, "\\Empty");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->flags & kNodeHidden, kNodeHidden);
}

TEST_F(ImportSession, NoDescriptorsIsAnInvalidFormatAndTheTreeStaysEmpty) {
    // With 64 sectors, the place of the first descriptor, sector 16, can be read. The failure is
    // therefore about the contents and not a read past the end.
    ImageSource src(std::vector<uint8_t>(64 * 2048, 0));
    const int tree = NewTree();
    EXPECT_EQ(Import(tree, src), 26);
    // Two forms count as empty: a root without slots, or one whose slots all hold null.
    EXPECT_EQ(Tree(tree).root->slotCount() == 0 ||
                  std::all_of(Tree(tree).root->children.begin(), Tree(tree).root->children.end(),
                              [](const auto& c) { return !c; }),
              true);
}

// A genisoimage image with one of its directory records changed by `edit`.
class ImportHostile : public ImportSession {
  protected:
    // Offset of the record named `name` (ISO 9660 identifier) in the root directory.
    size_t RootRecord(std::vector<uint8_t>& image, const std::string& name) {
        // The root's directory record lies at byte 156 of the primary descriptor in sector 16, and
        // its little-endian extent two bytes further on. Two of the four bytes are read, which is
        // enough for a root below sector 65536, as in these small images.
        const uint32_t root = image[16 * 2048 + 158] | image[16 * 2048 + 159] << 8;
        for (size_t off = size_t(root) * 2048; off < size_t(root) * 2048 + 2048;) {
            const uint8_t len = image[off];
            if (len == 0) break;
            // The identifier's length is at byte 32 of a record and its text starts at byte 33.
            // The match is by prefix, so "SECRET" finds "SECRET.TXT;1".
            if (std::string(reinterpret_cast<char*>(&image[off + 33]), image[off + 32])
                    .rfind(name, 0) == 0)
                return off;
            off += len;
        }
        // Zero stands for not found; it cannot be a record's offset, because the search starts at
        // the root's own sector.
        return 0;
    }
};

TEST_F(ImportHostile, DirectoryLoopEndsWithInvalidFormat) {
    std::vector<uint8_t> image = Genisoimage("");
    if (image.empty()) GTEST_SKIP() << "genisoimage needed";
    const size_t sub = RootRecord(image, "SUB_FOLD");
    ASSERT_NE(sub, 0u);
    // The sub-directory's extent points back at the root.
    std::memcpy(&image[sub + 2], &image[16 * 2048 + 158], 4);
    ImageSource src(image);
    EXPECT_EQ(Import(NewTree(), src), 26);
    // The root lists SUB_FOLD again at each level, so the descent would have no end. The bound
    // shows that the import notices the loop early.
    EXPECT_LT(src.reads, 200);
}

TEST_F(ImportHostile, ImpossibleSizesAndTruncatedRecordsEndWithInvalidFormat) {
    std::vector<uint8_t> image = Genisoimage("");
    if (image.empty()) GTEST_SKIP() << "genisoimage needed";
    {
        std::vector<uint8_t> huge = image;
        const size_t sub = RootRecord(huge, "SUB_FOLD");
        // 4 GiB less one sector: still a whole number of sectors, so the size fails for being
        // impossible and not for being uneven.
        const uint32_t size = 0xFFFFF800u;
        std::memcpy(&huge[sub + 10], &size, 4);
        ImageSource src(huge);
        EXPECT_EQ(Import(NewTree(), src), 26) << "a directory of 4 GiB";
    }
    {
        std::vector<uint8_t> cut = image;
        const size_t rec = RootRecord(cut, "SECRET");
        // The record's own length byte stays as it was, while 33 + 200 = 233 bytes are now
        // claimed.
        cut[rec + 32] = 200;  // identifier longer than its record
        ImageSource src(cut);
        EXPECT_EQ(Import(NewTree(), src), 26);
    }
    {
        std::vector<uint8_t> beyond = image;
        const size_t sub = RootRecord(beyond, "SUB_FOLD");
        const uint32_t far = 0x7FFFFFF0u;
        std::memcpy(&beyond[sub + 2], &far, 4);
        ImageSource src(beyond);
        // Any failure will do here: the sector is far past the image, so the status comes from the
        // source's refused read.
        EXPECT_NE(Import(NewTree(), src), 0) << "the reader's status for a missing extent";
    }
}

TEST_F(ImportHostile, UdfFileEntryWithoutItsTagIsRefused) {
    const int tree = NewTree();
    ASSERT_EQ(RvFSNewDirEx(tree, "\\A", 1000, 0, nullptr, 0), 0);
    ASSERT_EQ(RvFSCompute(tree, 0, RV_FSC_DVD), 0);
    MemorySink sink;
    ASSERT_EQ(WriteWholeImage(Tree(tree), sink, WriterEnv{}), Status::kOk);
    // Every file entry tag (261) in the image is broken.
    for (size_t s = 0; s < sink.bytes.size(); s += 2048)
        if (sink.bytes[s] == 0x05 && sink.bytes[s + 1] == 0x01) sink.bytes[s] = 0x06;
    // Tag 261 is 0x0105, stored as 05 01; with 06 as its first byte it reads as 262.
    ImageSource src(sink.bytes);
    EXPECT_EQ(Import(NewTree(), src), 26);
}

}  // namespace
}  // namespace rv::test
