// Pressed audio, mixed-mode and CD-Extra discs built by vdrive: recognition from the full
// table of contents (binary and BCD), CD-TEXT in two blocks, catalogue number and ISRC,
// and pre-gaps measured against the ones the disc was built with, by both methods.
#include <algorithm>
#include <cstring>

#include "disc_test_support.h"
#include "vdrive/cd_builder.h"

namespace rv::test {
namespace {

using vdrive::CdTrackSpec;

class VdriveAudio : public DiscTest {
  protected:
    // Twelve audio tracks of 1000 blocks with these pre-gaps (track 1 has 150).
    static constexpr uint32_t kPregaps[12] = {150, 0, 2, 75, 150, 0, 299, 300, 301, 1000, 33, 0};

    std::string AudioCd() {
        vdrive::CdSpec spec;
        spec.catalog = "4006381333931";
        for (uint32_t g : kPregaps) {
            CdTrackSpec t;
            t.blocks = 1000;
            t.pregap = g;
            spec.tracks.push_back(t);
        }
        spec.tracks[2].isrc = "DEA123456789";
        vdrive::CdTextBlock en, de;
        en.language = 0x09;
        en.disc.title = "Album";
        en.disc.performer = "Band";
        de.language = 0x08;
        de.disc.title = "Platte";
        for (int i = 0; i < 12; ++i) {
            vdrive::CdTextStrings s;
            s.title = "Song " + std::to_string(i + 1);
            en.tracks.push_back(s);
            s.title = "Lied " + std::to_string(i + 1);
            de.tracks.push_back(s);
        }
        spec.text = {en, de};
        const std::string path = folder_.File("audio.vd");
        vdrive::build_cd(path, spec);
        return path;
    }
    // Track start of each track as vdrive laid them out (from READ TOC format 0).
    static std::vector<int32_t> Starts(VdriveUnit& unit) {
        std::vector<uint8_t> toc(804);
        unit.Direct({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, vdrive::Direction::In, &toc);
        std::vector<int32_t> starts;
        for (size_t at = 4; at + 8 <= toc.size() && toc[at + 2] != 0xAA; at += 8) {
            starts.push_back(static_cast<int32_t>(uint32_t(toc[at + 4]) << 24 | toc[at + 5] << 16 |
                                                  toc[at + 6] << 8 | toc[at + 7]));
        }
        unit.drive.clear_log();
        return starts;
    }
};

TEST_F(VdriveAudio, TwelveTrackCdInBinaryAndBcd) {
    for (bool bcd : {false, true}) {
        SCOPED_TRACE(bcd);
        vdrive::DriveSettings s = VdriveUnit::Settings();
        s.full_toc_bcd = bcd;
        VdriveUnit unit(AudioCd(), s);
        const std::vector<int32_t> starts = Starts(unit);
        ASSERT_EQ(starts.size(), 12u);
        const int h = Open({&unit});
        unit.drive.clear_log();
        ASSERT_EQ(Kind(h), kMediaCdRom);
        const size_t commands = unit.drive.log().size();
        std::string ops;
        for (const auto& e : unit.drive.log()) {
            char op[4];
            std::snprintf(op, sizeof op, " %02X", e.cdb[0]);
            ops += op;
        }
        // A recorder that also takes DVDs first asks whether the disc is one (a double-layer
        // one too: DVD+R DL by its feature, DVD-R DL by the current profile).
        EXPECT_LE(commands, 14u) << ops;
        RecordProperty(bcd ? "pass_commands_bcd" : "pass_commands", static_cast<int>(commands));
        const DiscInfo& c = CacheOf(h);
        ASSERT_EQ(OrUnknown(c.session_count), 1);
        ASSERT_EQ(OrUnknown(c.track_count), 12);
        int first = 0, count = 0, flags = 0;
        ASSERT_EQ(RvGetDiscSessionInfo(h, 0, &first, &count, &flags), 0);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(count, 12);
        EXPECT_EQ(flags, 0x1202);
        for (int t = 0; t < 12; ++t) {
            int start = 0, size = 0, tflags = 0;
            ASSERT_EQ(RvGetDiscTrackInfo(h, t, &start, &size, nullptr, nullptr, nullptr, &tflags),
                      0);
            EXPECT_EQ(start, starts[static_cast<size_t>(t)]) << t;
            EXPECT_EQ(tflags, 0x2000) << t;
            // Up to the next track's start (its pre-gap included), as the table gives it.
            if (t < 11) {
                EXPECT_EQ(size, starts[static_cast<size_t>(t) + 1] - start) << t;
            }
        }
        Stop();
    }
}

TEST_F(VdriveAudio, CdTextInTwoBlocksCatalogueAndIsrc) {
    VdriveUnit unit(AudioCd());
    const int h = Open({&unit});
    ASSERT_EQ(Kind(h), kMediaCdRom);
    char catalogue[14] = {}, text[RV_CD_TEXT_LIST_BYTES] = {};
    ASSERT_EQ(RvGetDiscAdvancedInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, catalogue, text, nullptr, nullptr, nullptr),
              0);
    EXPECT_STREQ(catalogue, "4006381333931");
    const char* en = text;
    const char* de = en + std::strlen(en) + 1;
    EXPECT_STREQ(en,
                 "009\x1E"
                 "Album\x1E"
                 "Band\x1E\x1E\x1E\x1E\x1E");
    EXPECT_STREQ(de,
                 "008\x1E"
                 "Platte\x1E\x1E\x1E\x1E\x1E\x1E");
    EXPECT_EQ(de[std::strlen(de) + 1], 0);  // the empty text ends the list
    char track_text[RV_CD_TEXT_LIST_BYTES] = {}, isrc[13] = {};
    ASSERT_EQ(RvGetDiscTrackInfo(h, 2, nullptr, nullptr, nullptr, isrc, track_text, nullptr), 0);
    EXPECT_STREQ(isrc, "DEA123456789");
    EXPECT_STREQ(track_text,
                 "009\x1E"
                 "Song 3\x1E\x1E\x1E\x1E\x1E\x1E");
    EXPECT_STREQ(track_text + std::strlen(track_text) + 1,
                 "008\x1E"
                 "Lied 3\x1E\x1E\x1E\x1E\x1E\x1E");
}

// A recorder whose audio play runs on simulated time, 5 ms a command (the engine's polls
// then see what they see on an idle machine, however the test is scheduled); the host may
// be made to stall before the position polls of the first `stalled_plays` last plays of
// each measurement (PLAY AUDIO of 36 sectors after the window's probes of 75).
class StallingUnit : public VdriveUnit {
  public:
    explicit StallingUnit(const std::string& disc) : VdriveUnit(disc, ClockedSettings()) {}
    static vdrive::DriveSettings ClockedSettings() {
        vdrive::DriveSettings s = Settings();
        s.audio_clock = vdrive::AudioClock::PerCommand;
        return s;
    }
    Answer Run(const uint8_t* cdb, size_t cdb_length, Dir dir, uint8_t* buf, uint32_t length,
               uint32_t timeout_s) override {
        if (cdb[0] == 0x45) {
            last_plays_ = cdb[8] == 36 ? last_plays_ + 1 : 0;
        } else if (cdb[0] == 0x42 && last_plays_ > 0 && last_plays_ <= stalled_plays) {
            // 40 ms pass between two polls: 3 frames, so some go unseen.
            for (int i = 0; i < 7; ++i) Direct({0x00, 0, 0, 0, 0, 0}, vdrive::Direction::None);
        }
        return VdriveUnit::Run(cdb, cdb_length, dir, buf, length, timeout_s);
    }
    int stalled_plays = 0;

