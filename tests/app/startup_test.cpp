/*
 * Pins the list of scratch folders built from drive roots and the temporary folder, and the
 * message number that goes with each drive check result.
 */
#include "startup.h"

#include <gtest/gtest.h>

#include "resource.h"

namespace brenk {
namespace {

// Order counts: the roots come first, the temporary folder last. The duplicate test ignores case,
// so "c:\" matches "C:\" and the root's spelling stays.
TEST(Startup, ScratchFoldersAreTheFixedRootsAndTheTemporaryFolder) {
    using List = std::vector<std::string>;
    EXPECT_EQ(ScratchFolders({"C:\\", "D:\\"}, "C:\\WINDOWS\\TEMP\\"),
              (List{"C:\\", "D:\\", "C:\\WINDOWS\\TEMP\\"}));
    // A temporary folder that is a drive's root is searched once.
    EXPECT_EQ(ScratchFolders({"C:\\"}, "c:\\"), (List{"C:\\"}));
    // An empty temporary folder adds no entry.
    EXPECT_EQ(ScratchFolders({}, ""), List{});
    EXPECT_EQ(ScratchFolders({}, "C:\\TEMP\\"), (List{"C:\\TEMP\\"}));
}

TEST(Startup, EachRefusedDriveHasItsMessage) {
    EXPECT_EQ(DriveMessageId(DriveCheck::kNotFound), unsigned{IDS_MSG_DRIVE_NOT_FOUND});
    EXPECT_EQ(DriveMessageId(DriveCheck::kNotRecorder), unsigned{IDS_MSG_NOT_A_RECORDER});
    EXPECT_EQ(DriveMessageId(DriveCheck::kNotReady), 429u);
    EXPECT_EQ(DriveMessageId(DriveCheck::kInvalidDisc), 430u);
    // Zero means there is no message to show.
    EXPECT_EQ(DriveMessageId(DriveCheck::kUsable), 0u);
}

}  // namespace
}  // namespace brenk
