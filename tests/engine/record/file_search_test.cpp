#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "record_test_support.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace rv::test {
namespace {

struct Found {
    std::string path;
    int is_folder;
    uint64_t size;
    int32_t created, modified;
    std::string record_name;
    uint32_t attributes;
};

struct Collector {
    std::vector<Found> found;
    size_t stop_at = 0;  // 0 = never stop

    static int Callback(void* ctx, const char* path, int32_t created, int32_t modified,
                        uint32_t size_high, uint32_t size_low, int is_folder,
                        const RvFindRecord* record) {
        auto* c = static_cast<Collector*>(ctx);
        c->found.push_back({path, is_folder, (uint64_t{size_high} << 32) | size_low, created,
                            modified, record ? record->name : "<none>",
                            record ? record->attributes : 0xFFFFFFFFu});
        return c->stop_at == 0 || c->found.size() < c->stop_at;
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> p;
        for (const auto& f : found) p.push_back(f.path);
        return p;
    }
    const Found* find(const std::string& path) const {
        for (const auto& f : found) {
            if (f.path == path) return &f;
        }
        return nullptr;
    }
    size_t index(const std::string& path) const {
        for (size_t i = 0; i < found.size(); ++i) {
            if (found[i].path == path) return i;
        }
        return found.size();
    }
};

class FindFiles : public StartedEngineTest {
  protected:
    void SetUp() override {
        StartedEngineTest::SetUp();
        sep_ = std::string(1, os::PathSeparator());
        ASSERT_TRUE(WriteBytes(Path("a.txt"), "abc"));
        ASSERT_TRUE(WriteBytes(Path("b.bin"), std::string(5000, 'b')));
        ASSERT_EQ(os::CreateDirectory(Path("sub").c_str()), os::FileError::None);
        ASSERT_TRUE(WriteBytes(Path("sub") + sep_ + "c.txt", "c"));
        ASSERT_EQ(os::CreateDirectory((Path("sub") + sep_ + "deeper").c_str()),
                  os::FileError::None);
        ASSERT_TRUE(WriteBytes(Path("sub") + sep_ + "deeper" + sep_ + "d.txt", "dddd"));
        ASSERT_EQ(os::CreateDirectory(Path("empty").c_str()), os::FileError::None);
    }
    std::string P(const std::string& relative) const {
        std::string p = folder().path() + sep_;
        for (char c : relative) p += c == '/' ? os::PathSeparator() : c;
        return p;
    }
    int Find(const std::string& path, int recurse, Collector& c) {
        return RvFindFiles(path.c_str(), recurse, &c, Collector::Callback);
    }
    std::string sep_;
};

TEST_F(FindFiles, ReportsTheWholeTreeWithFoldersBeforeTheirContents) {
    Collector c;
    ASSERT_EQ(Find(P("*"), 1, c), 0);
    const std::vector<std::pair<std::string, uint64_t>> files = {
        {"a.txt", 3}, {"b.bin", 5000}, {"sub/c.txt", 1}, {"sub/deeper/d.txt", 4}};
    const std::vector<std::string> folders = {"sub/", "sub/deeper/", "empty/"};
    EXPECT_EQ(c.found.size(), files.size() + folders.size());
    for (const auto& [name, size] : files) {
        const Found* f = c.find(P(name));
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->is_folder, 0);
        EXPECT_EQ(f->size, size);
    }
    for (const auto& name : folders) {
        const Found* f = c.find(P(name));
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->is_folder, 1);
        EXPECT_EQ(f->size, 0u);
        EXPECT_EQ(f->attributes & 0x10u, 0x10u);
    }
    EXPECT_LT(c.index(P("sub/")), c.index(P("sub/c.txt")));
    EXPECT_LT(c.index(P("sub/")), c.index(P("sub/deeper/")));
    EXPECT_LT(c.index(P("sub/deeper/")), c.index(P("sub/deeper/d.txt")));
    EXPECT_EQ(c.find(P("sub/deeper/d.txt"))->record_name, "d.txt");
}

TEST_F(FindFiles, ReportsTimesInSecondsSince1970) {
    Collector c;
    ASSERT_EQ(Find(P("a.txt"), 0, c), 0);
    ASSERT_EQ(c.found.size(), 1u);
    const auto now = static_cast<int64_t>(std::time(nullptr));
    EXPECT_LT(std::abs(c.found[0].modified - now), 3600);
    EXPECT_EQ(c.found[0].created, c.found[0].modified);
}

TEST_F(FindFiles, WithoutRecursionStaysInTheFolder) {
    Collector c;
    ASSERT_EQ(Find(P("*"), 0, c), 0);
    std::vector<std::string> paths = c.paths();
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> expected = {P("a.txt"), P("b.bin"), P("empty/"), P("sub/")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths, expected);
}

