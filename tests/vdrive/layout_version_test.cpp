// Disc files written before double-layer media (layout version 2) still open as they were.
#include "../../vdrive/src/layout.h"
#include "mmc.h"

namespace vdrive::test {
namespace {

TEST(VdriveLayout, VersionTwoDiscStillReads) {
    Layout l = Layout::blank(MediaKind::DvdPlusR, 0, false);
    ASSERT_EQ(l.write(0, 160, 0, false), Sense{});
    ASSERT_EQ(l.close_track(1), Sense{});
    ASSERT_EQ(l.tracks().size(), 2u);  // the closed track and the invisible one after it
    const std::vector<uint8_t> now = l.serialize();
    ASSERT_EQ(now[0], 4);  // the current version
    // Version 2 has no layer fields after the tracks (14 bytes with no remapping address) and
    // no layer jump split at the end of each track record (8 of the 49 bytes a record without
    // ISRC and indices has).
    constexpr std::size_t kTail = 14, kRecord = 49, kSplit = 8;
    const std::size_t second = now.size() - kTail - kRecord, first = second - kRecord;
    std::vector<uint8_t> v2(now.begin(), now.begin() + std::ptrdiff_t(first + kRecord - kSplit));
    v2.insert(v2.end(), now.begin() + std::ptrdiff_t(second),
              now.begin() + std::ptrdiff_t(second + kRecord - kSplit));
    v2[0] = 2;
    const Layout back = Layout::parse(v2);
    EXPECT_EQ(back.kind(), MediaKind::DvdPlusR);
    EXPECT_EQ(back.capacity(), l.capacity());
    ASSERT_EQ(back.tracks().size(), 2u);
    EXPECT_EQ(back.tracks()[0].recorded, 160u);
    EXPECT_EQ(back.tracks()[0].state, TrackState::Complete);
    EXPECT_EQ(back.next_writable(), l.next_writable());
    EXPECT_FALSE(back.dual_layer());
    EXPECT_EQ(back.serialize(), now);  // written again, it is the current version
}

}  // namespace
}  // namespace vdrive::test
