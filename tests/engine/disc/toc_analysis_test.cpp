// The full table of contents analysis on hand-built tables: number forms, counts,
// session formats, sizes, pre-gaps and session ends, the next program area.
#include <cstring>
#include <random>

#include "disc/full_toc.h"
#include "disc_test_support.h"
#include "toc_builder.h"

namespace rv::test {
namespace {

// Feeds byte tables, most tests building them with Toc, to AnalyseTocData and checks the toc_
// fields it fills in, with no drive involved. Analyse starts from a cache marked unknown, pads the
// bytes with zeros to kFullTocBytes and passes the real length separately. The lead-out argument
// comes from outside the table and serves to tell binary from BCD numbers. ExpectTables compares
// counts before rows; the last test feeds random bytes directly.
DiscInfo Analyse(const Toc& toc, int32_t lead_out) {
    DiscInfo c;
    disc::DiscCache::MakeUnknown(c);
    std::vector<uint8_t> b = toc.Bytes();
    b.resize(kFullTocBytes, 0);
    AnalyseTocData(b.data(), toc.Length(), lead_out, c);
    return c;
}

struct TrackWant {
    // -1 is compared like other values and stands for a figure that is unknown or not yet
    // measured.
    int32_t toc_start, toc_size, toc_flags, toc_pre_gap;
};
struct SessionWant {
    int32_t first, count, toc_flags;
};

void ExpectTables(const DiscInfo& c, const std::vector<SessionWant>& sessions,
                  const std::vector<TrackWant>& tracks) {
    ASSERT_EQ(OrUnknown(c.toc_session_count), static_cast<int32_t>(sessions.size()));
    ASSERT_EQ(OrUnknown(c.toc_track_count), static_cast<int32_t>(tracks.size()));
    for (size_t k = 0; k < sessions.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "session " << k);
        EXPECT_EQ(c.sessions[k].first_track, sessions[k].first);
        EXPECT_EQ(c.sessions[k].track_count, sessions[k].count);
        EXPECT_EQ(c.sessions[k].toc_flags, sessions[k].toc_flags);
    }
    for (size_t t = 0; t < tracks.size(); ++t) {
        SCOPED_TRACE(testing::Message() << "track " << t);
        EXPECT_EQ(c.tracks[t].toc_start, tracks[t].toc_start);
        EXPECT_EQ(c.tracks[t].toc_size, tracks[t].toc_size);
        EXPECT_EQ(c.tracks[t].toc_flags, tracks[t].toc_flags);
        EXPECT_EQ(c.tracks[t].toc_pre_gap, tracks[t].toc_pre_gap);
    }
}

TEST(TocAnalysis, SingleDataSessionInBothNumberForms) {
    // Lead-out at LBA 10000 = 02:15:25; in BCD the bytes 02 15 25 read as binary give a
    // different LBA, which is how the form is told.
    for (bool bcd : {false, true}) {
        SCOPED_TRACE(bcd);
        Toc toc(bcd);
        toc.First(1, 1, 0x00).Last(1, 1).LeadOut(1, 10000).Track(1, 1, 0);
        // Read as binary, the BCD bytes 02 15 25 are 2:21:37, or LBA 141 * 75 + 37 - 150 = 10462.
        // Only the BCD reading matches the 10000 passed in.
        const DiscInfo c = Analyse(toc, 10000);
        ExpectTables(c, {{0, 1, 0x1200}}, {{0, 10000, 0x4000, 150}});
        EXPECT_EQ(OrUnknown(c.appendable), 0);
        EXPECT_EQ(OrUnknown(c.toc_kind), kMediaCdRom);
        EXPECT_EQ(OrUnknown(c.blank), 0);
        EXPECT_EQ(OrUnknown(c.next_writable), -1);
    }
}

TEST(TocAnalysis, BcdIsDecodedThroughout) {
    // Track 12 of an audio disc at 10:00:00; binary reading of 0x12 would be track 18.
    Toc toc(true);
    // This lead-out is 11:08:50. Read as binary, 0x11 would be minute 17, so the two forms cannot
    // give the same LBA.
    toc.First(1, 1, 0x00).Last(1, 12).LeadOut(1, 50000);
    for (int t = 1; t <= 12; ++t) toc.Track(1, t, (t - 1) * 4000, false);
    const DiscInfo c = Analyse(toc, 50000);
    EXPECT_EQ(OrUnknown(c.toc_track_count), 12);
    EXPECT_EQ(c.sessions[0].track_count, 12);
    EXPECT_EQ(c.tracks[11].toc_start, 44000);
    EXPECT_EQ(c.tracks[11].toc_size, 50000 - 44000);
}

TEST(TocAnalysis, AudioTracksLeaveTheirPreGapsToMeasurement) {
    Toc toc(false);
    toc.First(1, 1, 0x00).Last(1, 3).LeadOut(1, 30000);
    // The extra true on track 2 adds 0x20000 to its flags. Audio followed by audio runs up to the
    // next start, with no pre-gap taken off.
    toc.Track(1, 1, 0, false).Track(1, 2, 10000, false, true).Track(1, 3, 20000, false);
    const DiscInfo c = Analyse(toc, 30000);
    ExpectTables(
        c, {{0, 3, 0x1200}},
        {{0, 10000, 0x2000, 150}, {10000, 10000, 0x22000, -1}, {20000, 10000, 0x2000, -1}});
}

TEST(TocAnalysis, MixedModeAndCdExtraSessionEnds) {
    // Data then audio in one session; then audio then data in one session.
    {
        Toc toc(false);
        toc.First(1, 1, 0x00).Last(1, 2).LeadOut(1, 30000).Track(1, 1, 0).Track(1, 2, 12000, false);
        // The data track ends 150 sectors early, 12000 - 150 = 11850, and the audio track gets
        // those sectors as its pre-gap.
        ExpectTables(Analyse(toc, 30000), {{0, 2, 0x1200}},
                     {{0, 11850, 0x4000, 150}, {12000, 18000, 0x2000, 150}});
    }
    {
        Toc toc(false);
        toc.First(1, 1, 0x00).Last(1, 2).LeadOut(1, 30000).Track(1, 1, 0, false).Track(1, 2, 12000);
        // From audio to data the gap is 225 sectors instead: 12000 - 225 = 11775.
        ExpectTables(Analyse(toc, 30000), {{0, 2, 0x1200}},
                     {{0, 11775, 0x2000, 150}, {12000, 18000, 0x4000, 225}});
    }
    // CD-Extra: two audio tracks, then an XA data session.
    Toc toc(false);
    // The next program area of session 1 comes to 31550, the start given to track 3 below.
    toc.First(1, 1, 0x00).Last(1, 2).LeadOut(1, 20000).Next(1, 20000 + 11400 + 150);
    toc.Track(1, 1, 0, false).Track(1, 2, 9000, false);
    // The session type 0x20 is what makes the session flags 0x2200 and the track flags 0x8000; the
    // track itself is built like other data tracks.
    toc.First(2, 3, 0x20).Last(2, 3).LeadOut(2, 40000).Track(2, 3, 31550);
    toc.Raw(2, 0x54, 0xB0, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF});
    const DiscInfo c = Analyse(toc, 40000);
    ExpectTables(c, {{0, 2, 0x1100}, {2, 1, 0x2200}},
                 {{0, 9000, 0x2000, 150},
                  {9000, 20150 - 9000 - 150, 0x2000, -1},
                  {31550, 40000 - 31550, 0x8000, 150}});
    // Session 1 names a next program area, but the last session decides, and its entry is FF FF
    // FF.
    EXPECT_EQ(OrUnknown(c.appendable), 0);
    EXPECT_EQ(OrUnknown(c.toc_kind), kMediaCdRom);
}

