// The layer-jump set-up of a double-layer DVD-R that the layout computation runs with a
// drive: the write parameters it selects, the time stamp, the reservation of the image,
// and the jump start, gap and reservation it derives from the drive's jump address and
// gives back for the drive's next recording.
#include "record/layer_jump_setup.h"

#include <cstring>
#include <optional>

#include "disc_test_support.h"

namespace rv::test {
namespace {

// A double-layer DVD-R drive that answers the set-up's commands and keeps what they
// sent; READ TRACK INFORMATION gives `next_writable` and the next layer jump address.
class JumpDrive : public ScriptedDisc {
  public:
    uint32_t next_writable = 0;
    uint32_t jump_address = 0;
    std::vector<uint8_t> selected, time_stamp;
    uint32_t reserved = 0;
    int fail_opcode = -1;

    JumpDrive() {
        // Write parameters page: write type 1 with Test Write set, track mode 5.
        pages[0x05] = std::vector<uint8_t>(0x32, 0);
        pages[0x05][0] = 0x11;
        pages[0x05][1] = 0x05;
        pages[0x05][2] = 0x0A;
        auto failing = [this](const uint8_t* cdb) {
            return fail_opcode == cdb[0] ? std::optional<Answer>(Answer::Check(5, 0x24, 0))
                                         : std::nullopt;
        };
        handlers[0x55] = [this, failing](const uint8_t* cdb, std::vector<uint8_t>& data) {
            if (auto f = failing(cdb)) return f;
            selected = data;
            return std::optional<Answer>(Answer::Good());
        };
        handlers[0xBF] = [this, failing](const uint8_t* cdb, std::vector<uint8_t>& data) {
            if (auto f = failing(cdb)) return f;
            if (cdb[7] == 0x0F) time_stamp = data;
            return std::optional<Answer>(Answer::Good());
        };
        handlers[0x53] = [this, failing](const uint8_t* cdb, std::vector<uint8_t>&) {
            if (auto f = failing(cdb)) return f;
            reserved = static_cast<uint32_t>(cdb[5] << 24 | cdb[6] << 16 | cdb[7] << 8 | cdb[8]);
            return std::optional<Answer>(Answer::Good());
        };
        handlers[0x52] = [this, failing](const uint8_t* cdb, std::vector<uint8_t>& r) {
            if (auto f = failing(cdb)) return f;
            r.assign(48, 0);
            PutBe(r, 0, 46, 2);
            PutBe(r, 12, next_writable, 4);
            PutBe(r, 40, jump_address, 4);
            return std::optional<Answer>(Answer::Good());
        };
    }
};

class LayerJumpSetupTest : public DiscTest {
  protected:
    // The drive's disc information as a recognised blank double-layer DVD-R.
    DiscDrive& Recognised(int h, int32_t layer0) {
        DiscDrive& d = Record(h);
        disc::DiscCache::Lock cache(d.disc_cache);
        cache.Clear();
        cache->media_kind = kMediaDvdRDl;
        cache->blank = 1;
        cache->writable = 1;
        cache->next_writable = 0;
        cache->track_count = 1;
        cache->session_count = 1;
        cache->layer0_size = layer0;
        cache.set_state(disc::CacheState::kFilled);
        return d;
    }
};

TEST_F(LayerJumpSetupTest, SelectsLayerJumpWritingReservesAndDerivesTheJump) {
    JumpDrive drive;
    drive.next_writable = 0;
    drive.jump_address = 99999;  // the last layer 0 sector before the jump
    const int h = Open({&drive});
    DiscDrive& d = Recognised(h, 120000);
    drive.log.clear();
    DriveLayerJumpSetup setup(d);
    const std::optional<LayerJumpReservation> jump = setup.Prepare(20480);
    ASSERT_TRUE(jump.has_value());
    EXPECT_EQ(jump->start, 100000);
    EXPECT_EQ(jump->gap, 40000);  // the rest of layer 0 and as much of layer 1
    EXPECT_EQ(jump->reservation_start, 0);
    EXPECT_EQ(jump->reservation_end, 40000 + 20480);
    EXPECT_EQ(drive.reserved, 20480u);

    // Page 5 as sent: write type 4 with Test Write off, multi-session 11b, track mode 4,
    // data block type 8, and the header's mode data length cleared.
    ASSERT_GE(drive.selected.size(), 8u + 2 + 5);
    EXPECT_EQ(drive.selected[0], 0);
    EXPECT_EQ(drive.selected[1], 0);
    const uint8_t* page = drive.selected.data() + 8;
    EXPECT_EQ(page[0] & 0x3F, 0x05);
    EXPECT_EQ(page[2], 0x04);
    EXPECT_EQ(page[3], 0xC4);
    EXPECT_EQ(page[4], 0x08);
    // Parameter list: header, page header and page.
    EXPECT_EQ(drive.selected.size(), 8u + 2 + 0x32);

    // The time stamp: 20 bytes of data after the length, fourteen digits from byte 8.
    ASSERT_EQ(drive.time_stamp.size(), 22u);
    EXPECT_EQ(drive.time_stamp[1], 20);
    for (size_t i = 8; i < 22; ++i)
        EXPECT_TRUE(drive.time_stamp[i] >= '0' && drive.time_stamp[i] <= '9');
    EXPECT_EQ(std::string(drive.time_stamp.begin() + 8, drive.time_stamp.begin() + 10), "20");

    // In order: mode sense, mode select, time stamp, next writable address, reservation,
    // the jump address (READ TRACK INFORMATION with room for it).
    std::vector<uint8_t> ops = OpcodesOf(drive.log);
    EXPECT_EQ(ops, (std::vector<uint8_t>{0x5A, 0x55, 0xBF, 0x52, 0x53, 0x52}));
    EXPECT_EQ(drive.log.back().length, 48u);
    EXPECT_EQ(drive.log.back().timeout_s, 60u);
    EXPECT_EQ(drive.log[1].timeout_s, 40u);
}

TEST_F(LayerJumpSetupTest, NoJumpAddressReservesWithoutAJump) {
    JumpDrive drive;
    drive.next_writable = 3000;
    const int h = Open({&drive});
    DiscDrive& d = Recognised(h, 120000);
    DriveLayerJumpSetup setup(d);
    const std::optional<LayerJumpReservation> jump = setup.Prepare(30000);
    ASSERT_TRUE(jump.has_value());
    EXPECT_EQ(*jump, (LayerJumpReservation{0, 0, 3000, 33000}));
}

// A failing command gives no reservation (so nothing replaces what an earlier layout set
// up for the drive's next recording).
TEST_F(LayerJumpSetupTest, AFailingCommandGivesNoReservation) {
    JumpDrive drive;
    drive.jump_address = 99999;
    const int h = Open({&drive});
    for (int opcode : {0x55, 0xBF, 0x53, 0x52}) {
        SCOPED_TRACE(opcode);
        drive.fail_opcode = opcode;
        DiscDrive& d = Recognised(h, 120000);
        EXPECT_FALSE(DriveLayerJumpSetup(d).Prepare(20480).has_value());
    }
}

// The values a jump address gives, table of cases.
TEST(LayerJumpValues, FromTheJumpAddress) {
    struct Case {
        uint32_t jump, layer0, start, gap;
    } cases[] = {
        {0, 120000, 0, 0},  // no jump
        {99999, 120000, 100000, 40000},
        {119999, 120000, 120000, 0},  // the jump at the layer's end skips nothing
    };
    for (const Case& c : cases) {
        uint32_t start = 1, gap = 1;
        LayerJumpValues(c.jump, c.layer0, &start, &gap);
        EXPECT_EQ(start, c.start) << c.jump;
        EXPECT_EQ(gap, c.gap) << c.jump;
    }
}

}  // namespace
}  // namespace rv::test
