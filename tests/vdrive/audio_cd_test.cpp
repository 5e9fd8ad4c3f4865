// Pressed audio, mixed-mode and CD-Extra discs made by the builder: the TOC in every format,
// the Q channel of every sector (pre-gaps found by scanning it), CD-TEXT, READ SUB-CHANNEL and
// audio playback. Q frames and CD-TEXT packs are decoded here from the Red Book layouts.
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "ecma130_check.h"
#include "mmc.h"
#include "vdrive/cd_builder.h"

namespace vdrive::test {
namespace {

int from_bcd(uint8_t b) {
    return (b >> 4) * 10 + (b & 0x0F);
}

std::vector<uint8_t> read_cd(uint32_t lba, uint32_t count, uint8_t flags, uint8_t sub,
                             uint8_t type = 0) {
    return {0xBE,
            uint8_t(type << 2),
            uint8_t(lba >> 24),
            uint8_t(lba >> 16),
            uint8_t(lba >> 8),
            uint8_t(lba),
            uint8_t(count >> 16),
            uint8_t(count >> 8),
            uint8_t(count),
            flags,
            sub,
            0};
}

// Twelve tracks with index-0 pre-gaps of various lengths, index points, ISRCs, a catalogue
// number, pre-emphasis on track 5, and CD-TEXT in English (ISO 8859-1) and Japanese (MS-JIS).
const uint32_t kPregaps[12] = {150, 0, 75, 150, 33, 0, 300, 1, 150, 74, 0, 225};
const char* kIsrc[12] = {
    "USABC9900001", "", "GBXYZ0000017", "", "", "DEA110000123", "", "", "", "", "", "JPZZZ2400999"};

CdSpec twelve_tracks() {
    CdSpec spec;
    spec.catalog = "4006381333931";
    CdTextBlock en, ja;
    en.language = 0x09;
    en.disc = {"Twelve Pieces", "The Testers", "", "", "", ""};
    ja.language = 0x69;
    ja.charset = 0x80;
    ja.disc.title = "\x83\x65\x83\x58\x83\x67";  // "TESUTO" in katakana, Shift-JIS bytes
    for (int i = 0; i < 12; ++i) {
        CdTrackSpec t;
        t.pregap = kPregaps[i];
        t.blocks = 300 + uint32_t(i) * 10;
        t.tone_hz = 220.0 * (i + 1);
        t.isrc = kIsrc[i];
        t.pre_emphasis = i == 4;
        if (i == 2) t.indices = {100, 200};
        spec.tracks.push_back(t);
        en.tracks.push_back(
            {"Piece " + std::to_string(i + 1), i % 2 ? "The Testers" : "Solo", "", "", "", ""});
        CdTextStrings js;
        js.title = std::string("\x83\x5C\x83\x93\x83\x4F") + char(0x82) + char(0x50 + i % 9);
        ja.tracks.push_back(js);
    }
    spec.text = {en, ja};
    return spec;
}

// Where each track starts (index 1), from the description and the builder's rules.
std::vector<uint32_t> expected_starts() {
    std::vector<uint32_t> v;
    uint32_t end = 0;
    for (int i = 0; i < 12; ++i) {
        uint32_t start = i == 0 ? 0 : end + kPregaps[i];
        v.push_back(start);
        end = start + 300 + uint32_t(i) * 10;
    }
    v.push_back(end);  // lead-out
    return v;
}

class VdriveAudioCd : public ::testing::Test {
  protected:
    void load(const CdSpec& spec, DriveSettings s = {}) {
        path = dir.file("audio.vd");
        build_cd(path, spec);
        drive = std::make_unique<Drive>(path, s);
        h = std::make_unique<Host>(Host{*drive});
        h->settle();
    }
    TempDir dir;
    std::string path;
    std::unique_ptr<Drive> drive;
    std::unique_ptr<Host> h;
};

TEST_F(VdriveAudioCd, TocInEveryFormatDescribesTheTracks) {
    load(twelve_tracks());
    const auto starts = expected_starts();
    auto toc = h->in({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
    ASSERT_EQ(toc.size(), 4u + 13 * 8);
    EXPECT_EQ(toc[2], 1);
    EXPECT_EQ(toc[3], 12);
    for (int i = 0; i < 13; ++i) {
        const std::size_t d = 4 + std::size_t(i) * 8;
        EXPECT_EQ(toc[d + 1], i == 4 ? 0x11 : 0x10) << i;  // ADR 1, audio (+pre-emphasis)
        EXPECT_EQ(toc[d + 2], i == 12 ? 0xAA : i + 1);
        EXPECT_EQ(be32(toc, d + 4), starts[std::size_t(i)]) << i;
    }
    auto ms = h->in({0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0}, 12);
    EXPECT_EQ(ms[3], 1);
    EXPECT_EQ(be32(ms, 8), 0u);

    for (bool bcd : {false, true}) {
        SCOPED_TRACE(bcd ? "BCD" : "binary");
        DriveSettings s;
        s.full_toc_bcd = bcd;
        Drive d(path, s);
        Host hb{d};
        hb.settle();
        auto full = hb.in({0x43, 0x02, 2, 0, 0, 0, 0, 0x10, 0, 0}, 4096);
        ASSERT_EQ(full.size(), 4u + 15 * 11);  // A0, A1, A2, 12 tracks; no B0 when pressed
        auto num = [bcd](const uint8_t b) { return bcd ? from_bcd(b) : int(b); };
        std::map<int, const uint8_t*> points;
        for (std::size_t at = 4; at + 11 <= full.size(); at += 11) {
            EXPECT_EQ(full[at], 1);  // session
            int point = full[at + 3] >= 0xA0 ? full[at + 3] : num(full[at + 3]);
            points[point] = &full[at];
        }
        ASSERT_EQ(points.count(0xA0), 1u);
        EXPECT_EQ(num(points[0xA0][8]), 1);
        EXPECT_EQ(points[0xA0][9], 0x00);  // CD-DA disc type
        EXPECT_EQ(num(points[0xA1][8]), 12);
        const uint8_t* a2 = points[0xA2];
        EXPECT_EQ(msf_lba(uint8_t(num(a2[8])), uint8_t(num(a2[9])), uint8_t(num(a2[10]))),
                  int32_t(starts[12]));
        for (int t = 1; t <= 12; ++t) {
            ASSERT_EQ(points.count(t), 1u) << t;
            const uint8_t* p = points[t];
            EXPECT_EQ(p[1], t == 5 ? 0x11 : 0x10);
            EXPECT_EQ(msf_lba(uint8_t(num(p[8])), uint8_t(num(p[9])), uint8_t(num(p[10]))),
                      int32_t(starts[std::size_t(t - 1)]));
        }
    }
}

TEST_F(VdriveAudioCd, ScanningQFindsEveryPregapIndexIsrcAndTheCatalogue) {
    load(twelve_tracks());
    const auto starts = expected_starts();
    const uint32_t end = starts[12];
    std::map<int, uint32_t> first_index0, first_index1;
    std::map<int, std::vector<uint32_t>> index_points;
    std::map<int, std::string> isrcs;
    std::string catalog;
    int last_index = -1, last_track = 0;
    for (uint32_t lba = 0; lba < end; lba += 256) {
        uint32_t n = std::min<uint32_t>(256, end - lba);
        CommandResult r;
        auto q = h->in(read_cd(lba, n, 0x00, 2), n * 16, &r);
        ASSERT_TRUE(r.good()) << lba;
        ASSERT_EQ(q.size(), n * 16u);
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t* f = &q[k * 16];
            const uint32_t at = lba + k;
            ASSERT_EQ(f[10] << 8 | f[11], ecma130::q_crc(f)) << at;
            const int adr = f[0] & 0x0F;
            if (adr == 2) {  // catalogue: 13 BCD digits
                std::string mcn;
                for (int d = 0; d < 13; ++d)
                    mcn.push_back(char('0' + ((f[1 + d / 2] >> (d % 2 ? 0 : 4)) & 0x0F)));
                catalog = mcn;
                continue;
            }
            if (adr == 3) {  // ISRC: five 6-bit characters, then 7 BCD digits
                uint64_t bits = 0;
                for (int b = 1; b <= 8; ++b) bits = bits << 8 | f[b];
                std::string s;
                for (int c = 0; c < 5; ++c) {
                    int code = int(bits >> (64 - 6 * (c + 1)) & 0x3F);
                    s.push_back(code < 10 ? char('0' + code) : char('A' + code - 0x11));
                }
                for (int c = 0; c < 7; ++c)
                    s.push_back(char('0' + (bits >> (64 - 32 - 4 * (c + 1)) & 0x0F)));
                isrcs[last_track] = s;
                continue;
            }
            ASSERT_EQ(adr, 1) << at;
            const int track = from_bcd(f[1]), index = from_bcd(f[2]);
            const int rel = (from_bcd(f[3]) * 60 + from_bcd(f[4])) * 75 + from_bcd(f[5]);
            const int abs = (from_bcd(f[7]) * 60 + from_bcd(f[8])) * 75 + from_bcd(f[9]) - 150;
            EXPECT_EQ(abs, int(at));
            EXPECT_EQ(f[0] >> 4, track == 5 ? 1 : 0);
            if (index == 0) {
                if (!first_index0.count(track)) first_index0[track] = at;
                // Relative time counts down to zero at the end of the pre-gap.
                EXPECT_EQ(rel, int(starts[std::size_t(track - 1)] - at - 1)) << at;
            } else {
                if (!first_index1.count(track)) first_index1[track] = at;
                if (index > 1 && index != last_index) index_points[track].push_back(at);
                EXPECT_EQ(rel, int(at - starts[std::size_t(track - 1)])) << at;
            }
            last_index = index;
            last_track = track;
        }
    }
    for (int t = 1; t <= 12; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(first_index1[t], starts[std::size_t(t - 1)]);
        if (t == 1 || kPregaps[t - 1] == 0) {
            EXPECT_EQ(first_index0.count(t), 0u);  // track 1's pre-gap lies before LBA 0
        } else {
            EXPECT_EQ(first_index0[t], starts[std::size_t(t - 1)] - kPregaps[t - 1]);
        }
        if (*kIsrc[t - 1]) {
            EXPECT_EQ(isrcs[t], kIsrc[t - 1]);
        } else {
            EXPECT_EQ(isrcs.count(t), 0u);
        }
    }
    EXPECT_EQ(index_points[3], (std::vector<uint32_t>{starts[2] + 100, starts[2] + 200}));
    EXPECT_EQ(catalog, "4006381333931");

    // Raw P-W: P is set in the pre-gap only; Q agrees with the formatted form.
    const uint32_t in_gap = starts[3] - 1, in_track = starts[3];
    for (uint32_t at : {in_gap, in_track}) {
        auto raw = h->in(read_cd(at, 1, 0x00, 1), 96);
        ASSERT_EQ(raw.size(), 96u);
        bool p_set = std::all_of(raw.begin(), raw.end(), [](uint8_t b) { return b & 0x80; });
        EXPECT_EQ(p_set, at == in_gap);
        uint8_t q[12] = {};
        for (int i = 0; i < 96; ++i)
            q[i / 8] |= uint8_t(((raw[std::size_t(i)] >> 6) & 1) << (7 - i % 8));
        auto fq = h->in(read_cd(at, 1, 0x00, 2), 16);
        EXPECT_TRUE(std::equal(q, q + 12, fq.begin()));
    }
}

TEST_F(VdriveAudioCd, CdTextPacksInTwoLanguages) {
    load(twelve_tracks());
    auto resp = h->in({0x43, 0, 5, 0, 0, 0, 0, 0x40, 0, 0}, 16384);
    ASSERT_GE(resp.size(), 4u + 18);
    ASSERT_EQ(be16(resp, 0), resp.size() - 2);
    ASSERT_EQ((resp.size() - 4) % 18, 0u);
    // Per block and pack type, the text bytes in order; every pack's CRC checked.
    std::map<int, std::map<int, std::vector<uint8_t>>> text;
    std::map<int, std::vector<uint8_t>> size_info;
    int expected_sequence = 0;
    for (std::size_t at = 4; at < resp.size(); at += 18) {
        const uint8_t* p = &resp[at];
        uint16_t crc = 0;  // x^16 + x^12 + x^5 + 1 over 16 bytes, inverted
        for (int i = 0; i < 128; ++i) {
            bool bit = p[i / 8] >> (7 - i % 8) & 1;
            bool top = crc & 0x8000;
            crc = uint16_t(crc << 1);
            if (bit != top) crc ^= 0x1021;
        }
        EXPECT_EQ(uint16_t(~crc), p[16] << 8 | p[17]) << at;
        EXPECT_EQ(p[2], expected_sequence++);
        const int block = (p[3] >> 4) & 0x07;
        if (p[0] == 0x8F)
            size_info[block].insert(size_info[block].end(), p + 4, p + 16);
        else
            text[block][p[0]].insert(text[block][p[0]].end(), p + 4, p + 16);
        EXPECT_EQ(bool(p[3] & 0x80), block == 1 && p[0] != 0x8E && p[0] != 0x8F);  // DBCC
    }
    auto strings = [](const std::vector<uint8_t>& bytes, bool dbcs) {
        std::vector<std::string> out(1);
        for (std::size_t i = 0; i < bytes.size(); i += dbcs ? 2 : 1) {
            bool end =
                dbcs ? bytes[i] == 0 && i + 1 < bytes.size() && bytes[i + 1] == 0 : bytes[i] == 0;
            if (end) {
                out.emplace_back();
                continue;
            }
            out.back().push_back(char(bytes[i]));
            if (dbcs && i + 1 < bytes.size()) out.back().push_back(char(bytes[i + 1]));
        }
        return out;
    };
    const CdSpec spec = twelve_tracks();
    auto en_titles = strings(text[0][0x80], false);
    ASSERT_GE(en_titles.size(), 13u);
    EXPECT_EQ(en_titles[0], "Twelve Pieces");
    for (int t = 0; t < 12; ++t)
        EXPECT_EQ(en_titles[std::size_t(t + 1)], spec.text[0].tracks[std::size_t(t)].title);
    auto en_performers = strings(text[0][0x81], false);
    EXPECT_EQ(en_performers[0], "The Testers");
    EXPECT_EQ(en_performers[1], "Solo");
    auto ja_titles = strings(text[1][0x80], true);
    ASSERT_GE(ja_titles.size(), 13u);
    EXPECT_EQ(ja_titles[0], spec.text[1].disc.title);
    EXPECT_EQ(ja_titles[12], spec.text[1].tracks[11].title);
    // UPC/EAN and ISRCs (pack 8Eh).
    auto codes = strings(text[0][0x8E], false);
    EXPECT_EQ(codes[0], "4006381333931");
    EXPECT_EQ(codes[1], "USABC9900001");
    // Size information: character code, tracks 1-12, languages of blocks 0 and 1.
    ASSERT_EQ(size_info[0].size(), 36u);
    ASSERT_EQ(size_info[1].size(), 36u);
    EXPECT_EQ(size_info[0][0], 0x00);
    EXPECT_EQ(size_info[1][0], 0x80);
    EXPECT_EQ(size_info[0][1], 1);
    EXPECT_EQ(size_info[0][2], 12);
    EXPECT_EQ(size_info[0][28], 0x09);
    EXPECT_EQ(size_info[0][29], 0x69);
    EXPECT_EQ(size_info[0][4 + 15], 3);                      // three size packs
    EXPECT_EQ(size_info[0][20 + 1], expected_sequence - 1);  // last sequence number of block 1
    int counted = 0;
    for (int k = 0; k < 16; ++k) counted += size_info[0][std::size_t(4 + k)];
    EXPECT_EQ(size_info[0][20], counted - 1);
}

TEST_F(VdriveAudioCd, SubChannelAndPlaybackAgreeWithTheQChannel) {
    DriveSettings s;
    s.audio_play_rate = 1.0;
    load(twelve_tracks(), s);
    const auto starts = expected_starts();
    auto sub = [&](uint8_t format, uint8_t track = 0, bool msf = false) {
        return h->in({0x42, uint8_t(msf ? 2 : 0), 0x40, format, 0, 0, track, 0, 48, 0}, 48);
    };
    auto mcn = sub(2);
    ASSERT_EQ(mcn.size(), 24u);
    EXPECT_EQ(be16(mcn, 2), 20u);
    EXPECT_EQ(mcn[8] & 0x80, 0x80);
    EXPECT_EQ(std::string(mcn.begin() + 9, mcn.begin() + 22), "4006381333931");
    auto isrc = sub(3, 3);
    EXPECT_EQ(isrc[8] & 0x80, 0x80);
    EXPECT_EQ(std::string(isrc.begin() + 9, isrc.begin() + 21), "GBXYZ0000017");
    EXPECT_EQ(sub(3, 2)[8] & 0x80, 0);
    EXPECT_EQ(sub(1)[1], 0x15);  // nothing played yet

    // Play track 7 from inside its pre-gap: index 0, negative relative address.
    const uint32_t from = starts[6] - 100;
    ASSERT_TRUE(h->run({0x45, 0, uint8_t(from >> 24), uint8_t(from >> 16), uint8_t(from >> 8),
                        uint8_t(from), 0, 0x03, 0, 0})
                    .good());
    auto pos = sub(1);
    ASSERT_EQ(pos.size(), 16u);
    EXPECT_EQ(pos[1], 0x11);  // playing
    EXPECT_EQ(pos[5], 0x10);  // ADR 1, audio
    EXPECT_EQ(pos[6], 7);
    const uint32_t at1 = be32(pos, 8);
    EXPECT_GE(at1, from);
    if (at1 < starts[6]) {
        EXPECT_EQ(pos[7], 0);
        EXPECT_EQ(int32_t(be32(pos, 12)), -int32_t(starts[6] - at1 - 1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    const uint32_t at2 = be32(sub(1), 8);
    EXPECT_GT(at2, at1);  // the position advances while playing
    // Pause holds the position; resume continues from it.
    ASSERT_TRUE(h->run({0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    auto paused = sub(1);
    EXPECT_EQ(paused[1], 0x12);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(be32(sub(1), 8), be32(paused, 8));
    ASSERT_TRUE(h->run({0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}).good());
    EXPECT_EQ(sub(1)[1], 0x11);
    ASSERT_TRUE(h->run({0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0}).good());
    EXPECT_EQ(sub(1)[1], 0x15);
    EXPECT_EQ(h->sense_of({0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}), (Sense{0x05, 0x2C, 0x00}));
}

TEST_F(VdriveAudioCd, PlaybackCompletesAndReportsItOnce) {
    DriveSettings s;
    s.audio_play_rate = 2000;  // 150,000 blocks a second
    load(twelve_tracks(), s);
    // PLAY AUDIO MSF from 00:02:00 (LBA 0) to 00:06:00.
    ASSERT_TRUE(h->run({0x47, 0, 0, 0, 2, 0, 0, 6, 0, 0}).good());
    auto sub = [&] { return h->in({0x42, 2, 0x40, 1, 0, 0, 0, 0, 16, 0}, 16); };
    std::vector<uint8_t> p;
    for (int i = 0; i < 200; ++i) {
        p = sub();
        if (p[1] != 0x11) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(p[1], 0x13);
    EXPECT_EQ(sub()[1], 0x15);
    EXPECT_EQ(msf_lba(p[9], p[10], p[11]), 299);  // the last block played, MSF form
}

// On the per-command clock a play advances by the commands the drive receives, any command,
// and stands still while the host sleeps: 5 ms a command is 0.375 blocks at 1x.
TEST_F(VdriveAudioCd, PerCommandClockAdvancesWithCommandsNotWallTime) {
    struct Case {
        uint32_t step_us;
        double rate;
    } cases[] = {{5000, 1.0}, {40000, 1.0}, {5000, 4.0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.step_us << " us, rate " << k.rate);
        DriveSettings s;
        s.audio_clock = AudioClock::PerCommand;
        s.audio_clock_step_us = k.step_us;
        s.audio_play_rate = k.rate;
        load(twelve_tracks(), s);
        const uint32_t from = expected_starts()[3];
        ASSERT_TRUE(h->run({0x45, 0, uint8_t(from >> 24), uint8_t(from >> 16), uint8_t(from >> 8),
                            uint8_t(from), 0, 0x01, 0x00, 0})
                        .good());  // 256 blocks
        const double per_command = k.step_us * 75.0 * k.rate / 1e6;
        for (int n = 1; n <= 12; ++n) {
            if (n % 3 == 0) {
                // Time on the host is not drive time; a command of another kind is.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                ASSERT_TRUE(h->run({0x00, 0, 0, 0, 0, 0}).good());
                ++n;
            }
            auto pos = h->in({0x42, 0, 0x40, 1, 0, 0, 0, 0, 16, 0}, 16);
            ASSERT_EQ(pos.size(), 16u);
            EXPECT_EQ(pos[1], 0x11) << n;
            EXPECT_EQ(be32(pos, 8), from + uint32_t(n * per_command)) << n;
        }
    }
}

// The play ends after as many commands as its blocks take, however long the host waits.
TEST_F(VdriveAudioCd, PerCommandClockCompletesAPlayByCommands) {
    DriveSettings s;
    s.audio_clock = AudioClock::PerCommand;
    s.audio_clock_step_us = 40000;  // 3 blocks a command
    load(twelve_tracks(), s);
    ASSERT_TRUE(h->run({0x45, 0, 0, 0, 0, 100, 0, 0, 30, 0}).good());  // blocks 100-129
    auto sub = [&] { return h->in({0x42, 0, 0x40, 1, 0, 0, 0, 0, 16, 0}, 16); };
    std::vector<uint8_t> p;
    for (int n = 1; n < 10; ++n) {
        p = sub();
        EXPECT_EQ(p[1], 0x11) << n;
        EXPECT_EQ(be32(p, 8), 100u + 3 * uint32_t(n)) << n;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    p = sub();  // the tenth command: 30 blocks, the end
    EXPECT_EQ(p[1], 0x13);
    EXPECT_EQ(be32(p, 8), 129u);
}

TEST_F(VdriveAudioCd, MixedModeDiscReadsDataAndAudioByTheirRules) {
    const std::string image = dir.file("data.iso");
    {
        std::vector<char> data(2048 * 320);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = char(i / 2048 + 1);
        std::ofstream(image, std::ios::binary).write(data.data(), std::streamsize(data.size()));
    }
    CdSpec spec;
    CdTrackSpec data;
    data.type = CdTrackSpec::Type::Mode1;
    data.image = image;
    spec.tracks.push_back(data);
    CdTrackSpec audio;
    audio.blocks = 400;
    audio.tone_hz = 1000;
    spec.tracks.push_back(audio);
    spec.tracks.push_back(audio);
    load(spec);
    auto toc = h->in({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
    ASSERT_EQ(toc.size(), 4u + 4 * 8);
    EXPECT_EQ(toc[5], 0x14);
    EXPECT_EQ(toc[13], 0x10);
    EXPECT_EQ(be32(toc, 16), 320u + 150);  // data to audio: a 2-second pre-gap
    EXPECT_EQ(be32(toc, 24), 320u + 150 + 400);
    std::vector<uint8_t> block(2048);
    ASSERT_TRUE(h->run(Host::read10(5, 1), Direction::In, &block).good());
    EXPECT_EQ(block[0], 6);
    EXPECT_EQ(h->sense_of(Host::read10(500, 1), Direction::In, &block), (Sense{0x05, 0x64, 0x00}));
    CommandResult r;
    auto cdda = h->in(read_cd(500, 1, 0x10, 0, 1), 2352, &r);
    EXPECT_TRUE(r.good());
    EXPECT_EQ(cdda.size(), 2352u);
    EXPECT_EQ(h->sense_of(read_cd(500, 1, 0x10, 0, 2)), (Sense{0x05, 0x64, 0x00}));
    EXPECT_EQ(h->sense_of(read_cd(5, 1, 0x10, 0, 1)), (Sense{0x05, 0x64, 0x00}));
    // The audio pre-gap is readable and silent.
    auto gap = h->in(read_cd(320 + 10, 1, 0x10, 0, 1), 2352);
    EXPECT_TRUE(std::all_of(gap.begin(), gap.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(h->sense_of({0x45, 0, 0, 0, 0, 5, 0, 0, 10, 0}), (Sense{0x05, 0x64, 0x00}));
    // READ HEADER: a data block's mode; audio blocks carry no header.
    EXPECT_EQ(h->in({0x44, 0, 0, 0, 0, 5, 0, 0, 8, 0}, 8).at(0), 1);
    EXPECT_EQ(h->sense_of({0x44, 0, 0, 0, 0x01, 0xF4, 0, 0, 8, 0}, Direction::In, &block),
              (Sense{0x05, 0x64, 0x00}));
}

TEST_F(VdriveAudioCd, CdExtraHasAnAudioSessionThenAnXaDataSession) {
    const std::string image = dir.file("extra.iso");
    std::ofstream(image, std::ios::binary) << std::string(2048 * 300, 'x');
    CdSpec spec;
    for (int i = 0; i < 2; ++i) {
        CdTrackSpec audio;
        audio.blocks = 300;
        spec.tracks.push_back(audio);
    }
    CdTrackSpec data;
    data.type = CdTrackSpec::Type::Mode2;
    data.session = 2;
    data.image = image;
    spec.tracks.push_back(data);
    load(spec);
    const uint32_t second = 600 + 6750 + 4500 + 150;  // Orange Book lead-out, lead-in, pre-gap
    auto ms = h->in({0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0}, 12);
    EXPECT_EQ(ms[3], 2);
    EXPECT_EQ(ms[6], 3);
    EXPECT_EQ(be32(ms, 8), second);
    auto di = h->disc_info();
    EXPECT_EQ(di[4], 2);     // sessions
    EXPECT_EQ(di[8], 0x00);  // disc type of the first session: CD-DA
    auto full = h->in({0x43, 0, 2, 0, 0, 0, 0, 0x10, 0, 0}, 4096);
    bool xa_session = false;
    for (std::size_t at = 4; at + 11 <= full.size(); at += 11)
        if (full[at] == 2 && full[at + 3] == 0xA0) xa_session = full[at + 9] == 0x20;
    EXPECT_TRUE(xa_session);
    auto form1 = h->in(read_cd(second, 1, 0x50, 0, 4), 2056);
    ASSERT_EQ(form1.size(), 2056u);
    EXPECT_EQ(form1[8], 'x');
    std::vector<uint8_t> user(2048);
    ASSERT_TRUE(h->run(Host::read10(second, 1), Direction::In, &user).good());
    EXPECT_EQ(user[0], 'x');
    h.reset();
    drive.reset();
    std::string out = dir.file("out.iso");
    export_image(path, out, {ExportRange::Scope::Track, 3});
    std::ifstream in(out, std::ios::binary | std::ios::ate);
    EXPECT_EQ(uint64_t(in.tellg()), uint64_t(second + 300) * 2048);
}

TEST(VdriveCdDescription, TextFormAndWaveFiles) {
    TempDir dir;
    const std::string wav = dir.file("a.wav");
    {
        // RIFF WAVE, PCM 44.1 kHz 16-bit stereo, 1000 sample frames, a LIST chunk first.
        std::vector<uint8_t> pcm(4000);
        for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = uint8_t(i * 7);
        std::ofstream o(wav, std::ios::binary);
        auto u32 = [&o](uint32_t v) {
            for (int i = 0; i < 4; ++i) o.put(char(v >> (8 * i)));
        };
        auto u16 = [&o](uint16_t v) { o.put(char(v)), o.put(char(v >> 8)); };
        o << "RIFF";
        u32(4 + 8 + 16 + 8 + 4 + 8 + 4000);
        o << "WAVEfmt ";
        u32(16);
        u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
        o << "LIST";
        u32(4);
        o << "INFO";
        o << "data";
        u32(4000);
        o.write(reinterpret_cast<const char*>(pcm.data()), 4000);
    }
    const std::string desc =
        "# two tracks\n"
        "catalog 0000000000017\n"
        "text 0 language=9\n"
        "disc title.0=\"My Album\"\n"
        "track audio wave=a.wav isrc=USABC9900001 title.0=\"First\"\n"
        "track audio tone=440 seconds=5 pregap=75 index=150 copy title.0=Second\n";
    CdSpec spec = parse_cd_description(desc, dir.file(""));
    ASSERT_EQ(spec.tracks.size(), 2u);
    EXPECT_EQ(spec.tracks[0].wave, dir.file("") + "/a.wav");
    EXPECT_EQ(spec.tracks[1].blocks, 375u);
    EXPECT_EQ(*spec.tracks[1].pregap, 75u);
    EXPECT_EQ(spec.tracks[1].indices, std::vector<uint32_t>{150});
    EXPECT_TRUE(spec.tracks[1].copy_permitted);
    EXPECT_EQ(spec.text[0].tracks[1].title, "Second");

    for (const char* bad : {"track video\n", "track audio pregap=x\n", "disc title.3=a\n",
                            "session\n", "track audio title.0=\"open\n", "frobnicate\n"})
        EXPECT_THROW(parse_cd_description(bad, ""), Error) << bad;

    const std::string path = dir.file("d.vd");
    build_cd(path, spec);
    Drive d(path, DriveSettings{});
    Host h{d};
    h.settle();
    auto first = h.in(read_cd(0, 2, 0x10, 0, 1), 2 * 2352);
    ASSERT_EQ(first.size(), 2u * 2352);
    for (std::size_t i = 0; i < 4000; ++i) ASSERT_EQ(first[i], uint8_t(i * 7)) << i;
    EXPECT_TRUE(std::all_of(first.begin() + 4000, first.end(), [](uint8_t b) { return b == 0; }));
    auto toc = h.in({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
    EXPECT_EQ(toc[13], 0x12);             // copy permitted
    EXPECT_EQ(be32(toc, 16), 300u + 75);  // a short WAVE still makes a 4-second track
    DiscSummary info = describe_disc(path);
    ASSERT_EQ(info.sessions.size(), 1u);
    EXPECT_FALSE(info.sessions[0].tracks[0].data);
}

}  // namespace
}  // namespace vdrive::test