TEST(TocAnalysis, NextProgramAreaOfTheLastSessionMakesTheDiscAppendable) {
    struct Case {
        // In the last row the seconds 0xA5 are 165, which is out of range, so the entry counts as
        // no area.
        std::array<uint8_t, 3> next;  // raw Min:Sec:Frame of B0
        bool appendable;
    } cases[] = {
        {{0x05, 0x10, 0x00}, true},
        {{0x00, 0x00, 0x00}, false},
        {{0xFF, 0xFF, 0xFF}, false},
        {{0x05, 0xA5, 0x00}, false},
    };
    for (const Case& k : cases) {
        Toc toc(false);
        toc.First(1, 1, 0x00).Last(1, 1).LeadOut(1, 1000).Track(1, 1, 0);
        toc.Raw(1, 0x54, 0xB0, k.next, {0x4F, 0x3B, 0x47});
        const DiscInfo c = Analyse(toc, 1000);
        EXPECT_EQ(OrUnknown(c.appendable), k.appendable ? 1 : 0);
        EXPECT_EQ(OrUnknown(c.toc_kind), k.appendable ? kMediaCdR : kMediaCdRom);
        if (k.appendable) {
            // The free area adds a session with one empty track, and the written session, no
            // longer the last, has 0x1100 instead of 0x1200.
            ExpectTables(c, {{0, 1, 0x1100}, {1, 1, 0x0100}},
                         {{0, 1000, 0x4000, 150}, {-1, -1, 0x1000, -1}});
        } else {
            ExpectTables(c, {{0, 1, 0x1200}}, {{0, 1000, 0x4000, 150}});
        }
    }
}

