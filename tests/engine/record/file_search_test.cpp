#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "record_test_support.h"

#ifndef _WIN32
#include "../../support/another_user_posix.h"
#endif

#ifdef _WIN32
#include <windows.h>
// The engine's own file functions keep their names.
#undef CreateDirectory
#undef DeleteFile
#else
#include <dirent.h>
#include <sys/stat.h>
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
    int status, loop;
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
                            record ? record->attributes : 0xFFFFFFFFu, record ? record->status : -1,
                            record ? record->loop : -1});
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
#ifndef _WIN32
    // No creation time here: the last write stands for it.
    EXPECT_EQ(c.found[0].created, c.found[0].modified);
#endif
}

#ifdef _WIN32
// A FILETIME of seconds since 1970-01-01, and back.
FILETIME FileTimeOf(int64_t seconds) {
    const uint64_t t = static_cast<uint64_t>(seconds) * 10000000ull + 116444736000000000ull;
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}
int64_t SecondsOf(const FILETIME& t) {
    const uint64_t v = (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
    return static_cast<int64_t>((v - 116444736000000000ull) / 10000000ull);
}

// Files and folders carry their own creation and last-write times, as the system keeps
// them, not the write time twice.
TEST_F(FindFiles, ReportsTheSystemsCreationAndWriteTimes) {
    constexpr int64_t kCreated = 981158400;   // 2001-02-03 00:00:00 UTC
    constexpr int64_t kWritten = 1276603200;  // 2010-06-15 12:00:00 UTC
    for (const char* name : {"a.txt", "sub"}) {
        HANDLE h = CreateFileA(Path(name).c_str(), FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
        const FILETIME created = FileTimeOf(kCreated), written = FileTimeOf(kWritten);
        EXPECT_TRUE(SetFileTime(h, &created, nullptr, &written)) << name;
        CloseHandle(h);
    }
    Collector c;
    ASSERT_EQ(Find(P("*"), 0, c), 0);
    for (const char* name : {"a.txt", "sub"}) {
        const Found* f = c.find(std::string(name) == "sub" ? P("sub/") : P(name));
        ASSERT_NE(f, nullptr) << name;
        WIN32_FILE_ATTRIBUTE_DATA data;
        ASSERT_TRUE(GetFileAttributesExA(Path(name).c_str(), GetFileExInfoStandard, &data)) << name;
        EXPECT_EQ(f->modified, kWritten) << name;
        // (Windows keeps the creation time set above; Wine gives the last write.)
        EXPECT_EQ(f->created, SecondsOf(data.ftCreationTime)) << name;
    }
}
#endif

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
// A folder link back up the tree is reported once, as a loop, and not entered; a link to
// a folder that does not hold it is no loop and is followed.
TEST_F(FindFiles, AFolderThatHoldsItselfIsReportedOnceAsALoop) {
    ASSERT_EQ(symlink(folder().path().c_str(), P("sub/up").c_str()), 0);
    ASSERT_EQ(symlink(P("sub/deeper").c_str(), P("sub/deeper/self").c_str()), 0);
    ASSERT_EQ(symlink(P("sub").c_str(), P("empty/sub2").c_str()), 0);
    Collector c;
    EXPECT_EQ(Find(P("*"), 1, c), 0);
    unlink(P("sub/up").c_str());
    unlink(P("sub/deeper/self").c_str());
    unlink(P("empty/sub2").c_str());
    for (const char* link : {"sub/up/", "sub/deeper/self/", "empty/sub2/up/"}) {
        const Found* f = c.find(P(link));
        ASSERT_NE(f, nullptr) << link;
        EXPECT_EQ(f->loop, 1) << link;
        EXPECT_EQ(f->is_folder, 1) << link;
    }
    for (const Found& f : c.found) {
        EXPECT_EQ(f.path.find(P("sub/up/"), 0), f.path == P("sub/up/") ? 0 : std::string::npos)
            << "entered the loop: " << f.path;
        EXPECT_EQ(f.status, 0) << f.path;
    }
    const Found* followed = c.find(P("empty/sub2/deeper/d.txt"));
    ASSERT_NE(followed, nullptr) << "a link that is no loop is followed";
    EXPECT_EQ(followed->loop, 0);
    // The tree's seven entries, the three links, and through empty/sub2 again sub's
    // c.txt, deeper/, deeper/d.txt and the two loops in it.
    EXPECT_EQ(c.found.size(), 7u + 3 + 5);
}

// A folder that cannot be read is reported with the reason and not entered; searched
// itself, it gives that reason; a link to nothing is reported with its own.
TEST_F(FindFiles, AFolderThatCannotBeReadIsReportedWithTheReason) {
    ASSERT_EQ(::chmod(P("sub/deeper").c_str(), 0), 0);
    ASSERT_EQ(symlink(P("nothing").c_str(), P("sub/dangling").c_str()), 0);
    Collector all, inside, itself;
    int inside_status = 0, itself_status = 0, all_status = 0;
    {
        AsAnotherUser other;
        if (DIR* d = opendir(P("sub/deeper").c_str())) {
            closedir(d);
            ::chmod(P("sub/deeper").c_str(), 0755);
            GTEST_SKIP() << "file access is not restricted here";
        }
        all_status = Find(P("*"), 1, all);
        inside_status = Find(P("sub/deeper/*"), 1, inside);
        itself_status = Find(P("sub/deeper"), 0, itself);
    }
    ::chmod(P("sub/deeper").c_str(), 0755);
    unlink(P("sub/dangling").c_str());
    EXPECT_EQ(all_status, 0);
    const Found* locked = all.find(P("sub/deeper/"));
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->status, RV_ACCESS_DENIED);
    EXPECT_EQ(locked->loop, 0);
    EXPECT_EQ(all.find(P("sub/deeper/d.txt")), nullptr);
    const Found* dangling = all.find(P("sub/dangling"));
    ASSERT_NE(dangling, nullptr) << "a link to nothing is reported, not dropped";
    EXPECT_EQ(dangling->status, RV_FILE_NOT_FOUND);
    EXPECT_EQ(all.find(P("sub/c.txt"))->status, 0);
    EXPECT_EQ(all.find(P("empty/"))->status, 0) << "an empty folder is readable";
    EXPECT_EQ(inside_status, RV_ACCESS_DENIED);
    EXPECT_TRUE(inside.found.empty());
    EXPECT_EQ(itself_status, 0);
    ASSERT_EQ(itself.found.size(), 1u);
    EXPECT_EQ(itself.found[0].status, RV_ACCESS_DENIED);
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