  private:
    int last_plays_ = 0;
};

TEST_F(VdriveAudio, MeasuredPreGapsMatchTheDisc) {
    for (bool play : {false, true}) {
        SCOPED_TRACE(play ? "play method (READ CD refused)" : "Q sub-channel search");
        StallingUnit unit(AudioCd());
        if (play) {
            vdrive::Fault f = vdrive::Fault::sense_at(0xBE, 1, {0x05, 0x20, 0x00});
            f.repeat = true;
            unit.drive.add_fault(f);
        }
        const int h = Open({&unit});
        ASSERT_EQ(Kind(h), kMediaCdRom);
        for (int t = 1; t < 12; ++t) {
            int gap = 1;
            ASSERT_EQ(RvGetDiscTrackInfo(h, t, nullptr, nullptr, &gap, nullptr, nullptr, nullptr),
                      0);
            EXPECT_EQ(gap, -static_cast<int>(kPregaps[t])) << "track " << t + 1;
        }
        Stop();
    }
}

// A busy host polls late and misses frames: an index-0 position seen after a gap in the
// frames is not taken for the pre-gap's first. The last play is played again; when every
// one is missed, the final play's position is taken, short by the frames it missed.
TEST_F(VdriveAudio, PlayMethodTakesNoPositionAfterMissedFrames) {
    for (int stalled : {1, 3, 4}) {
        SCOPED_TRACE(testing::Message() << stalled << " last plays stalled");
        StallingUnit unit(AudioCd());
        unit.stalled_plays = stalled;
        vdrive::Fault f = vdrive::Fault::sense_at(0xBE, 1, {0x05, 0x20, 0x00});
        f.repeat = true;
        unit.drive.add_fault(f);
        const int h = Open({&unit});
        ASSERT_EQ(Kind(h), kMediaCdRom);
        for (int t = 1; t < 12; ++t) {
            int gap = 1;
            ASSERT_EQ(RvGetDiscTrackInfo(h, t, nullptr, nullptr, &gap, nullptr, nullptr, nullptr),
                      0);
            const int pregap = static_cast<int>(kPregaps[t]);
            if (stalled < 4) {
                EXPECT_EQ(gap, -pregap) << "track " << t + 1;
            } else {  // the final play takes what it sees: short by the 3 frames it missed
                EXPECT_LE(-gap, pregap) << "track " << t + 1;
                EXPECT_GE(-gap, std::max(0, pregap - 3)) << "track " << t + 1;
            }
        }
        Stop();
    }
}

TEST_F(VdriveAudio, MixedModeAndCdExtra) {
    const std::string image = folder_.File("data.iso");
    WriteFile(image, MakeImage(500, 500));
    struct Case {
        const char* name;
        std::vector<std::pair<CdTrackSpec::Type, uint32_t>> tracks;  // type, session
        std::vector<int32_t> track_flags;
        std::vector<int32_t> session_flags;
    } cases[] = {
        {"mixed",
         {{CdTrackSpec::Type::Mode1, 1},
          {CdTrackSpec::Type::Audio, 1},
          {CdTrackSpec::Type::Audio, 1}},
         {0x4000, 0x2000, 0x2000},
         {0x1202}},
        {"extra",
         {{CdTrackSpec::Type::Audio, 1},
          {CdTrackSpec::Type::Audio, 1},
          {CdTrackSpec::Type::Mode2, 2}},
         {0x2000, 0x2000, 0x8000},
         {0x1002, 0x2202}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vdrive::CdSpec spec;
        for (const auto& [type, session] : c.tracks) {
            CdTrackSpec t;
            t.type = type;
            t.session = session;
            if (type == CdTrackSpec::Type::Audio) {
                t.blocks = 900;
            } else {
                t.image = image;
            }
            spec.tracks.push_back(t);
        }
        const std::string path = folder_.File(std::string(c.name) + ".vd");
        vdrive::build_cd(path, spec);
        VdriveUnit unit(path);
        const int h = Open({&unit});
        ASSERT_EQ(Kind(h), kMediaCdRom);
        const DiscInfo& d = CacheOf(h);
        ASSERT_EQ(OrUnknown(d.track_count), static_cast<int>(c.track_flags.size()));
        ASSERT_EQ(OrUnknown(d.session_count), static_cast<int>(c.session_flags.size()));
        for (size_t t = 0; t < c.track_flags.size(); ++t) {
            EXPECT_EQ(d.tracks[t].flags, c.track_flags[t]) << t;
        }
        for (size_t k = 0; k < c.session_flags.size(); ++k) {
            int flags = 0;
            ASSERT_EQ(RvGetDiscSessionInfo(h, static_cast<int>(k), nullptr, nullptr, &flags), 0);
            // The first session of vdrive's pressed CD-Extra has no next-area pointer (B0),
            // so whether it reads as followed by another (0x100) or last (0x200) is left out.
            const int32_t mask = k + 1 < c.session_flags.size() ? ~0x0300 : ~0;
            EXPECT_EQ(flags & mask, c.session_flags[k]) << std::hex << k;
        }
        Stop();
    }
}

}  // namespace
}  // namespace rv::test