TEST(TocAnalysis, NinetyNineTracksLeaveNoRoomForAnotherTrack) {
    Toc toc(false);
    // A next program area like this one makes the disc appendable in the test above. Track numbers
    // end at 99, so here no empty track or session is added.
    toc.First(1, 1, 0x00).Last(1, 99).LeadOut(1, 99 * 300).Next(1, 99 * 300 + 11400);
    for (int t = 1; t <= 99; ++t) toc.Track(1, t, (t - 1) * 300, false);
    const DiscInfo c = Analyse(toc, 99 * 300);
    EXPECT_EQ(OrUnknown(c.toc_track_count), 99);
    EXPECT_EQ(OrUnknown(c.toc_session_count), 1);
    EXPECT_EQ(OrUnknown(c.appendable), 0);
}

TEST(TocAnalysis, MissingLeadOutOrNextTrackLeavesSizesUnknown) {
    Toc toc(false);
    toc.First(1, 1, 0x00).Last(1, 3).Track(1, 1, 0).Track(1, 3, 5000);
    // Track 3 does not become 9000 - 5000 = 4000 sectors long: the lead-out passed in does not
    // replace the entry that the table lacks.
    const DiscInfo c = Analyse(toc, 9000);
    EXPECT_EQ(c.tracks[0].toc_size, -1);  // no track 2
    EXPECT_EQ(c.tracks[1].toc_start, -1);
    EXPECT_EQ(c.tracks[2].toc_size, -1);  // no lead-out
}

TEST(TocAnalysis, HostileTablesStayInBounds) {
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> b(kFullTocBytes);
        for (auto& x : b) x = static_cast<uint8_t>(random());
        // Points drawn from the interesting ones half of the time.
        static constexpr uint8_t kPoints[] = {0xA0, 0xA1, 0xA2, 0xB0, 0x01, 0x63, 0x99, 0x00};
        // A descriptor is 11 bytes, after a header of 4, and its point is in byte 3.
        for (size_t at = 4 + 3; at < b.size(); at += 11) {
            if (random() % 2) b[at] = kPoints[random() % 8];
        }
        DiscInfo c;
        disc::DiscCache::MakeUnknown(c);
        // The length is drawn apart from the buffer, so it can disagree with the table, as can the
        // lead-out.
        const uint32_t length = static_cast<uint32_t>(random() % 70000);
        AnalyseTocData(b.data(), length, static_cast<int32_t>(random() % 400000), c);
        // The counts index the session and track arrays, so they must stay within the slots
        // whatever the bytes say.
        ASSERT_LE(c.toc_session_count, kSessionSlots);
        ASSERT_LE(c.toc_track_count, kTrackSlots);
    }
}

}  // namespace
}  // namespace rv::test
