// The recording page's rules for names, display paths, the skipped text and the label.
#include "rvclient/names.h"

#include <gtest/gtest.h>

#include <string>

#include "rvclient/operation.h"
#include "rvkit.h"

namespace rvclient {
namespace {

TEST(ClientNames, LimitsAndSemicolonsByKind) {
    const std::string n108(108, 'a'), n109(109, 'a'), n254(254, 'b'), n255(255, 'b');
    struct Case {
        uint32_t kind;
        std::string name;
        bool fits;
    } cases[] = {
        {kKindCd, n108, true},  {kKindCd, n109, false},  {kKindDvd, n109, true},
        {kKindDvd, n254, true}, {kKindDvd, n255, false}, {kKindCd, "", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameFits(c.kind, c.name), c.fits) << c.name.size() << " bytes, kind " << c.kind;
    }
#ifndef _WIN32
    // Two bytes of UTF-8 are one UTF-16 unit: 108 such characters still fit a CD.
    std::string accented(54, 'x');
    for (int i = 0; i < 54; ++i) accented += "\xC3\xA9";
    EXPECT_TRUE(NameFits(kKindCd, accented));
    EXPECT_FALSE(NameFits(kKindCd, accented + "x"));
#endif
    EXPECT_EQ(DiscDestination(kKindCd, "\\a;b\\c;1.txt"), "\\a_b\\c_1.txt");
    EXPECT_EQ(DiscDestination(kKindDvd, "\\a;b\\c;1.txt"), "\\a;b\\c;1.txt");
}

TEST(ClientNames, Utf16UnitsOfUtf8Names) {
#ifndef _WIN32
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length("\xC3\xA9t\xC3\xA9"), 3u);     // été
    EXPECT_EQ(Utf16Length("\xE2\x82\xAC"), 1u);          // the euro sign
    EXPECT_EQ(Utf16Length("\xF0\x9F\x93\xB7.jpg"), 6u);  // a camera: a surrogate pair
#endif
}

TEST(ClientNames, DisplayShortening) {
    struct Case {
        const char* path;
        const char* shown;
    } cases[] = {
        // Short enough: unchanged.
        {"C:\\Photos\\Trip\\beach.jpg", "C:\\Photos\\Trip\\beach.jpg"},
        // The folders after the drive go one at a time until 64 characters are reached.
        {"C:\\Documents and Settings\\Owner\\My Documents\\My Pictures\\Trip\\beach.jpg",
         "C:\\...\\Owner\\My Documents\\My Pictures\\Trip\\beach.jpg"},
        {"C:\\Documents and Settings\\Owner\\My Documents\\My Pictures\\Holidays in Spain "
         "2006\\beach.jpg",
         "C:\\...\\My Documents\\My Pictures\\Holidays in Spain 2006\\beach.jpg"},
        {"C:\\aaaaaaaaaaaaaaaaaaaa\\bbbbbbbbbbbbbbbbbbbb\\cccccccccccccccccccc\\d.txt",
         "C:\\...\\bbbbbbbbbbbbbbbbbbbb\\cccccccccccccccccccc\\d.txt"},
        // No separator far enough along: left as it is, however long.
        {"C:\\a\\bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.txt",
         "C:\\a\\bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.txt"},
        {"C:\\bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.txt",
         "C:\\bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb.txt"},
        // A path on the disc: after "\..." the next stretch is the one replaced.
        {"\\Holidays 2006\\Spain and Portugal\\Second week of the journey\\Lisbon\\Old "
         "town\\tram.jpg",
         "\\...\\...\\Second week of the journey\\Lisbon\\Old town\\tram.jpg"},
    };
    for (const Case& c : cases) {
        const std::string shown = ShortenForDisplay(c.path, '\\');
        EXPECT_EQ(shown, c.shown) << c.path;
    }
    // POSIX paths shorten at their own separator.
    EXPECT_EQ(
        ShortenForDisplay("/home/owner/Pictures/2006/Holidays in Spain/second week/x.jpg", '/'),
        "/home/owner/Pictures/2006/Holidays in Spain/second week/x.jpg");
    const std::string posix =
        "/home/owner/Pictures/2006/Holidays in Spain and Portugal/second week/x.jpg";
    EXPECT_LE(ShortenForDisplay(posix, '/').size(), 64u);
}

TEST(ClientNames, SkippedTextEndsWithDotsOnce) {
    SkippedList list;
    const std::string line(100, 'p');
    // 100 + 2 per line: 40 lines make 4080 characters; the 41st would pass 4091.
    for (int i = 0; i < 40; ++i) list.Add("/p" + std::to_string(i), 202, line);
    EXPECT_EQ(list.text().size(), 4080u);
    list.Add("/p40", 202, line);
    EXPECT_EQ(list.text().size(), 4085u);
    EXPECT_EQ(list.text().substr(4078), "\r\n...\r\n");
    // Full: nothing more is written, but every item is still counted.
    list.Add("/p41", 202, "short");
    EXPECT_EQ(list.text().size(), 4085u);
    EXPECT_EQ(list.count(), 42u);
    EXPECT_EQ(list.items().back().path, "/p41");

    // A line that just fits: 4088 + 2 < 4091.
    std::string text(4000, 'x');
    SkippedList::AppendLine(&text, std::string(88, 'y'));
    EXPECT_EQ(text.size(), 4090u);
    std::string full(4000, 'x');
    SkippedList::AppendLine(&full, std::string(89, 'y'));
    EXPECT_EQ(full, std::string(4000, 'x') + "...\r\n");
}

TEST(ClientNames, LabelFromTheCtimeText) {
    EXPECT_EQ(LabelFromCtimeText("Thu Dec 21 10:36:02 2006\n"), "Dec 21 06 10:36");
    EXPECT_EQ(LabelFromCtimeText("Mon Jan  1 09:05:59 2007\n"), "Jan  1 07 09:05");
    // A fixed local time through the C library's own text.
    std::tm t{};
    t.tm_year = 2006 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 21;
    t.tm_hour = 10;
    t.tm_min = 36;
    t.tm_isdst = -1;
    EXPECT_EQ(VolumeLabelAt(std::mktime(&t)), "Dec 21 06 10:36");
}

TEST(ClientValues, FlagsIndexBufferAndPhases) {
    DiscFacts blank_cd{RV_MEDIA_CD_R, 1, 1, 359847, 1};
    DiscFacts dvd_r{RV_MEDIA_DVD_R, 1, 1, 2298496, 1};
    DiscFacts used_dvd_r{RV_MEDIA_DVD_R, 0, 1, 2000000, 2};
    DiscFacts dvd_rw{RV_MEDIA_DVD_RW, 0, 1, 2000000, 1};
    DiscFacts dvd_plus_r{RV_MEDIA_DVD_PLUS_R, 1, 1, 2295104, 1};
    DiscFacts dvd_plus_rw{RV_MEDIA_DVD_PLUS_RW, 0, 1, 2295104, 1};
    struct Case {
        DiscFacts disc;
        bool close;
        unsigned flags;
    } cases[] = {
        {blank_cd, false, 0x2101},
        {blank_cd, true, 0x2201},
        // A sequential DVD left open is recorded incrementally; disc at once only closes
        // a blank one.
        {dvd_r, false, 0x1130},
        {dvd_r, true, 0x1220},
        {used_dvd_r, false, 0x1130},
        {used_dvd_r, true, 0x1230},
        {dvd_rw, false, 0x1130},
        {dvd_plus_r, false, 0x1120},
        {dvd_plus_r, true, 0x1220},
        {dvd_plus_rw, false, 0x1120},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InputFlags(c.disc, c.close), c.flags)
            << "kind 0x" << std::hex << c.disc.kind << " blank " << c.disc.blank << " close "
            << c.close;
    }
    EXPECT_EQ(InputFlags(blank_cd, false, RV_OPEN_SAO), 0x2102u);

