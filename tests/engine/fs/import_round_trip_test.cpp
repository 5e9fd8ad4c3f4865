// A session this engine wrote, imported again: every entry comes back with its name,
// kind, hidden flag, size, address and date, in each of the file systems the import
// reads (Joliet, ISO 9660, UDF).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs/import_session.h"
#include "fs/tree_walk.h"
#include "hostile_images.h"

namespace rv::test {
namespace {

namespace stdfs = std::filesystem;

// January dates, a day, an hour and seconds apart: no daylight saving between them.
constexpr int32_t kJan = 1768000000;  // 2026-01-09
constexpr int32_t kLater = kJan + 86400 + 3600 + 7;

struct Entry {
    const char* path;
    bool directory;
    uint32_t size;
    int32_t modified;
    unsigned flags;
};
const Entry kEntries[] = {
    {"\\Docs", true, 0, kJan, 0},
    {"\\Docs\\Deep", true, 0, kJan, RV_NODE_HIDDEN},
    {"\\Docs\\Deep\\notes.txt", false, 5000, kJan, 0},
    {"\\readme.txt", false, 3, kLater, 0},
    {"\\hidden.dat", false, 4097, kJan, RV_NODE_HIDDEN},
};

class ImportRoundTrip : public FsTest {
  protected:
    void SetUp() override {
        FsTest::SetUp();
        source_ = (stdfs::temp_directory_path() / "rv_round_trip_source").string();
        std::ofstream(source_, std::ios::binary) << std::string(5000, 'r');
    }
    void TearDown() override {
        stdfs::remove(source_);
        FsTest::TearDown();
    }
    // The entries written with `flags`, as the image.
    std::vector<uint8_t> Written(int tree, uint32_t flags) {
        for (const Entry& e : kEntries) {
            if (e.directory) {
                EXPECT_EQ(RvFSNewDirEx(tree, e.path, e.modified, 0, nullptr, e.flags), 0);
            } else {
                EXPECT_EQ(RvFSNewFileEx(tree, e.path, source_.c_str(), e.modified, e.modified, 0,
                                        e.size, 0, 0, nullptr, e.flags),
                          0);
            }
        }
        EXPECT_EQ(RvFSCompute(tree, 0, flags), 0);
        return WriteToMemory(Tree(tree));
    }
    FsNode* Find(int tree, const std::string& path) {
        WalkInput look;
        look.mode = kWalkLookUp;
        return WalkPath(Tree(tree), path, look).node;
    }
    std::string source_;
};

TEST_F(ImportRoundTrip, EveryEntryComesBackAsWritten) {
    for (const uint32_t flags : {kFscIsoLong | kFscJolietLong, kFscIsoLong, uint32_t{RV_FSC_DVD}}) {
        SCOPED_TRACE(flags);
        const int tree = NewTree();
        DiscSource src(Written(tree, flags));
        const int back = NewTree();
        std::vector<ImportNote> notes;
        ASSERT_EQ(Code(ImportSession(Tree(back), src, 0, src.disc_sectors, false, &notes)), 0);
        EXPECT_TRUE(notes.empty());
        for (const Entry& e : kEntries) {
            SCOPED_TRACE(e.path);
            const FsNode* was = Find(tree, e.path);
            const FsNode* got = Find(back, e.path);
            ASSERT_NE(was, nullptr);
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->is_directory(), e.directory);
            EXPECT_EQ(got->flags & kNodeHidden, e.flags & kNodeHidden);
            if (e.directory) continue;
            EXPECT_EQ(got->size(), e.size);
            EXPECT_EQ(got->flags & kNodeOnDisc, kNodeOnDisc);
            EXPECT_EQ(got->dataAddress, was->dataAddress);
            EXPECT_EQ(src.bytes_[size_t{got->dataAddress} * 2048], 'r');
        }
        // Dates as the recorded fields give them: the zone is not recorded the same way
        // everywhere, the distance between two dates is.
        EXPECT_EQ(Find(back, "\\readme.txt")->modified - Find(back, "\\hidden.dat")->modified,
                  kLater - kJan);
        RvFSEnd(back);
        RvFSEnd(tree);
    }
}

}  // namespace
}  // namespace rv::test
