// The disc sector reader over vdrive: READ CD by data mode, READ(12) on DVD, the block
// length fallback for a drive refusing READ CD, retries, zero-fill, opening and closing;
// the speeds.
#include "disc/disc_reader.h"

#include <cstring>
#include <optional>

#include "disc/drive_speeds.h"
#include "disc/next_writable.h"
#include "disc_test_support.h"

namespace rv::test {
namespace {

using vdrive::MediaKind;

// Reads discs made from a known image through the sector reader and checks both the data and the
// commands in the recorder's log. Pressed writes the disc file; Ready opens the drive, recognises
// the disc, which OpenReader requires, and clears the log, so that the log starts with the
// reader's own commands. Opening sets the speed, reading picks a command by medium and data mode,
// and closing puts back what was changed. The last test covers the conversion of speeds.
class DiscReader : public DiscTest {
  protected:
    void SetUp() override {
        DiscTest::SetUp();
        image_ = MakeImage(200, 200);
    }
    std::string Pressed(MediaKind kind) {
        const std::string disc = folder_.File("pressed.vd");
        const std::string image = folder_.File("image.iso");
        WriteFile(image, image_);
        vdrive::import_image(disc, image, kind);
        return disc;
    }
    int Ready(VdriveUnit& unit) {
        const int h = Open({&unit});
        EXPECT_GT(Kind(h), 0);
        unit.drive.clear_log();
        return h;
    }
    // The drive answers every READ CD as an invalid command.
    static void RefuseReadCd(VdriveUnit& unit) {
        vdrive::Fault f = vdrive::Fault::sense_at(0xBE, 1, {0x05, 0x20, 0x00});
        // A fault that does not repeat would be used up by one READ CD, and a later attempt would
        // succeed.
        f.repeat = true;
        unit.drive.add_fault(f);
    }
    std::vector<uint8_t> Sector(uint32_t lba) const {
        // Gives the 2048 image bytes of one sector as the expected data; lba has to stay below the
        // 200 sectors of the image.
        return {image_.begin() + lba * 2048, image_.begin() + (lba + 1) * 2048};
    }
    std::vector<std::vector<uint8_t>> Commands(VdriveUnit& unit) {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& e : unit.drive.log()) out.push_back(e.cdb);
        return out;
    }
    std::vector<uint8_t> image_;
};

TEST_F(DiscReader, ReadsEachDataModeWithItsCommand) {
    VdriveUnit cd(Pressed(MediaKind::CdRom));
    const int h = Ready(cd);
    std::optional<disc::DiscReader> r;
    ASSERT_EQ(Code(disc::OpenReader(Record(h), kReadMode1, kSpeedMaximum, 0, &r)), 0);
    EXPECT_EQ(r->SectorSize(), 2048u);
    std::vector<uint8_t> buf(2 * 2048);
    ASSERT_EQ(Code(r->Read(buf.data(), 20, 2)), 0);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 2048, Sector(20).begin()));
    EXPECT_TRUE(std::equal(buf.begin() + 2048, buf.end(), Sector(21).begin()));
    r->Close();
    const auto cmds = Commands(cd);
    // Both sectors come with a single READ CD, between one speed command for opening and one for
    // closing.
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0][0], 0xBB);  // SET CD SPEED on open
    EXPECT_EQ(cmds[1][0], 0xBE);
    // In byte 9, 0x10 asks for the user data alone, without sync, header or error correction; a
    // zero in byte 10 asks for no subchannel data.
    EXPECT_EQ(cmds[1][9], 0x10);
    EXPECT_EQ(cmds[1][10], 0x00);
    EXPECT_EQ(cmds[2][0], 0xBB);  // both speeds back to maximum
    // Bytes 2 and 3 hold the read speed and bytes 4 and 5 the write speed, so one byte of each is
    // looked at.
    EXPECT_EQ(cmds[2][2], 0xFF);
    EXPECT_EQ(cmds[2][5], 0xFF);
}

TEST_F(DiscReader, RawSectorsWithQHaveTheirLastFourBytesCleared) {
    VdriveUnit cd(Pressed(MediaKind::CdRom));
    const int h = Ready(cd);
    std::optional<disc::DiscReader> r;
    ASSERT_EQ(Code(disc::OpenReader(Record(h), kReadMode1, kSpeedMaximum, kReadWithQ, &r)), 0);
    // A raw sector of 2352 bytes plus 16 bytes of Q data.
    EXPECT_EQ(r->SectorSize(), 2368u);
    // The fill value differs from zero, so the check of the last four bytes fails if nobody clears
    // them.
    std::vector<uint8_t> buf(2 * 2368, 0xAB);
    ASSERT_EQ(Code(r->Read(buf.data(), 5, 2)), 0);
    for (int s = 0; s < 2; ++s) {
        // Sync pattern, then the user data after the 16-byte header.
        EXPECT_EQ(buf[s * 2368 + 1], 0xFF);
        EXPECT_TRUE(std::equal(buf.begin() + s * 2368 + 16, buf.begin() + s * 2368 + 16 + 2048,
                               Sector(5 + s).begin()));
        // The clearing has to happen at the end of each sector, not just at the end of the buffer:
        // with two sectors, bytes 2364 to 2367 and 4732 to 4735.
        for (int i = 2364; i < 2368; ++i) EXPECT_EQ(buf[s * 2368 + i], 0);
    }
    r->Close();
}

