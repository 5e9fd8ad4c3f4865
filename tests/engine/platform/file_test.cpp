// Files, folders and directory search of the platform layer.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform_test_support.h"

namespace rv::os {
namespace {

using test::ReadText;
using test::TempFolder;
using test::WriteText;

// Runs the File class, the folder functions and DirSearch against real files in a TempFolder,
// which is removed when the test ends. Results are checked at two levels: the portable FileError,
// and the system's own code after WindowsErrorCode has translated it, so one table of expected
// values serves Windows and POSIX. ReadAt seeks before it reads and trims its buffer to the count
// returned, so a short read shows up as a shorter string. Files are closed before their contents
// are read back by path, and the same File object is then opened again.
std::string ReadAt(File& f, uint64_t offset, size_t len) {
    std::string buf(len, '\0');
    size_t got = 99;
    EXPECT_EQ(f.seek(offset), FileError::None);
    EXPECT_EQ(f.read(buf.data(), len, &got), FileError::None);
    buf.resize(got);
    return buf;
}

TEST(PlatformFile, WriteSeekReadAndSize) {
    TempFolder dir;
    ASSERT_TRUE(dir.ok());
    File f;
    ASSERT_EQ(f.open((dir / "data.bin").c_str(), OpenMode::Create), FileError::None);
    ASSERT_EQ(f.write("hello world", 11), FileError::None);
    ASSERT_EQ(f.flush(), FileError::None);
    uint64_t size = 0;
    ASSERT_EQ(f.size(&size), FileError::None);
    EXPECT_EQ(size, 11u);

    // Offset 6 plus 5 bytes ends exactly at the size of 11. The next two reads start inside the
    // file and run past the end, and start at the end itself.
    EXPECT_EQ(ReadAt(f, 6, 5), "world");
    EXPECT_EQ(ReadAt(f, 9, 100), "ld") << "a read past the end returns what there is";
    EXPECT_EQ(ReadAt(f, 11, 4), "") << "a read at the end returns nothing and no error";

    ASSERT_EQ(f.seek(0), FileError::None);
    // Replaces one byte in place, so "hello" becomes "Jello" and the rest stays. Reading it
    // through the moved object shows that the open file went along.
    ASSERT_EQ(f.write("J", 1), FileError::None);
    File moved(std::move(f));
    EXPECT_FALSE(f.is_open());
    EXPECT_EQ(ReadAt(moved, 0, 5), "Jello");
}

TEST(PlatformFile, OffsetsAndSizesBeyondFourGigabytes) {
    TempFolder dir;
    ASSERT_TRUE(dir.ok());
    // Above 4 GiB on purpose: an offset cut to 32 bits would become 1 GiB + 3, and the size check
    // would fail.
    const uint64_t beyond = (5ull << 30) + 3;  // a sparse file; only one byte is written
    File f;
    ASSERT_EQ(f.open((dir / "big.bin").c_str(), OpenMode::Create), FileError::None);
    ASSERT_EQ(f.seek(beyond), FileError::None);
    // Only a full disk skips the test. After any other write error the size check below fails.
    if (f.write("Z", 1) == FileError::DiskFull) GTEST_SKIP() << "no room for a sparse file";
    uint64_t size = 0;
    ASSERT_EQ(f.size(&size), FileError::None);
    EXPECT_EQ(size, beyond + 1);
    EXPECT_EQ(ReadAt(f, beyond, 8), "Z");
    // Closed before the search because Windows may bring the size in a folder entry up to date
    // only when the handle closes.
    f.close();

    DirSearch search;
    DirEntry e;
    // A pattern without wildcards finds the file itself. This checks the 64-bit size on a second
    // path, without an open file.
    ASSERT_TRUE(search.first((dir / "big.bin").c_str(), &e));
    EXPECT_EQ(e.size, beyond + 1);
}

TEST(PlatformFile, OpenModesKeepTruncateOrAppend) {
    TempFolder dir;
    ASSERT_TRUE(dir.ok());
    std::string path = dir / "modes.txt";
    ASSERT_TRUE(WriteText(path, "abcdef"));

    File f;
    ASSERT_EQ(f.open(path.c_str(), OpenMode::ReadWrite), FileError::None);
    ASSERT_EQ(f.seek(2), FileError::None);
    // Covers bytes 2 and 3, "cd", and leaves the length at 6.
    ASSERT_EQ(f.write("XY", 2), FileError::None);
    f.close();
    EXPECT_EQ(ReadText(path), "abXYef") << "ReadWrite keeps the contents";

    ASSERT_EQ(f.open(path.c_str(), OpenMode::Append), FileError::None);
    ASSERT_EQ(f.write("12", 2), FileError::None);
    // The seek itself succeeds, but in this mode it doesn't move the place where the next write
    // goes.
    ASSERT_EQ(f.seek(0), FileError::None);
    ASSERT_EQ(f.write("34", 2), FileError::None);
    f.close();
    EXPECT_EQ(ReadText(path), "abXYef1234") << "Append writes at the end even after a seek";

    ASSERT_EQ(f.open((dir / "new.txt").c_str(), OpenMode::Append), FileError::None);
    f.close();
    EXPECT_TRUE(FileExists((dir / "new.txt").c_str())) << "Append creates a missing file";

    ASSERT_EQ(f.open(path.c_str(), OpenMode::Create), FileError::None);
    f.close();
    EXPECT_EQ(ReadText(path), "") << "Create truncates";

    // CreateNew succeeds here because the name is unused. The refusal of an existing name is in
    // the table of open errors.
    ASSERT_EQ(f.open((dir / "fresh.txt").c_str(), OpenMode::CreateNew), FileError::None);
    f.close();
}

TEST(PlatformFile, ReadOnlyOpenIsSharedWithWriters) {
    TempFolder dir;
    ASSERT_TRUE(dir.ok());
    std::string path = dir / "shared.txt";
    ASSERT_TRUE(WriteText(path, "one"));
    File reader, writer;
    ASSERT_EQ(reader.open(path.c_str(), OpenMode::Read), FileError::None);
    // The order matters: on Windows the reader's share mode, set when it opened, decides whether a
    // later open for writing is let in.
    EXPECT_EQ(writer.open(path.c_str(), OpenMode::ReadWrite), FileError::None);
    EXPECT_NE(reader.write("x", 1), FileError::None) << "a read-only file takes no writes";
}

// One open that has to fail, with the result expected in both forms. The FileError is the same on
// all platforms, while the code may differ, as for a missing folder.
struct OpenErrorCase {
    const char* name;
    const char* path;  // inside the test folder: "file" exists, "folder" is a folder
    OpenMode mode;
    FileError expected;
    uint32_t windows_code;  // what the system's code means, as a Windows code
};

TEST(PlatformFile, OpenErrorsAreMapped) {
#ifdef _WIN32
    // Windows reports a missing folder as "path not found", 3, and a missing file as "file not
    // found", 2.
    constexpr uint32_t kMissingFolder = 3;
#else
    constexpr uint32_t kMissingFolder = 2;  // POSIX tells no missing folder from a missing file
#endif
    // IsDirectory is expected in every mode, whichever code the system gives. With CreateNew the
    // code is 80, "file exists", because the folder already takes the name.
    const OpenErrorCase cases[] = {
        {"read missing", "missing.txt", OpenMode::Read, FileError::NotFound, 2},
        {"read-write missing", "missing.txt", OpenMode::ReadWrite, FileError::NotFound, 2},
        {"create in missing folder", "nofolder/x.txt", OpenMode::Create, FileError::NotFound,
         kMissingFolder},
        {"create-new existing", "file", OpenMode::CreateNew, FileError::Exists, 80},
        // A folder opened as a file: Windows says "access denied".
        {"read folder", "folder", OpenMode::Read, FileError::IsDirectory, 5},
        {"read-write folder", "folder", OpenMode::ReadWrite, FileError::IsDirectory, 5},
        {"create folder", "folder", OpenMode::Create, FileError::IsDirectory, 5},
        {"create-new folder", "folder", OpenMode::CreateNew, FileError::IsDirectory, 80},
        {"append folder", "folder", OpenMode::Append, FileError::IsDirectory, 5},
    };
    TempFolder dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(WriteText(dir / "file", "x"));
    ASSERT_EQ(CreateDirectory((dir / "folder").c_str()), FileError::None);
    for (const OpenErrorCase& c : cases) {
        std::string path = dir / c.path;
        // The table is written with '/', which is changed here to the platform's own separator.
        std::replace(path.begin(), path.end(), '/', PathSeparator());
        // A new object for each case, so no code or open state carries over from the case before.
        File f;
        EXPECT_EQ(f.open(path.c_str(), c.mode), c.expected) << c.name;
        EXPECT_FALSE(f.is_open()) << c.name;
        EXPECT_EQ(WindowsErrorCode(f.system_error()), c.windows_code)
            << c.name << ": system code " << f.system_error();
    }
    EXPECT_EQ(ReadText(dir / "file"), "x") << "a failed CreateNew leaves the file alone";
}

// Feeds codes straight to the mapping, which also covers conditions that are hard to bring about
// with real files, such as a full disk or a read fault. The tables differ because the raw codes
// do: errno values on POSIX, GetLastError values on Windows.
TEST(PlatformFile, SystemErrorCodesMapToFileErrors) {
    struct {
        uint32_t code;
        FileError expected;
    } cases[] = {
        {0, FileError::None},
#ifdef _WIN32
        {ERROR_TOO_MANY_OPEN_FILES, FileError::TooManyOpen},
        {ERROR_FILE_NOT_FOUND, FileError::NotFound},
        {ERROR_PATH_NOT_FOUND, FileError::NotFound},
        {ERROR_INVALID_NAME, FileError::NotFound},
        {ERROR_BAD_PATHNAME, FileError::NotFound},
        {ERROR_ACCESS_DENIED, FileError::AccessDenied},
        {ERROR_SHARING_VIOLATION, FileError::AccessDenied},
        {ERROR_LOCK_VIOLATION, FileError::AccessDenied},
        {ERROR_WRITE_PROTECT, FileError::AccessDenied},
        {ERROR_HANDLE_EOF, FileError::EndOfFile},
        {ERROR_FILE_EXISTS, FileError::Exists},
        {ERROR_ALREADY_EXISTS, FileError::Exists},
        {ERROR_DISK_FULL, FileError::DiskFull},
        {ERROR_HANDLE_DISK_FULL, FileError::DiskFull},
        {ERROR_CANNOT_MAKE, FileError::CreateFailed},
        {ERROR_CRC, FileError::Physical},
        {ERROR_SECTOR_NOT_FOUND, FileError::Physical},
        {ERROR_READ_FAULT, FileError::Physical},
        {ERROR_WRITE_FAULT, FileError::Physical},
        {ERROR_GEN_FAILURE, FileError::Physical},
        {ERROR_NOT_READY, FileError::Physical},
        {ERROR_INVALID_PARAMETER, FileError::Other},
#else
        {EMFILE, FileError::TooManyOpen},
        {ENOENT, FileError::NotFound},
        {ENOTDIR, FileError::NotFound},
        {EACCES, FileError::AccessDenied},
        {EROFS, FileError::AccessDenied},
        {EEXIST, FileError::Exists},
        {ENOSPC, FileError::DiskFull},
        {EIO, FileError::Physical},
        {EISDIR, FileError::IsDirectory},
        {EINVAL, FileError::Other},
#endif
    };
    for (const auto& c : cases) EXPECT_EQ(MapSystemError(c.code), c.expected) << c.code;
}

TEST(PlatformFile, TheSystemCodeIsThatOfTheLastOperation) {
    TempFolder dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(WriteText(dir / "file", "x"));
    File f;
    // Leaves a code behind in f. The successful open of the same object has to replace it with 0.
    ASSERT_NE(f.open((dir / "missing").c_str(), OpenMode::Read), FileError::None);
    EXPECT_NE(f.system_error(), 0u);
    ASSERT_EQ(f.open((dir / "file").c_str(), OpenMode::Read), FileError::None);
    EXPECT_EQ(f.system_error(), 0u) << "a success clears the code";
    EXPECT_NE(f.write("y", 1), FileError::None) << "a read-only file takes no writes";
    // Access denied is expected on both systems. A POSIX write to a descriptor opened only for
    // reading fails with EBADF, which the errno table translates to 6, so that code must not come
    // through here.
    EXPECT_EQ(WindowsErrorCode(f.system_error()), 5u) << f.system_error();
    File moved(std::move(f));
    EXPECT_EQ(WindowsErrorCode(moved.system_error()), 5u) << "the code moves with the file";
    char c = 0;
    size_t got = 0;
    // Any successful operation clears the code, not only an open, and the rule also holds for the
    // object moved to.
    EXPECT_EQ(moved.read(&c, 1, &got), FileError::None);
    EXPECT_EQ(moved.system_error(), 0u);
}

#ifndef _WIN32
// errno values and the Windows codes of the same meaning.
TEST(PlatformFile, ErrnoValuesTakeTheWindowsCodeOfTheSameMeaning) {
    // Several errno values may share a code: EACCES, EPERM and EISDIR all become 5. In places the
    // codes are finer than FileError: ENOENT and ENOTDIR stay apart as 2 and 3, though both map to
    // FileError::NotFound.
    const struct {
        int error;
        uint32_t windows_code;
    } cases[] = {
        {0, 0},           {ENOENT, 2},   {ENOTDIR, 3},        {EMFILE, 4},         {ENFILE, 4},
        {EACCES, 5},      {EPERM, 5},    {EISDIR, 5},         {EBADF, 6},          {ENOMEM, 8},
        {EXDEV, 17},      {EROFS, 19},   {ENOMEDIUM, 21},     {EIO, 31},           {ENXIO, 31},
        {EBUSY, 32},      {ETXTBSY, 32}, {EAGAIN, 33},        {ENODEV, 55},        {EEXIST, 80},
        {ENOSPC, 112},    {EDQUOT, 112}, {EFBIG, 112},        {EINVAL, 123},       {ESPIPE, 131},
        {ENOTEMPTY, 145}, {ELOOP, 161},  {ENAMETOOLONG, 206}, {EMEDIUMTYPE, 1005}, {EINTR, 87},
        {EOVERFLOW, 87},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WindowsErrorCode(static_cast<uint32_t>(c.error)), c.windows_code) << c.error;
    }
}
#else
TEST(PlatformFile, WindowsCodesAreTheirOwnMeaning) {
    // Codes come back unchanged on Windows, including ones like 267 and 4000 that the FileError
    // table doesn't list.
    for (uint32_t code : {0u, 2u, 5u, 38u, 267u, 1166u, 4000u}) {
        EXPECT_EQ(WindowsErrorCode(code), code);
    }
}
#endif

TEST(PlatformFile, ClosedFileReportsErrors) {
    File f;
    char buf[4];
    // Starts at a value other than 0 to show that a failed read still sets the count. A caller
    // that looks at the count alone then sees no data.
    size_t got = 7;
    uint64_t size = 0;
    EXPECT_NE(f.read(buf, sizeof buf, &got), FileError::None);
    EXPECT_EQ(got, 0u);
    EXPECT_NE(f.write("x", 1), FileError::None);
    EXPECT_NE(f.size(&size), FileError::None);
}

TEST(PlatformFile, DeleteRenameAndFolders) {
    TempFolder dir;
    ASSERT_TRUE(dir.ok());
    std::string a = dir / "a.txt", b = dir / "b.txt", sub = dir / "sub";
    ASSERT_TRUE(WriteText(a, "from a"));
    ASSERT_TRUE(WriteText(b, "old b"));

    EXPECT_EQ(RenameFile(a.c_str(), b.c_str()), FileError::None);
    EXPECT_FALSE(FileExists(a.c_str()));
    EXPECT_EQ(ReadText(b), "from a") << "the rename replaces the target";
    // The source is gone after the first rename. That b can be deleted next shows that the failed
    // rename left the target alone.
    EXPECT_EQ(RenameFile(a.c_str(), b.c_str()), FileError::NotFound);

    EXPECT_EQ(DeleteFile(b.c_str()), FileError::None);
    EXPECT_FALSE(FileExists(b.c_str()));
    // A value that no step here expects, so a call that doesn't store its code is noticed.
    uint32_t code = 99;
    EXPECT_EQ(DeleteFile(b.c_str(), &code), FileError::NotFound);
    EXPECT_EQ(WindowsErrorCode(code), 2u) << code;

    EXPECT_EQ(CreateDirectory(sub.c_str()), FileError::None);
    EXPECT_EQ(CreateDirectory(sub.c_str()), FileError::Exists);
    // Only the last folder of a path is created. A missing parent is an error and is not made on
    // the way.
    EXPECT_EQ(CreateDirectory((dir / "no" + PathSeparator() + "deeper").c_str()),
              FileError::NotFound);
    // Refused with IsDirectory although the code reads as access denied, 5. The probes at the end
    // confirm that the folder is still there.
    EXPECT_EQ(DeleteFile(sub.c_str(), &code), FileError::IsDirectory);
    EXPECT_EQ(WindowsErrorCode(code), 5u) << "a folder is not deleted as a file: " << code;
    ASSERT_TRUE(WriteText(b, "b"));
    // The code still holds the failure from the folder, so the 0 below shows that success
    // overwrites it.
    EXPECT_EQ(DeleteFile(b.c_str(), &code), FileError::None);
    EXPECT_EQ(code, 0u);

    ASSERT_TRUE(WriteText(a, "again"));
    // FileExists is true for folders too, and only IsDirectory tells them apart. At this point a
    // has been written again and b deleted.
    struct {
        std::string path;
        bool exists, directory;
    } probes[] = {{dir.path(), true, true}, {sub, true, true}, {a, true, false}, {b, false, false}};
    for (const auto& p : probes) {
        EXPECT_EQ(FileExists(p.path.c_str()), p.exists) << p.path;
        EXPECT_EQ(IsDirectory(p.path.c_str()), p.directory) << p.path;
    }
}

std::vector<std::string> Search(const std::string& pattern) {
    std::vector<std::string> names;
    DirSearch search;
    DirEntry e;
    // A search that finds nothing and one that can't start look the same here: first returns false
    // and the list stays empty.
    for (bool more = search.first(pattern.c_str(), &e); more; more = search.next(&e))
        names.push_back(e.name);
    // Folder entries come in no fixed order, so they are sorted to be comparable. The sort goes by
    // byte value, which puts "README" before "a.txt".
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PlatformDirSearch, WildcardsMatchAsOnWindowsAndSkipDotEntries) {
    // "*.*" also finds names without a dot, and case is ignored, so "*.txt" finds "b.TXT" and
    // "readme" finds "README". "?" stands for one character, which leaves out "ab.txt".
    struct {
        const char* pattern;
        std::vector<std::string> expected;
    } cases[] = {
        {"*", {"README", "a.txt", "ab.txt", "b.TXT", "c.dat", "sub"}},
        {"*.*", {"README", "a.txt", "ab.txt", "b.TXT", "c.dat", "sub"}},
        {"*.txt", {"a.txt", "ab.txt", "b.TXT"}},
        {"?.txt", {"a.txt", "b.TXT"}},
        {"a*", {"a.txt", "ab.txt"}},
        {"readme", {"README"}},
        {"c.dat", {"c.dat"}},
        {"*.doc", {}},
    };
    TempFolder dir;
    ASSERT_TRUE(dir.ok());
    for (const char* name : {"a.txt", "ab.txt", "b.TXT", "c.dat", "README"})
        ASSERT_TRUE(WriteText(dir / name, name));
    ASSERT_EQ(CreateDirectory((dir / "sub").c_str()), FileError::None);
    for (const auto& c : cases) EXPECT_EQ(Search(dir / c.pattern), c.expected) << c.pattern;
    // A folder that doesn't exist gives an empty result, as an unmatched pattern does.
    EXPECT_TRUE(Search(dir / "nofolder" + PathSeparator() + "*").empty());
}

TEST(PlatformDirSearch, EntriesCarrySizeTimeAndAttributes) {
    TempFolder dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(WriteText(dir / "five.bin", "12345"));
    ASSERT_EQ(CreateDirectory((dir / "sub").c_str()), FileError::None);
    int64_t now = static_cast<int64_t>(std::time(nullptr));

    DirSearch search;
    DirEntry e;
    int seen = 0;
    for (bool more = search.first((dir / "*").c_str(), &e); more; more = search.next(&e)) {
        ++seen;
        // The wide margin of 300 seconds allows for coarse file times and for a file system clock
        // that differs a little from the system's.
        EXPECT_NEAR(static_cast<double>(e.modified), static_cast<double>(now), 300.0) << e.name;
        if (e.name == "five.bin") {
            EXPECT_FALSE(e.is_directory);
            EXPECT_EQ(e.size, 5u);
            // 0x10 is the Windows directory attribute. It is expected on POSIX too, so callers can
            // test the same bit everywhere.
            EXPECT_EQ(e.attributes & 0x10u, 0u);
        } else {
            // Anything but the two created names fails here, which includes "." and "..".
            EXPECT_EQ(e.name, "sub");
            EXPECT_TRUE(e.is_directory);
            EXPECT_EQ(e.attributes & 0x10u, 0x10u);
        }
    }
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(search.next(&e)) << "an ended search stays ended";
}

}  // namespace
}  // namespace rv::os
