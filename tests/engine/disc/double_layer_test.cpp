// Recognition of blank double-layer DVDs on vdrive: the kind, the state, the free
// blocks and the layer 0 size from the layer boundary information. (Recorded ones are
// recognised after the pipeline's recordings.)
#include "disc_test_support.h"

namespace rv::test {
namespace {

class DoubleLayerRecognition : public DiscTest {};

TEST_F(DoubleLayerRecognition, BlankDiscsGiveTheirKindAndLayerZero) {
    struct Case {
        vdrive::MediaKind kind;
        int32_t media;
        const char* name;
    } cases[] = {
        {vdrive::MediaKind::DvdPlusRDl, kMediaDvdPlusRDl, "DVD+R DL"},
        {vdrive::MediaKind::DvdRDl, kMediaDvdRDl, "DVD-R DL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string disc = folder_.File("dl.vd");
        vdrive::CreateOptions o;
        o.capacity = 2 * 6000;  // layer 0: 6000 sectors, whole ECC blocks
        vdrive::create_disc(disc, c.kind, o);
        VdriveUnit unit(disc);
        const int h = Open({&unit});
        int free_blocks = 0, blank = 9, writable = 9;
        char name[16] = {};
        int kind = 0;
        ASSERT_EQ(RvGetDiscBasicInfo(h, &kind, &blank, &writable, &free_blocks, name), 0);
        EXPECT_EQ(kind, c.media);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(blank, 1);
        EXPECT_EQ(writable, 1);
        EXPECT_EQ(free_blocks, 12000);
        const DiscInfo& d = CacheOf(h);
        EXPECT_EQ(OrUnknown(d.layer0_size), 6000);
        EXPECT_EQ(OrUnknown(d.next_writable), 0);
        EXPECT_EQ(OrUnknown(d.session_count), 1);
        EXPECT_EQ(OrUnknown(d.track_count), 1);
        Stop();
    }
}

}  // namespace
}  // namespace rv::test
