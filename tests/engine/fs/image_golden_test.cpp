// Whole images of fixed trees with fixed dates, compared by checksum with the images the
// writers gave when these were recorded: any change of a single byte in any format
// (ISO 9660, Joliet, UDF, XA, a later session, a tree rewritten in place, a layer jump)
// shows here. A deliberate change of the images updates the table.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../device/scratch_name.h"
#include "fs/layout.h"
#include "fs_test_support.h"

namespace rv::test {
namespace {

// FNV-1a over every sector the writer gives, and their count.
class HashSink : public SectorSink {
  public:
    explicit HashSink(uint32_t sector_size) : size_(sector_size) {}
    Status write(const uint8_t* sectors, uint32_t count) override {
        const size_t n = static_cast<size_t>(count) * size_;
        for (size_t i = 0; i < n; ++i) hash_ = (hash_ ^ sectors[i]) * 0x100000001B3ull;
        count_ += count;
        return Status::kOk;
    }
    uint64_t hash() const { return hash_; }
    uint32_t count() const { return count_; }

  private:
    uint32_t size_;
    uint64_t hash_ = 0xCBF29CE484222325ull;
    uint32_t count_ = 0;
};

constexpr int32_t kCreated = 1143620773;
constexpr int32_t kModified = 1200000000;
constexpr int32_t kVolumeTime = 1300000000;

class ImageGoldenTest : public FsTest {
  protected:
    void TearDown() override {
        FsTest::TearDown();
        for (const auto& path : sources_) std::remove(path.c_str());
    }

    std::string Source(const std::string& name, size_t bytes, char fill) {
        std::string path =
            ::testing::TempDir() + "/" + rv::test::ScratchName("golden_") + "_" + name;
        std::string contents(bytes, fill);
        for (size_t i = 0; i < bytes; i += 97) contents[i] = static_cast<char>(i / 97);
        std::ofstream(path, std::ios::binary) << contents;
        sources_.push_back(path);
        return path;
    }

    void File(int h, const char* path, size_t bytes, char fill) {
        const std::string src = Source(std::to_string(sources_.size()), bytes, fill);
        ASSERT_EQ(RvFSNewFileEx(h, path, src.c_str(), kCreated, kModified, 0,
                                static_cast<uint32_t>(bytes), 0, 0, nullptr, 0),
                  0)
            << path;
    }

    // A small tree: nested folders, long and short names, an empty file, a file of
    // several sectors, and one name that only Joliet spells as given.
    int SmallTree() {
        int h = NewTree();
        EXPECT_EQ(RvFSNewDirEx(h, "\\Docs", kCreated, 0, nullptr, 0), 0);
        EXPECT_EQ(RvFSNewDirEx(h, "\\Docs\\Deeper folder", kCreated, 0, nullptr, 0), 0);
        File(h, "\\readme.txt", 100, 'r');
        File(h, "\\empty.bin", 0, 'e');
        File(h, "\\Docs\\A rather long file name.data", 5 * 2048 + 17, 'l');
        File(h, "\\Docs\\Deeper folder\\x.y", 2048, 'x');
        return h;
    }

    // Fixed volume texts and date after the computation, then the image's checksum.
    void Expect(int h, uint64_t hash, uint32_t sectors, const char* what) {
        FsTree& t = Tree(h);
        t.volumeTime = kVolumeTime;
        t.root->created = t.root->modified = kCreated;  // the root is made with the time of day
        std::strcpy(t.volumeId, "GOLDEN");
        std::strcpy(t.application, "GOLDEN WRITER");
        HashSink sink(t.layout.sectorSize);
        ASSERT_EQ(WriteWholeImage(t, sink, FixedEnv()), Status::kOk) << what;
        EXPECT_TRUE(sink.count() == sectors && sink.hash() == hash)
            << what << ": " << sink.count() << " sectors, 0x" << std::hex << sink.hash();
    }