TEST_F(DiscReader, DvdSectorsComeWithRead12) {
    VdriveUnit dvd(Pressed(MediaKind::DvdRom));
    const int h = Ready(dvd);
    std::optional<disc::DiscReader> r;
    ASSERT_EQ(Code(disc::OpenReader(Record(h), kReadMode1, 40, 0, &r)), 0);
    std::vector<uint8_t> buf(2048);
    ASSERT_EQ(Code(r->Read(buf.data(), 7, 1)), 0);
    EXPECT_EQ(buf, Sector(7));
    r->Close();
    const auto cmds = Commands(dvd);
    ASSERT_EQ(cmds.size(), 3u);
    // The DVD path sets its speed with SET STREAMING instead of SET CD SPEED, both on opening and
    // on closing.
    EXPECT_EQ(cmds[0][0], 0xB6);  // SET STREAMING
    EXPECT_EQ(cmds[1][0], 0xA8);
    EXPECT_EQ(cmds[2][0], 0xB6);
}

TEST_F(DiscReader, WithoutReadCdTheBlockLengthIsSetAndPutBack) {
    VdriveUnit cd(Pressed(MediaKind::CdRom));
    const int h = Ready(cd);
    RefuseReadCd(cd);
    std::optional<disc::DiscReader> r;
    ASSERT_EQ(Code(disc::OpenReader(Record(h), kReadMode1, kSpeedMaximum, 0, &r)), 0);
    std::vector<uint8_t> buf(2048);
    ASSERT_EQ(Code(r->Read(buf.data(), 3, 1)), 0);
    EXPECT_EQ(buf, Sector(3));
    // The next read goes straight to READ(12).
    ASSERT_EQ(Code(r->Read(buf.data(), 4, 1)), 0);
    EXPECT_EQ(buf, Sector(4));
    r->Close();
    std::vector<uint8_t> ops;
    for (const auto& c : Commands(cd)) ops.push_back(c[0]);
    // After the speed command, 0xBE is refused, 0x1A and 0x15 read and set the mode parameters,
    // and 0x28 fetches sector 3. Sector 4 needs only 0xA8, as the refusal is remembered. The final
    // 0x1A, 0x15 and 0xBB come from Close, which restores the block length and the speeds.
    EXPECT_EQ(ops, (std::vector<uint8_t>{0xBB, 0xBE, 0x1A, 0x15, 0x28, 0xA8, 0x1A, 0x15, 0xBB}));
}

TEST_F(DiscReader, RetriesZeroFillAndNoRetries) {
    struct Case {
        uint32_t flags;
        uint32_t failures;  // consecutive failing reads
        int status_zero;    // 1: status 0 expected
        bool zeros;
        size_t reads;
    } cases[] = {
        {0, 1, 1, false, 2},
        {0, 2, 1, false, 3},
        {0, 3, 0, false, 3},
        {kReadNoRetries, 1, 0, false, 1},
        {kReadZeroFill, 3, 1, true, 3},
        {kReadZeroFill | kReadNoRetries, 1, 1, true, 1},
    };
    // A read is tried up to three times: one failure costs 2 reads and two cost 3, while three use
    // up the attempts and the error is returned. Without retries the first failure is final.
    // Zero-fill does not save attempts; it only turns the final failure into status 0 and a
    // cleared sector.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.failures);
        VdriveUnit cd(Pressed(MediaKind::CdRom));
        const int h = Ready(cd);
        for (uint32_t i = 0; i < c.failures; ++i) {
            // Each fault fails one read of sector 9, so as many are added as reads should fail.
            cd.drive.add_fault(vdrive::Fault::sense_at_lba(9, {0x03, 0x11, 0x00}));
        }
        std::optional<disc::DiscReader> r;
        ASSERT_EQ(Code(disc::OpenReader(Record(h), kReadMode1, kSpeedMaximum, c.flags, &r)), 0);
        // The fill with 0x77 tells a sector that was zeroed from a buffer that was left alone.
        std::vector<uint8_t> buf(2048, 0x77);
        const int s = Code(r->Read(buf.data(), 9, 1));
        if (c.status_zero) {
            EXPECT_EQ(s, 0);
        } else {
            // The status carries the sense 03/11/00 and the opcode 0xBE of the failed command. Its
            // top bit is set, so it is compared as unsigned.
            EXPECT_EQ(static_cast<unsigned>(s), 0x831100BEu);
        }
        if (c.zeros) {
            EXPECT_EQ(buf, std::vector<uint8_t>(2048, 0));
        } else if (s == 0) {
            EXPECT_EQ(buf, Sector(9));
        }
        size_t reads = 0;
        // The comparison adds 0 or 1, so only READ CD commands are counted and the speed commands
        // are left out.
        for (const auto& cmd : Commands(cd)) reads += cmd[0] == 0xBE;
        EXPECT_EQ(reads, c.reads);
        r->Close();
        // The engine was opened on this round's recorder, so it has to stop before cd goes out of
        // scope and the next round opens another.
        Stop();
    }
}