TEST_F(FindFiles, APathWithoutWildcardsReportsItselfOnce) {
    const struct {
        std::string path;
        std::string reported;
        int is_folder;
        uint64_t size;
    } cases[] = {
        {P("sub"), P("sub"), 1, 0},
        {P("sub/"), P("sub"), 1, 0},  // one trailing separator is dropped
        {P("b.bin"), P("b.bin"), 0, 5000},
    };
    for (const auto& k : cases) {
        Collector c;
        EXPECT_EQ(Find(k.path, 1, c), 0) << k.path;
        ASSERT_EQ(c.found.size(), 1u) << k.path;
        EXPECT_EQ(c.found[0].path, k.reported);
        EXPECT_EQ(c.found[0].is_folder, k.is_folder);
        EXPECT_EQ(c.found[0].size, k.size);
    }
}

TEST_F(FindFiles, PatternsReportMatchesUnderTheirOwnFolder) {
    const struct {
        std::string pattern;
        int recurse;
        std::vector<std::string> expected;
    } cases[] = {
        {P("*.txt"), 1, {P("a.txt")}},
        {P("s*"), 0, {P("sub/")}},
        {P("s*"), 1, {P("sub/"), P("sub/c.txt"), P("sub/deeper/"), P("sub/deeper/d.txt")}},
        {P("sub/?.txt"), 0, {P("sub/c.txt")}},
    };
    for (const auto& k : cases) {
        Collector c;
        EXPECT_EQ(Find(k.pattern, k.recurse, c), 0) << k.pattern;
        std::vector<std::string> paths = c.paths();
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, k.expected) << k.pattern;
    }
}

TEST_F(FindFiles, TheCallersZeroStopsTheSearchAtOnce) {
    for (size_t stop : {1u, 3u, 5u, 7u}) {
        Collector c;
        c.stop_at = stop;
        EXPECT_EQ(Find(P("*"), 1, c), 28) << stop;
        EXPECT_EQ(c.found.size(), stop);
    }
    Collector single;
    single.stop_at = 1;
    EXPECT_EQ(Find(P("a.txt"), 0, single), 28);
}

TEST_F(FindFiles, NothingToFindIsFileNotFoundButAnEmptyFolderIsNot) {
    const struct {
        std::string path;
        int status;
    } cases[] = {
        {P("missing"), 202}, {P("missing/*"), 202}, {P("zz*"), 202},
        {P("empty/*"), 0},   {P("empty"), 0},
    };
    for (const auto& k : cases) {
        Collector c;
        EXPECT_EQ(Find(k.path, 1, c), k.status) << k.path;
        EXPECT_EQ(c.found.size(), k.status == 0 && k.path == P("empty") ? 1u : 0u) << k.path;
    }
    Collector c;
    EXPECT_EQ(RvFindFiles(nullptr, 1, &c, Collector::Callback), 22);
    EXPECT_EQ(RvFindFiles(P("*").c_str(), 1, &c, nullptr), 22);
}

TEST_F(FindFiles, ReportsSizesAboveFourGigabytesInBothHalves) {
    os::File f;
    ASSERT_EQ(f.open(P("big").c_str(), os::OpenMode::Create), os::FileError::None);
    const uint64_t size = (uint64_t{1} << 32) + 10;
    ASSERT_EQ(f.seek(size - 1), os::FileError::None);
    if (f.write("x", 1) != os::FileError::None) GTEST_SKIP() << "no room for a sparse file";
    f.close();
    Collector c;
    ASSERT_EQ(Find(P("big"), 0, c), 0);
    ASSERT_EQ(c.found.size(), 1u);
    EXPECT_EQ(c.found[0].size, size);
    os::DeleteFile(P("big").c_str());
}

#ifndef _WIN32
TEST_F(FindFiles, AFolderLinkPointingUpwardsEnds) {
    ASSERT_EQ(symlink(folder().path().c_str(), P("sub/up").c_str()), 0);
    Collector c;
    EXPECT_EQ(Find(P("*"), 1, c), 0);
    EXPECT_GT(c.found.size(), 7u);
    EXPECT_LT(c.found.size(), 2000u);
    unlink(P("sub/up").c_str());
}
#endif

using FindFilesStopped = EngineTest;

TEST_F(FindFilesStopped, BeforeTheEngineStartsIsASequenceError) {
    Collector c;
    EXPECT_EQ(RvFindFiles(".", 0, &c, Collector::Callback), 23);
    EXPECT_TRUE(c.found.empty());
}

}  // namespace
}  // namespace rv::test