  private:
    std::vector<std::string> sources_;
};

TEST_F(ImageGoldenTest, ImagesWithoutADrive) {
    struct Case {
        const char* what;
        uint32_t flags;
        int start;  // the image starts at this block
        uint64_t hash;
        uint32_t sectors;
    } cases[] = {
        {"ISO 9660 only", 0x10, 0, 0x8DFAA9A3811174DBull, 304},
        {"ISO 9660 and Joliet", 0x90, 0, 0xFB5664827F773010ull, 304},
        {"ISO 9660, Joliet and UDF", 0x1090, 0, 0x56B4EBCA7317C62Bull, 320},
        {"UDF and ISO 9660 (DVD)", 0x1010, 0, 0x4DAFA92FFA7C8F55ull, 320},
        {"XA", 0x91, 0, 0xB9C76AD37C210580ull, 304},
        {"later session", 0x90, 12920, 0x61C25FA7AC13807Cull, 304},
        {"later session with UDF", 0x1090, 20000, 0xCC06B0A1773BF9B7ull, 320},
        {"long names in both name spaces", 0xA0, 0, 0xBD51BE13C6C916AEull, 304},
    };
    for (const Case& c : cases) {
        const int h = SmallTree();
        ASSERT_EQ(RvFSCompute(h, -c.start, c.flags), 0) << c.what;
        Expect(h, c.hash, c.sectors, c.what);
    }
}

// A DVD+RW tree rewritten in place, with and without earlier files kept in the front.
TEST_F(ImageGoldenTest, InPlaceTrees) {
    DriveFacts rw;
    rw.mediaKind = kMediaDvdPlusRw;
    rw.nextWritableAddress = 400;
    rw.firstTrackSize = 400;
    ComputeRequest req;
    req.flags = 0x1090;
    req.facts = &rw;
    req.readDisc = [](uint32_t first, uint32_t count, uint8_t* out) {
        for (uint32_t i = 0; i < count; ++i)
            std::memset(out + size_t(i) * 2048, static_cast<int>(first + i), 2048);
        return Status::kOk;
    };
    {
        const int h = SmallTree();
        Tree(h).kind = TreeKind::GrownInPlace;
        ASSERT_EQ(ComputeLayout(Tree(h), req), Status::kOk);
        Expect(h, 0xCBD469648D27E25ull, 320, "in place with UDF");
    }
    {
        const int h = SmallTree();
        ASSERT_EQ(RvFSNewFileEx(h, "\\OLD.DAT", "bogus", 1000, 1000, 0, 3 * 2048 - 100,
                                0x80000000u | 30, 0, nullptr, 0),
                  0);
        Tree(h).kind = TreeKind::GrownInPlace;
        ASSERT_EQ(ComputeLayout(Tree(h), req), Status::kOk);
        Expect(h, 0x233604114CF21B95ull, 304, "in place keeping the front");
    }
}

// A double-layer DVD-R recorded in layer jump mode: a file crosses the jump.
TEST_F(ImageGoldenTest, LayerJump) {
    DriveFacts dl;
    dl.mediaKind = kMediaDvdRDl;
    dl.nextWritableAddress = 0;
    ComputeRequest req;
    req.flags = 0x1010 | kFscLayerJump;
    req.facts = &dl;
    const int h = SmallTree();
    File(h, "\\across.bin", 40 * 2048 + 5, 'j');
    LayerJumpPlan plan;
    ASSERT_EQ(ComputeLayout(Tree(h), req, &plan), Status::kOk);
    ASSERT_TRUE(plan.wanted);
    ASSERT_EQ(FinishLayerJumpLayout(Tree(h), req, LayerJumpPlacement{true, 300, 64}), Status::kOk);
    ASSERT_EQ(Tree(h).layout.layerJumpStart, 300u);
    Expect(h, 0x760DCD99A83DE3FEull, 20480, "layer jump");
}

}  // namespace
}  // namespace rv::test
