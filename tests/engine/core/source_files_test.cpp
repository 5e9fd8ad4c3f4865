#include "core/source_files.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "../record/record_test_support.h"
#include "core/table_locks.h"

namespace rv::test {
namespace {

using SourceFile = StartedEngineTest;

struct Position {
    uint32_t high, low;
};

Position SeekTo(int handle, int method, int64_t offset, int* status) {
    auto v = static_cast<uint64_t>(offset);
    Position p{static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
    *status = Code(SourceFileSeek(handle, method, &p.high, &p.low));
    return p;
}

std::string ReadUpTo(int handle, uint32_t count, int* status) {
    std::string buf(count, '\0');
    uint32_t got = 0xDEAD;
    *status = Code(SourceFileRead(handle, buf.data(), count, &got));
    buf.resize(got);
    return buf;
}

TEST_F(SourceFile, ReadsAndSeeksFromEveryOrigin) {
    ASSERT_TRUE(WriteBytes(Path("ten"), "0123456789"));
    int h = 0;
    ASSERT_EQ(Code(SourceFileOpen(Path("ten").c_str(), kFileModeRead, &h)), 0);
    EXPECT_EQ(h, 1001);

    int st = -1;
    EXPECT_EQ(ReadUpTo(h, 4, &st), "0123");
    EXPECT_EQ(st, 0);

    struct Step {
        int method;
        int64_t offset;
        uint32_t expect_low;
        const char* then_reads;
    };
    const Step steps[] = {
        {kSeekCurrent, 2, 6, "6789"}, {kSeekEnd, -3, 7, "789"}, {kSeekStart, 1, 1, "1234"},
        {kSeekCurrent, -5, 0, "0"},   {kSeekEnd, 0, 10, ""},    {kSeekEnd, 100, 110, ""},
        {kSeekStart, 9, 9, "9"},
    };
    for (const Step& s : steps) {
        Position p = SeekTo(h, s.method, s.offset, &st);
        ASSERT_EQ(st, 0) << s.method << " " << s.offset;
        EXPECT_EQ(p.high, 0u);
        EXPECT_EQ(p.low, s.expect_low);
        EXPECT_EQ(ReadUpTo(h, static_cast<uint32_t>(std::strlen(s.then_reads)), &st), s.then_reads);
        EXPECT_EQ(st, 0);
    }
    // At the end: 0 bytes and status 0.
    EXPECT_EQ(ReadUpTo(h, 16, &st), "");
    EXPECT_EQ(st, 0);
    EXPECT_EQ(Code(SourceFileClose(h)), 0);
}

TEST_F(SourceFile, RejectsBadSeeksWithoutMovingThePosition) {
    ASSERT_TRUE(WriteBytes(Path("ten"), "0123456789"));
    ScopedSourceFile f;
    ASSERT_EQ(Code(f.open(Path("ten").c_str(), kFileModeRead)), 0);
    int st = 0;
    SeekTo(f.handle(), kSeekStart, 5, &st);
    ASSERT_EQ(st, 0);
    const struct {
        int method;
        int64_t offset;
    } bad[] = {{0, 0}, {4, 0}, {-1, 0}, {kSeekCurrent, -6}, {kSeekEnd, -11}, {kSeekStart, -1}};
    for (const auto& b : bad) {
        SeekTo(f.handle(), b.method, b.offset, &st);
        EXPECT_EQ(st, 22) << b.method << " " << b.offset;
    }
    uint32_t low = 0;
    EXPECT_EQ(Code(SourceFileSeek(f.handle(), kSeekStart, nullptr, &low)), 22);
    EXPECT_EQ(ReadUpTo(f.handle(), 1, &st), "5");
}

TEST_F(SourceFile, SeeksBeyondFourGigabytesInBothHalves) {
    ASSERT_TRUE(WriteBytes(Path("small"), "x"));
    ScopedSourceFile f;
    ASSERT_EQ(Code(f.open(Path("small").c_str(), kFileModeRead)), 0);
    int st = 0;
    Position p = SeekTo(f.handle(), kSeekStart, (int64_t{3} << 32) + 7, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(p.high, 3u);
    EXPECT_EQ(p.low, 7u);
    p = SeekTo(f.handle(), kSeekCurrent, -8, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(p.high, 2u);
    EXPECT_EQ(p.low, 0xFFFFFFFFu);
}

TEST_F(SourceFile, TheThirtyThirdOpenFailsAndAFreedHandleIsReused) {
    ASSERT_TRUE(WriteBytes(Path("f"), "data"));
    std::vector<int> handles;
    for (int i = 0; i < kFileSlots; ++i) {
        int h = 0;
        ASSERT_EQ(Code(SourceFileOpen(Path("f").c_str(), kFileModeRead, &h)), 0) << i;
        EXPECT_EQ(h, 1001 + i);
        handles.push_back(h);
    }
    int extra = 0;
    EXPECT_EQ(Code(SourceFileOpen(Path("f").c_str(), kFileModeRead, &extra)), 201);
    EXPECT_EQ(extra, 0) << "the out handle is left alone on failure";
    ASSERT_EQ(Code(SourceFileClose(1010)), 0);
    ASSERT_EQ(Code(SourceFileOpen(Path("f").c_str(), kFileModeRead, &extra)), 0);
    EXPECT_EQ(extra, 1010);
    for (int h : handles) EXPECT_EQ(Code(SourceFileClose(h)), 0);
}

TEST_F(SourceFile, OpenFailuresGiveTheirStatus) {
    ASSERT_TRUE(WriteBytes(Path("exists"), "x"));
    int h = 0;
    const struct {
        std::string path;
        int mode;
        bool null_out;
        int status;
    } cases[] = {
        {Path("missing"), kFileModeRead, false, 202},
        {Path("missing"), kFileModeWrite, false, 202},
        {Path("no-folder") + os::PathSeparator() + "f", kFileModeWrite | kFileModeCreate, false,
         202},
        // A folder: the system refuses it (Windows: access denied).
        {folder().path(), kFileModeRead, false, 203},
        {folder().path(), kFileModeWrite | kFileModeCreate, false, 203},
        {Path("exists") + os::PathSeparator() + "f", kFileModeRead, false, 202},
        {Path("exists"), kFileModeRead | kFileModeCreate, false, 22},
        {Path("exists"), kFileModeRead, true, 22},
        {Path("exists"), 0, false, 22},
        {Path("exists"), kFileModeCreate, false, 22},
        {Path("exists"), 0x8 | kFileModeRead, false, 22},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Code(SourceFileOpen(c.path.c_str(), c.mode, c.null_out ? nullptr : &h)), c.status)
            << c.path << " mode " << c.mode;
    }
    EXPECT_EQ(Code(SourceFileOpen(nullptr, kFileModeRead, &h)), 22);
    EXPECT_EQ(h, 0);
}

TEST_F(SourceFile, BadHandlesAreRejected) {
    char buf[4];
    uint32_t got = 0, high = 0, low = 0;
    for (int h : {0, 1000, 1005, 1032, 1033, -1}) {
        EXPECT_EQ(Code(SourceFileRead(h, buf, sizeof buf, &got)), 22) << h;
        EXPECT_EQ(Code(SourceFileWrite(h, buf, sizeof buf)), 22) << h;
        EXPECT_EQ(Code(SourceFileSeek(h, kSeekStart, &high, &low)), 22) << h;
        EXPECT_EQ(Code(SourceFileClose(h)), 22) << h;
    }
    ASSERT_TRUE(WriteBytes(Path("f"), "x"));
    int h = 0;
    ASSERT_EQ(Code(SourceFileOpen(Path("f").c_str(), kFileModeRead, &h)), 0);
    ASSERT_EQ(Code(SourceFileClose(h)), 0);
    EXPECT_EQ(Code(SourceFileClose(h)), 22) << "closing twice";
    EXPECT_EQ(Code(SourceFileRead(h, buf, sizeof buf, &got)), 22);
}

TEST_F(SourceFile, AWriteToAReadOnlyHandleIsDenied) {
    ASSERT_TRUE(WriteBytes(Path("ro"), "abc"));
    ScopedSourceFile f;
    ASSERT_EQ(Code(f.open(Path("ro").c_str(), kFileModeRead)), 0);
    EXPECT_EQ(Code(SourceFileWrite(f.handle(), "x", 1)), 203);
    int st = -1;
    EXPECT_EQ(ReadUpTo(f.handle(), 3, &st), "abc") << "the position stays where it was";
    EXPECT_EQ(st, 0);
}

TEST_F(SourceFile, WriteModesCreateOnlyWhenAskedAndNeverTruncate) {
    ASSERT_TRUE(WriteBytes(Path("keep"), "abcdef"));
    {
        ScopedSourceFile f;
        ASSERT_EQ(Code(f.open(Path("keep").c_str(), kFileModeWrite | kFileModeCreate)), 0);
        ASSERT_EQ(Code(SourceFileWrite(f.handle(), "XY", 2)), 0);
    }
    EXPECT_EQ(ReadBytes(Path("keep")), "XYcdef");
    {
        ScopedSourceFile f;
        ASSERT_EQ(
            Code(f.open(Path("new").c_str(), kFileModeRead | kFileModeWrite | kFileModeCreate)), 0);
        ASSERT_EQ(Code(SourceFileWrite(f.handle(), "hello", 5)), 0);
        int st = 0;
        SeekTo(f.handle(), kSeekStart, 1, &st);
        EXPECT_EQ(ReadUpTo(f.handle(), 10, &st), "ello");
    }
    EXPECT_EQ(ReadBytes(Path("new")), "hello");
}

TEST_F(SourceFile, DeletesFilesAndReportsMissingOnes) {
    ASSERT_TRUE(WriteBytes(Path("gone"), "x"));
    EXPECT_EQ(Code(SourceFileDelete(Path("gone").c_str())), 0);
    EXPECT_FALSE(os::FileExists(Path("gone").c_str()));
    EXPECT_EQ(Code(SourceFileDelete(Path("gone").c_str())), 202);
    EXPECT_EQ(Code(SourceFileDelete(folder().path().c_str())), 203);
    EXPECT_EQ(Code(SourceFileDelete(nullptr)), 22);
}

TEST_F(SourceFile, MapsEveryFileErrorToItsStatus) {
    using E = os::FileError;
    const std::pair<E, int> table[] = {
        {E::None, 0},        {E::TooManyOpen, 201}, {E::NotFound, 202},    {E::AccessDenied, 203},
        {E::EndOfFile, 204}, {E::Exists, 205},      {E::DiskFull, 206},    {E::CreateFailed, 207},
        {E::Empty, 208},     {E::Physical, 209},    {E::IsDirectory, 210}, {E::Other, 21},
    };
    for (auto [error, status] : table) EXPECT_EQ(Code(FileStatus(error)), status);
}

TEST_F(SourceFile, MapsWindowsErrorCodesToStatuses) {
    const struct {
        std::initializer_list<uint32_t> codes;
        int status;
    } table[] = {
        {{0}, 0},
        {{2, 3, 15, 20, 21, 53, 55, 110}, 202},
        {{5, 16, 19, 32, 33, 108}, 203},
        {{38}, 204},
        {{80, 183}, 205},
        {{39, 112}, 206},
        {{23, 25, 26, 27, 29, 30, 31, 82, 1005, 1006, 1126, 1127, 1128, 1166}, 209},
        {{111, 123, 161, 206, 267}, 22},
        // Any other, among them too many open files (the engine's own table decides 201)
        // and codes beside those of the table.
        {{1,  4,  6,   8,   17,  18,  22,  24,  28,   34,
          81, 87, 109, 113, 122, 145, 182, 184, 1117, 0xFFFFFFFFu},
         21},
    };
    for (const auto& row : table) {
        for (uint32_t code : row.codes)
            EXPECT_EQ(Code(SystemErrorStatus(code)), row.status) << code;
    }
}

#ifndef _WIN32
TEST_F(SourceFile, ErrnoValuesGiveTheStatusOfTheirWindowsMeaning) {
    const struct {
        int error;
        int status;
    } table[] = {
        {ENOENT, 202},      {ENOTDIR, 202}, {ENODEV, 202},      {ENOMEDIUM, 202}, {EACCES, 203},
        {EPERM, 203},       {EROFS, 203},   {EBUSY, 203},       {ETXTBSY, 203},   {EISDIR, 203},
        {EAGAIN, 203},      {EEXIST, 205},  {ENOSPC, 206},      {EDQUOT, 206},    {EFBIG, 206},
        {EIO, 209},         {ENXIO, 209},   {EMEDIUMTYPE, 209}, {EINVAL, 22},     {ELOOP, 22},
        {ENAMETOOLONG, 22}, {EMFILE, 21},   {ENFILE, 21},       {EBADF, 21},      {ENOTEMPTY, 21},
        {EXDEV, 21},        {EINTR, 21},
    };
    for (const auto& row : table) {
        EXPECT_EQ(Code(SystemErrorStatus(os::WindowsErrorCode(static_cast<uint32_t>(row.error)))),
                  row.status)
            << row.error;
    }
}
#endif

TEST_F(SourceFile, OpensAndClosesFromTwoThreadsKeepTheTableConsistent) {
    ASSERT_TRUE(WriteBytes(Path("shared"), "shared"));
    const std::string path = Path("shared");
    std::atomic<int> failures{0};
    auto worker = [&] {
        for (int round = 0; round < 200; ++round) {
            std::array<int, 8> mine{};
            for (int& h : mine) {
                if (Code(SourceFileOpen(path.c_str(), kFileModeRead, &h)) != 0) ++failures;
            }
            for (int h : mine) {
                int st = 0;
                if (ReadUpTo(h, 6, &st) != "shared" || st != 0) ++failures;
                if (Code(SourceFileClose(h)) != 0) ++failures;
            }
        }
    };
    WorkerThread other;
    ASSERT_TRUE(other.start(worker));
    worker();
    ASSERT_TRUE(other.join());
    EXPECT_EQ(failures.load(), 0);
    for (const auto& slot : EngineFiles().files) EXPECT_FALSE(slot);
}

TEST_F(SourceFile, ATableLockHeldElsewhereGivesInternalError) {
    ASSERT_TRUE(WriteBytes(Path("f"), "x"));
    os::Event taken, done;
    WorkerThread holder;
    ASSERT_TRUE(holder.start([&] {
        os::NamedMutex* lock = FileTableLock();
        ASSERT_TRUE(lock->wait(1000));
        taken.set();
        done.wait(5000);
        lock->release();
    }));
    ASSERT_TRUE(taken.wait(5000));
    int h = 0;
    EXPECT_EQ(Code(SourceFileOpen(Path("f").c_str(), kFileModeRead, &h)), 21);
    done.set();
    ASSERT_TRUE(holder.join());
    EXPECT_EQ(Code(SourceFileOpen(Path("f").c_str(), kFileModeRead, &h)), 0);
    EXPECT_EQ(Code(SourceFileClose(h)), 0);
}

using SourceFileStopped = EngineTest;

TEST_F(SourceFileStopped, OpenBeforeTheEngineStartsIsASequenceError) {
    int h = 0;
    EXPECT_EQ(Code(SourceFileOpen("anything", kFileModeRead, &h)), 23);
}

}  // namespace
}  // namespace rv::test