TEST_F(DiscReader, OpensOnceTheDiscIsRecognised) {
    VdriveUnit cd(Pressed(MediaKind::CdRom));
    const int h = Open({&cd});
    std::optional<disc::DiscReader> r;
    EXPECT_EQ(Code(disc::OpenReader(Record(h), kReadMode1, kSpeedMaximum, 0, &r)), 23);
    EXPECT_FALSE(r) << "not recognised";
    ASSERT_GT(Kind(h), 0);
    ASSERT_EQ(Code(disc::OpenReader(Record(h), kReadMode1, kSpeedMaximum, 0, &r)), 0);
    // Readers of one drive are independent of each other.
    std::optional<disc::DiscReader> other;
    ASSERT_EQ(Code(disc::OpenReader(Record(h), kReadMode2, kSpeedMaximum, 0, &other)), 0);
    EXPECT_EQ(r->SectorSize(), 2048u);
    // A mode 2 sector is a raw one without its 12 sync and 4 header bytes: 2352 - 16 = 2336.
    EXPECT_EQ(other->SectorSize(), 2336u);
    uint8_t buf[2048];
    EXPECT_EQ(Code(r->Read(nullptr, 0, 1)), 22);
    // Reads through the first reader after the second was opened, to show that its mode is still
    // the old one.
    ASSERT_EQ(Code(r->Read(buf, 12, 1)), 0);
    EXPECT_TRUE(std::equal(buf, buf + sizeof buf, Sector(12).begin()));
}

// A reader that ends unclosed closes itself: the changed block length and the speeds are
// put back. One that was let go (its drive is gone) sends nothing more.
TEST_F(DiscReader, ItsEndClosesItUnlessItWasLetGo) {
    VdriveUnit cd(Pressed(MediaKind::CdRom));
    const int h = Ready(cd);
    RefuseReadCd(cd);
    std::vector<uint8_t> buf(2048);
    {
        // The inner scope destroys the reader without a call to Close, so the closing commands
        // expected below can only come from its destructor.
        std::optional<disc::DiscReader> r;
        ASSERT_EQ(Code(disc::OpenReader(Record(h), kReadMode1, kSpeedMaximum, 0, &r)), 0);
        ASSERT_EQ(Code(r->Read(buf.data(), 3, 1)), 0);
    }
    std::vector<uint8_t> ops;
    for (const auto& c : Commands(cd)) ops.push_back(c[0]);
    EXPECT_EQ(ops, (std::vector<uint8_t>{0xBB, 0xBE, 0x1A, 0x15, 0x28, 0x1A, 0x15, 0xBB}));

    // The refusal of READ CD stays in force for the second half; only the log starts afresh.
    cd.drive.clear_log();
    {
        std::optional<disc::DiscReader> r;
        ASSERT_EQ(Code(disc::OpenReader(Record(h), kReadMode1, kSpeedMaximum, 0, &r)), 0);
        ASSERT_EQ(Code(r->Read(buf.data(), 3, 1)), 0);
        r->Abandon();
    }
    ops.clear();
    for (const auto& c : Commands(cd)) ops.push_back(c[0]);
    // The list stops at the read: no mode or speed commands follow. 0xBE is there again because a
    // new reader does not know what an earlier one found out.
    EXPECT_EQ(ops, (std::vector<uint8_t>{0xBB, 0xBE, 0x1A, 0x15, 0x28}));
}

TEST_F(DiscReader, SpeedsInKilobytesPerSecond) {
    // Speeds are in tenths of the single speed, so 40 means 4x: 4 * 179 = 716 for CD and 4 * 1385
    // = 5540 for DVD. At 5000 the CD value would be 89500, which does not fit 16 bits and becomes
    // 0xFFFF, while the DVD value of 692500 is kept.
    struct Case {
        int32_t speed;
        uint32_t cd, dvd;
    } cases[] = {
        {kSpeedMaximum, 0xFFFF, 0xFFFFFFFFu},
        {kSpeedOneX, 179, 1385},
        {10, 179, 1385},
        {40, 716, 5540},
        {480, 8592, 66480},
        {5000, 0xFFFF, 692500},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CdSpeedKbs(c.speed), c.cd) << c.speed;
        EXPECT_EQ(DvdSpeedKbs(c.speed), c.dvd) << c.speed;
    }
    VdriveUnit dvd(Pressed(MediaKind::DvdRom));
    const int h = Ready(dvd);
    EXPECT_EQ(Code(SetDriveSpeeds(Record(h), 40, kSpeedOneX)), 0);
    const auto log = dvd.drive.log();
    ASSERT_FALSE(log.empty());
    // The speed command is the last one logged, whatever else was sent before it.
    const auto& e = log.back();
    EXPECT_EQ(e.cdb[0], 0xB6);
    // Byte 10 is the low byte of the parameter length; the descriptor SET STREAMING sends is 28
    // bytes long.
    EXPECT_EQ(e.cdb[10], 28);
}

}  // namespace
}  // namespace rv::test