    // The last recorded track: overwritable DVDs have no empty next track.
    EXPECT_EQ(ImportTrackIndex(DiscFacts{RV_MEDIA_CD_R, 0, 1, 0, 3}), 1);
    EXPECT_EQ(ImportTrackIndex(DiscFacts{RV_MEDIA_DVD_PLUS_RW, 0, 1, 0, 1}), 0);
    EXPECT_EQ(ImportTrackIndex(DiscFacts{RV_MEDIA_DVD_RW, 0, 1, 0, 2}), 1);
    // A DVD-RW recorded sequentially by another writer: its empty next track follows.
    EXPECT_EQ(ImportTrackIndex(DiscFacts{RV_MEDIA_DVD_RW, 0, 1, 0, 2, 1}), 0);

    EXPECT_EQ(BufferParameter(RV_MEDIA_DVD_R, 64, 64), 0x00200040u);
    EXPECT_EQ(BufferParameter(RV_MEDIA_CD_R, 64, 64), 0x001C0040u);

    EXPECT_EQ(PhaseName(1001, false), "Initializing");
    EXPECT_EQ(PhaseName(1004, true), "Sync. cache");
    EXPECT_EQ(PhaseName(1007, true), "Erasing");
    EXPECT_EQ(PhaseName(1, false), "Track 1");
    EXPECT_EQ(PhaseName(2, true), "Zone 2");
}

}  // namespace
}  // namespace rvclient
