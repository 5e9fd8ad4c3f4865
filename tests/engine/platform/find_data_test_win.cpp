// What the directory search makes of a found file's facts.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/find_data_win.h"

namespace rv::os {
namespace {

// Fills a WIN32_FIND_DATAA by hand and checks the DirEntry that FillEntry makes of it, with
// FileTimeOf turning Unix seconds into the 100 ns ticks since 1601 of a FILETIME; negative seconds
// work because unsigned arithmetic wraps, so -86400 ends 864000000000 ticks below the offset.
FILETIME FileTimeOf(int64_t seconds) {
    const uint64_t t = static_cast<uint64_t>(seconds) * 10000000ull + 116444736000000000ull;
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

TEST(PlatformFindData, EntryKeepsCreationAndWriteTimesApart) {
    WIN32_FIND_DATAA found;
    std::memset(&found, 0, sizeof found);
    std::strcpy(found.cFileName, "photo.jpg");
    found.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN;
    // The high half counts units of 4 GiB, so 1 and 5 make 2^32 + 5.
    found.nFileSizeHigh = 1;
    found.nFileSizeLow = 5;
    found.ftCreationTime = FileTimeOf(981158400);    // 2001-02-03 00:00:00 UTC
    found.ftLastWriteTime = FileTimeOf(1276603200);  // 2010-06-15 12:00:00 UTC
    // All three times differ, so an entry filled from the wrong field fails.
    found.ftLastAccessTime = FileTimeOf(1600000000);
    DirEntry e;
    FillEntry(found, &e);
    EXPECT_EQ(e.name, "photo.jpg");
    EXPECT_FALSE(e.is_directory);
    EXPECT_EQ(e.size, (uint64_t{1} << 32) + 5);
    EXPECT_EQ(e.created, 981158400);
    EXPECT_EQ(e.modified, 1276603200);
    EXPECT_EQ(e.attributes, static_cast<uint32_t>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));

    // Before 1970 the seconds are negative.
    found.ftCreationTime = FileTimeOf(-86400);
    found.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    FillEntry(found, &e);
    EXPECT_EQ(e.created, -86400);
    EXPECT_TRUE(e.is_directory);
}

}  // namespace
}  // namespace rv::os
