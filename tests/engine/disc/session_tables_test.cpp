// Session and track tables after recognition: vdrive media of each kind, and scripted
// pressed CDs (audio, mixed mode, CD-Extra) whose tables come from the full TOC.
#include <cstring>

#include "scripted_cd.h"

namespace rv::test {
namespace {

// Compares the session and track tables left by recognition with rows written by hand. A test
// builds a vdrive image or fills in a ScriptedCd, opens it, calls Kind so that recognition has
// run, and hands the expected rows to Expect. Session rows are read through the public call, track
// rows straight from the cache. Where a test goes through several discs, Stop ends one before the
// next is opened.
struct Session {
    // first is a zero-based index into the track table: on a CD-Extra with two audio tracks the
    // data session has first 2, not track number 3.
    int first, count, flags;
};
struct Track {
    int start, size, flags, pre_gap;  // start or size -2: not checked
};

class SessionTables : public DiscTest {
  protected:
    // The counts are asserted before the loops because the rows are then indexed by the expected
    // sizes. A failed ASSERT returns from this helper only; the calling test goes on.
    void Expect(int h, const std::vector<Session>& sessions, const std::vector<Track>& tracks) {
        const DiscInfo& c = CacheOf(h);
        ASSERT_EQ(OrUnknown(c.session_count), static_cast<int>(sessions.size()));
        ASSERT_EQ(OrUnknown(c.track_count), static_cast<int>(tracks.size()));
        for (size_t k = 0; k < sessions.size(); ++k) {
            int first = 0, count = 0, flags = 0;
            ASSERT_EQ(RvGetDiscSessionInfo(h, static_cast<int>(k), &first, &count, &flags), 0);
            EXPECT_EQ(first, sessions[k].first) << "session " << k;
            EXPECT_EQ(count, sessions[k].count) << "session " << k;
            EXPECT_EQ(flags, sessions[k].flags) << std::hex << "session " << k;
        }
        for (size_t t = 0; t < tracks.size(); ++t) {
            const DiscTrack& x = c.tracks[t];
            if (tracks[t].start != -2) {
                EXPECT_EQ(x.start, tracks[t].start) << "track " << t;
            }
            if (tracks[t].size != -2) {
                EXPECT_EQ(x.size, tracks[t].size) << "track " << t;
            }
            EXPECT_EQ(x.flags, tracks[t].flags) << std::hex << "track " << t;
            EXPECT_EQ(x.pre_gap, tracks[t].pre_gap) << "track " << t;
        }
    }
};

using vdrive::MediaKind;

class SessionTablesVdrive : public SessionTables {
  protected:
    // Pressed kinds take one image from the first entry, so the list must not be empty, and close
    // has no effect on them. Recordable kinds start blank and get one import per entry, so an
    // empty list gives a blank disc.
    std::string Disc(MediaKind kind, std::vector<uint32_t> sessions, bool close = false) {
        const std::string disc = folder_.File("disc.vd");
        const std::string image = folder_.File("image.iso");
        if (kind == MediaKind::CdRom || kind == MediaKind::DvdRom) {
            WriteFile(image, MakeImage(sessions.at(0), sessions.at(0)));
            vdrive::import_image(disc, image, kind);
            return disc;
        }
        vdrive::create_disc(disc, kind);
        for (size_t i = 0; i < sessions.size(); ++i) {
            WriteFile(image, MakeImage(sessions[i], sessions[i]));
            vdrive::ImportOptions io;
            io.mode = vdrive::ImportMode::Session;
            // Only the last import can drop multisession, and only with close: for {300, 400} the
            // first keeps it and the second, where i + 1 is 2, does not.
            io.multisession = !(close && i + 1 == sessions.size());
            vdrive::import_image(disc, image, kind, io);
        }
        return disc;
    }
};

TEST_F(SessionTablesVdrive, BlankCdR) {
    VdriveUnit unit(Disc(MediaKind::CdR, {}));
    const int h = Open({&unit});
    ASSERT_EQ(Kind(h), kMediaCdR);
    Expect(h, {{0, 1, 0x0100}}, {{-1, -1, 0x1000, -1}});
    // The lead-in length from the last session lead-in start of READ DISC INFORMATION.
    std::vector<uint8_t> di(34);
    unit.Direct({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, vdrive::Direction::In, &di);
    // The length runs from the lead-in start in bytes 17 to 19 up to 100:00:00. A start of
    // 97:24:00 would give ((100 - 97) * 60 - 24) * 75 - 0 = 11700 sectors.
    EXPECT_EQ(OrUnknown(CacheOf(h).lead_in_length), ((100 - di[17]) * 60 - di[18]) * 75 - di[19]);
    // The start is kept as the raw big-endian bytes, not as an LBA.
    EXPECT_EQ(OrUnknown(CacheOf(h).lead_in_start),
              static_cast<int32_t>(uint32_t(di[16]) << 24 | di[17] << 16 | di[18] << 8 | di[19]));
}

TEST_F(SessionTablesVdrive, AppendableCdRWithOneClosedSession) {
    VdriveUnit unit(Disc(MediaKind::CdR, {300}));
    const int h = Open({&unit});
    ASSERT_EQ(Kind(h), kMediaCdR);
    // The disc still open shows a second session with one empty track. Its pre-gap is 150 here,
    // while the blank disc above has -1.
    Expect(h, {{0, 1, 0x1102}, {1, 1, 0x0100}}, {{0, -2, 0x4000, 150}, {-1, -2, 0x1000, 150}});
    EXPECT_GE(CacheOf(h).tracks[0].size, 300);
    EXPECT_EQ(OrUnknown(CacheOf(h).appendable), 1);
}

TEST_F(SessionTablesVdrive, ClosedCdRAndPressedDiscs) {
    struct Case {
        MediaKind kind;
        bool close;
        int32_t session_flags, track_flags, pre_gap;
    } cases[] = {
        {MediaKind::CdR, true, 0x1202, 0x4000, 150},
        {MediaKind::CdRom, false, 0x1202, 0x4000, 150},
        {MediaKind::DvdRom, false, 0x1220, 0x4000, 0},
    };
    for (const Case& c : cases) {
        VdriveUnit unit(Disc(c.kind, {400}, c.close));
        const int h = Open({&unit});
        ASSERT_GT(Kind(h), 0);
        Expect(h, {{0, 1, c.session_flags}}, {{0, -2, c.track_flags, c.pre_gap}});
        EXPECT_GE(CacheOf(h).tracks[0].size, 400);
        Stop();
    }
}

TEST_F(SessionTablesVdrive, AppendableDvdPlusR) {
    VdriveUnit unit(Disc(MediaKind::DvdPlusR, {320}));
    const int h = Open({&unit});
    ASSERT_EQ(Kind(h), kMediaDvdPlusR);
    Expect(h, {{0, 1, 0x1110}, {1, 1, 0x1110}}, {{0, 320, 0x4000, 0}, {-1, -1, 0x1000, 0}});
}

TEST_F(SessionTablesVdrive, PressedDvdWhoseDriveRefusesTrackInformation) {
    VdriveUnit unit(Disc(MediaKind::DvdRom, {400}));
    // 0x52 is READ TRACK INFORMATION, and sense 5/24/00 is ILLEGAL REQUEST, INVALID FIELD IN CDB.
    // The session flags must still match the DVD-ROM case above.
    vdrive::Fault f = vdrive::Fault::sense_at(0x52, 1, {0x05, 0x24, 0x00});
    f.repeat = true;
    unit.drive.add_fault(f);
    const int h = Open({&unit});
    ASSERT_EQ(Kind(h), kMediaDvdRom);
    Expect(h, {{0, 1, 0x1220}}, {{0, 400, 0x4000, 0}});
}

TEST_F(SessionTables, TwelveTrackAudioCdTakesMostTracksFromTheToc) {
    for (bool bcd : {false, true}) {
        SCOPED_TRACE(bcd);
        ScriptedCd cd;
        cd.bcd = bcd;
        for (int t = 0; t < 12; ++t) {
            CdTrack x;
            x.audio = true;
            x.start = t * 3000 + (t ? 150 : 0);
            x.pregap = t ? 150 : 150;
            cd.tracks.push_back(x);
        }
        // A lead-out whose M:S:F reads differently as binary and as BCD.
        cd.session_ends = {36100};
        const int h = Open({&cd});
        // Cleared after Open so that the counts below cover only what is sent from Kind onwards.
        cd.log.clear();
        ASSERT_EQ(Kind(h), kMediaCdRom);
        std::vector<Track> want;
        for (int t = 0; t < 12; ++t) {
            const int start = t * 3000 + (t ? 150 : 0);
            const int end = t < 11 ? (t + 1) * 3000 + 150 : 36100;
            // Track 1 is 3150 sectors long, the middle ones 3000 and the last 36100 - 33150 =
            // 2950. Audio after audio keeps pre-gap -1 although the disc has 150 there.
            want.push_back({start, end - start, 0x2000, t ? -1 : 150});
        }
        Expect(h, {{0, 12, 0x1202}}, want);
        // Track information only for the first two tracks.
        size_t rti = 0;
        for (const Seen& s : cd.log) rti += s.cdb[0] == 0x52;
        EXPECT_EQ(rti, 2u);
        EXPECT_LE(cd.log.size(), 10u) << "commands of the recognition pass";
        Stop();
    }
}

TEST_F(SessionTables, SessionEndIsReadWhenTheDriveAndTheTocDisagree) {
    // One data track of 10000 sectors by the table of contents; the drive reports it
    // `shorter` sectors shorter. The last 20 sectors are read for a difference of 2, the
    // last 170 otherwise.
    struct Case {
        // The window starts at 9980 for a difference of 2, so a failure at 9990 comes on read 11;
        // for 4 it starts at 9830, and a failure at 9900 comes on read 71. Reading stops there and
        // the session flags end in 1 instead of 2. In the first row the end is unreadable too, but
        // with no difference nothing is read.
        int32_t shorter, unreadable_from, unreadable_to;
        int32_t flags;
        size_t reads;
    } cases[] = {
        {0, 9990, 10000, 0x1202, 0},  {2, 0x7FFFFFFF, 0x7FFFFFFF, 0x1202, 20},
        {2, 9990, 10000, 0x1201, 11}, {2, 9900, 9950, 0x1202, 20},
        {4, 9900, 9950, 0x1201, 71},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shorter << " " << c.unreadable_from);
        ScriptedCd cd;
        cd.tracks = {{1, 0, 150, false}};
        cd.session_ends = {10000};
        cd.rti_shorter = c.shorter;
        cd.unreadable_from = c.unreadable_from;
        cd.unreadable_to = c.unreadable_to;
        const int h = Open({&cd});
        cd.log.clear();
        ASSERT_EQ(Kind(h), kMediaCdRom);
        Expect(h, {{0, 1, c.flags}}, {{0, 10000, 0x4000, 150}});
        size_t reads = 0;
        for (const Seen& x : cd.log) reads += x.cdb[0] == 0xBE;
        EXPECT_EQ(reads, c.reads);
        Stop();
    }
}

TEST_F(SessionTables, MixedModeAndCdExtra) {
    {
        ScriptedCd cd;  // data track 1, audio tracks 2 and 3 in one session
        cd.tracks = {{1, 0, 150, false}, {1, 10000, 150, true}, {1, 20000, 0, true}};
        cd.session_ends = {30000};
        const int h = Open({&cd});
        ASSERT_EQ(Kind(h), kMediaCdRom);
        // Track 1 gives up the 150 sectors before the audio, which count as the pre-gap of track
        // 2. Track 3 follows audio, so track 2 runs right up to it.
        Expect(h, {{0, 3, 0x1202}},
               {{0, 10000 - 150, 0x4000, 150},
                {10000, 10000, 0x2000, 150},
                {20000, 10000, 0x2000, -1}});
        Stop();
    }
    ScriptedCd cd;  // CD-Extra: two audio tracks, then an XA data session
    cd.tracks = {{1, 0, 150, true}, {1, 9000, 0, true}, {2, 31550, 150, false, false, true}};
    cd.session_ends = {20000, 40000};
    const int h = Open({&cd});
    ASSERT_EQ(Kind(h), kMediaCdRom);
    // The last audio track ends at the lead-out of its own session, 20000 - 9000 = 11000, not at
    // the data track at 31550. XA shows in the session flags 0x2202 and the track flags 0x8000.
    Expect(h, {{0, 2, 0x1102}, {2, 1, 0x2202}},
           {{0, 9000, 0x2000, 150}, {9000, 11000, 0x2000, -1}, {31550, 8450, 0x8000, 150}});
}

}  // namespace
}  // namespace rv::test
