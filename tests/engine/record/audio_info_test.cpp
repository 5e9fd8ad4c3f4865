#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/source_files.h"
#include "record/audio_format.h"
#include "record_test_support.h"

namespace rv::test {
namespace {

std::string Le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

std::string Chunk(const char* id, const std::string& payload) {
    return std::string(id, 4) + Le(static_cast<uint32_t>(payload.size()), 4) + payload;
}

// A chunk whose size field says `size` whatever follows it.
std::string Header(const char* id, uint32_t size) {
    return std::string(id, 4) + Le(size, 4);
}

std::string Fmt(uint32_t rate, uint32_t bits, uint32_t channels, uint32_t tag = 1) {
    const uint32_t align = channels * ((bits + 7) / 8);
    return Chunk("fmt ", Le(tag, 2) + Le(channels, 2) + Le(rate, 4) + Le(rate * align, 4) +
                             Le(align, 2) + Le(bits, 2));
}

std::string Riff(const std::string& form, const std::string& body) {
    return "RIFF" + Le(static_cast<uint32_t>(4 + body.size()), 4) + form + body;
}

std::string Info(const std::string& title, const std::string& artist) {
    std::string items;
    if (!title.empty()) items += Chunk("INAM", title + '\0');
    if (!artist.empty()) items += Chunk("IART", artist + '\0');
    return Chunk("LIST", "INFO" + items);
}

struct Outputs {
    int kind = 77, index = 77, bits = 77, rate = 77, channels = 77, bit_rate = 77;
    int sectors = 77, duration = 77;
    char title[RV_AUDIO_TEXT_BYTES] = "untouched";
    char artist[RV_AUDIO_TEXT_BYTES] = "untouched";
    uint32_t offset = 77;
};

class AudioInfo : public StartedEngineTest {
  protected:
    int Examine(const std::string& bytes, Outputs* o) {
        std::string name = std::to_string(++n_);
        name += ".wav";
        const std::string path = Path(name);
        EXPECT_TRUE(WriteBytes(path, bytes));
        return Call(path, o);
    }
    static int Call(const std::string& path, Outputs* o) {
        return RvAudioInfo(path.c_str(), &o->kind, &o->index, &o->bits, &o->rate, &o->channels,
                           &o->bit_rate, &o->sectors, &o->duration, o->title, o->artist,
                           &o->offset);
    }
    int n_ = 0;
};

TEST_F(AudioInfo, ReportsTheFormatIndexAndConvertedSectors) {
    const struct {
        uint32_t rate, bits, channels, data_size;
        int index;
        int sectors;
    } cases[] = {
        {44100, 16, 2, 1764000, 0, 750},
        {22050, 8, 1, 23520, 18, 80},  // ratio 8
        {48000, 8, 2, 23520, 33, 10},  // 48 kHz: ratio 1
        {48000, 8, 1, 23520, 34, 10},
        {48000, 16, 2, 23520, 35, 10},
        {48000, 24, 1, 23520, 36, 10},  // any width but 8 counts as 16-bit
        {8000, 16, 1, 16000, 3, 37},    // mono like stereo; 16000 * 441 / 80 / 2352
        {8000, 16, 2, 16000, 3, 37},
        {8000, 8, 2, 16000, 1, 6},
        {32000, 16, 2, 128000, 27, 75},  // 441 / 320
        {11025, 8, 1, 11025, 6, 75},     // 16 / 1
        {11025, 8, 2, 11025, 5, 37},
        {44100, 8, 1, 44100, 30, 75},
        {44100, 16, 1, 88200, 32, 75},
        {12000, 16, 1, 2352, 12, 1},
        {12345, 16, 2, 23520, -1, 10},  // unknown rate: -1, ratio 1
        {44100, 16, 2, 0xFFFFFFFFu, 0, 1826091},
        {8000, 16, 1, 0xFFFFFFFFu, 3, 10066329},  // the product needs more than 32 bits
    };
    for (const auto& c : cases) {
        Outputs o;
        const std::string body = Fmt(c.rate, c.bits, c.channels) + Header("data", c.data_size);
        ASSERT_EQ(Examine(Riff("WAVE", body), &o), 0);
        EXPECT_EQ(o.kind, 2);
        EXPECT_EQ(o.index, c.index) << c.rate << "/" << c.bits << "/" << c.channels;
        EXPECT_EQ(o.sectors, c.sectors) << c.rate << "/" << c.bits << "/" << c.channels;
        EXPECT_EQ(o.bits, static_cast<int>(c.bits));
        EXPECT_EQ(o.rate, static_cast<int>(c.rate));
        EXPECT_EQ(o.channels, static_cast<int>(c.channels));
        EXPECT_EQ(o.bit_rate, static_cast<int>(c.rate * c.channels * ((c.bits + 7) / 8) * 8));
        EXPECT_EQ(o.offset, 44u);
        EXPECT_STREQ(o.title, "");
        EXPECT_STREQ(o.artist, "");
    }
}

TEST_F(AudioInfo, TenSecondsOfCdAudio) {
    Outputs o;
    ASSERT_EQ(Examine(Riff("WAVE", Fmt(44100, 16, 2) + Header("data", 1764000)), &o), 0);
    EXPECT_EQ(o.kind, 2);
    EXPECT_EQ(o.index, 0);
    EXPECT_EQ(o.bit_rate, 1411200);
    EXPECT_EQ(o.sectors, 750);
    EXPECT_EQ(o.duration, 10000);
}

TEST_F(AudioInfo, ConversionRatiosFollowTheFormatIndex) {
    const struct {
        int index;
        uint32_t q, r;
    } cases[] = {{0, 1, 1},  {3, 441, 80}, {27, 441, 320}, {6, 16, 1}, {5, 8, 1},  {8, 8, 1},
                 {18, 8, 1}, {7, 4, 1},    {17, 4, 1},     {20, 4, 1}, {30, 4, 1}, {19, 2, 1},
                 {29, 2, 1}, {32, 2, 1},   {1, 1, 1},      {33, 1, 1}, {-1, 1, 1}, {36, 1, 1}};
    for (const auto& c : cases) {
        const AudioRatio ratio = AudioConversionRatio(c.index);
        EXPECT_EQ(ratio.q, c.q) << c.index;
        EXPECT_EQ(ratio.r, c.r) << c.index;
    }
}

TEST_F(AudioInfo, SkipsOtherChunksBeforeFormatAndData) {
    const std::string body = Chunk("JUNK", std::string(28, '\0')) + Chunk("bext", "odd") +
                             Fmt(22050, 16, 2) + Chunk("fact", Le(4, 4)) + Chunk("data", "abcd");
    Outputs o;
    ASSERT_EQ(Examine(Riff("WAVE", body), &o), 0);
    EXPECT_EQ(o.kind, 2);
    EXPECT_EQ(o.index, 19);
    EXPECT_EQ(o.offset, 12u + 36 + 11 + 24 + 12 + 8);
    // A longer format chunk (with extension bytes) is skipped by its own size.
    std::string fmt18 = Fmt(44100, 16, 2);
    fmt18[4] = 18;
    fmt18 += std::string(2, '\0');
    ASSERT_EQ(Examine(Riff("WAVE", fmt18 + Chunk("data", "abcd")), &o), 0);
    EXPECT_EQ(o.kind, 2);
    EXPECT_EQ(o.offset, 12u + 26 + 8);
}

TEST_F(AudioInfo, FilesThatAreNotPcmWaveAreKindMinusOneWithoutError) {
    const std::string pcm = Fmt(44100, 16, 2);
    std::string short_fmt = Chunk("fmt ", Le(1, 2) + Le(2, 2) + Le(44100, 4));
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"float samples", Riff("WAVE", Fmt(44100, 32, 2, 3) + Chunk("data", "abcd"))},
        {"extensible format", Riff("WAVE", Fmt(44100, 24, 6, 0xFFFE) + Chunk("data", "abcd"))},
        {"AVI file", Riff("AVI ", Chunk("LIST", "hdrl"))},
        {"not RIFF", "RIFX" + Le(100, 4) + "WAVE" + pcm},
        {"empty file", ""},
        {"only the RIFF header", "RIFF" + Le(4, 4)},
        {"no format chunk", Riff("WAVE", Chunk("data", "abcd"))},
        {"no data chunk", Riff("WAVE", pcm)},
        {"format chunk cut short", Riff("WAVE", short_fmt + Chunk("data", "abcd"))},
        {"format chunk truncated", Riff("WAVE", pcm.substr(0, 14))},
        {"huge chunk before data", Riff("WAVE", pcm + Header("JUNK", 0xFFFFFFFFu) + "xx")},
        {"huge chunk before format", Riff("WAVE", Header("JUNK", 0xFFFFFFF0u) + pcm)},
    };
    for (const auto& c : cases) {
        Outputs o;
        ASSERT_EQ(Examine(c.bytes, &o), 0) << c.what;
        EXPECT_EQ(o.kind, -1) << c.what;
        EXPECT_EQ(o.index, 77) << c.what << ": only the kind is written";
        EXPECT_STREQ(o.title, "untouched") << c.what;
    }
}

TEST_F(AudioInfo, ZeroRatesAndChannelsDoNotFault) {
    Outputs o;
    std::string fmt =
        Chunk("fmt ", Le(1, 2) + Le(0, 2) + Le(0, 4) + Le(0, 4) + Le(0, 2) + Le(0, 2));
    ASSERT_EQ(Examine(Riff("WAVE", fmt + Chunk("data", "abcd")), &o), 0);
    EXPECT_EQ(o.kind, 2);
    EXPECT_EQ(o.index, -1);
    EXPECT_EQ(o.duration, 0);
}

TEST_F(AudioInfo, ReadsTheInfoListThatFollowsTheRiffChunkOnly) {
    const std::string wave = Fmt(44100, 16, 2) + Chunk("data", std::string(16, 's'));
    const struct {
        const char* what;
        std::string bytes;
        const char *title, *artist;
    } cases[] = {
        {"after the RIFF chunk", Riff("WAVE", wave) + Info("Song", "Band"), "Song", "Band"},
        {"inside the RIFF chunk", Riff("WAVE", wave + Info("Song", "Band")), "", ""},
        {"title only", Riff("WAVE", wave) + Info("Only", ""), "Only", ""},
        {"other list", Riff("WAVE", wave) + Chunk("LIST", "adtl" + Chunk("INAM", "x")), "", ""},
        {"other item ends it",
         Riff("WAVE", wave) + Chunk("LIST", "INFO" + Chunk("ICMT", "c") + Chunk("INAM", "x")), "",
         ""},
        {"text cut by the file end",
         Riff("WAVE", wave) + "LIST" + Le(40, 4) + "INFO" + Header("INAM", 20) + "Half", "Half",
         ""},
        {"long title", Riff("WAVE", wave) + Info(std::string(600, 'T'), "B"), nullptr /* 255 T */,
         "B"},
    };
    for (const auto& c : cases) {
        Outputs o;
        ASSERT_EQ(Examine(c.bytes, &o), 0) << c.what;
        EXPECT_EQ(o.kind, 2) << c.what;
        EXPECT_EQ(std::string(o.title), c.title ? c.title : std::string(255, 'T')) << c.what;
        EXPECT_STREQ(o.artist, c.artist) << c.what;
    }
}

TEST_F(AudioInfo, NullOutputsAreSkipped) {
    ASSERT_TRUE(WriteBytes(Path("a.wav"), Riff("WAVE", Fmt(44100, 16, 2) + Chunk("data", "ab")) +
                                              Info("T", "Artist")));
    char artist[RV_AUDIO_TEXT_BYTES] = "x";
    int kind = 0;
    EXPECT_EQ(RvAudioInfo(Path("a.wav").c_str(), &kind, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, artist, nullptr),
              0);
    EXPECT_EQ(kind, 2);
    EXPECT_STREQ(artist, "Artist");
    EXPECT_EQ(RvAudioInfo(Path("a.wav").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
}

TEST_F(AudioInfo, FileErrorsLeaveEveryOutputAlone) {
    const struct {
        std::string path;
        int status;
    } cases[] = {{Path("missing.wav"), 202}, {folder().path(), 203}};  // a folder: access denied
    for (const auto& c : cases) {
        Outputs o;
        EXPECT_EQ(Call(c.path, &o), c.status) << c.path;
        EXPECT_EQ(o.kind, 77);
        EXPECT_EQ(o.offset, 77u);
        EXPECT_STREQ(o.title, "untouched");
    }
    Outputs o;
    EXPECT_EQ(RvAudioInfo(nullptr, &o.kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr),
              22);
    for (const auto& slot : EngineFiles().files) EXPECT_FALSE(slot) << "every file is closed";
}

TEST_F(AudioInfo, WritesItsTraceLine) {
    ASSERT_TRUE(
        WriteBytes(Path("t.wav"), Riff("WAVE", Fmt(44100, 16, 2) + Header("data", 1764000))));
    TraceCapture capture;
    SetTraceCallback(TraceCapture::Collect, &capture);
    SetTrace(2, "");
    Outputs o;
    ASSERT_EQ(Call(Path("t.wav"), &o), 0);
    SetTrace(0, "");
    ASSERT_FALSE(capture.lines.empty());
    char expected[512];
    std::snprintf(expected, sizeof expected,
                  "x00000000 = RvAudioInfo ( %s, *2, *0, *16, *44100, *2, *1411200, *750, *10000, "
                  "*44, , , %X ) \r\n",
                  Path("t.wav").c_str(),
                  static_cast<unsigned>(reinterpret_cast<uintptr_t>(&o.offset)));
    EXPECT_NE(capture.lines.back().find(expected), std::string::npos) << capture.lines.back();
}

TEST_F(AudioInfo, DamagedHeadersNeverFault) {
    const std::string good = Riff("WAVE", Chunk("LIST", "INFOx") + Fmt(44100, 16, 2) +
                                              Chunk("data", std::string(32, 'd'))) +
                             Info("Title", "Artist");
    uint32_t seed = 2024;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        for (int edits = 1 + static_cast<int>(next() % 4); edits > 0; --edits) {
            const size_t at = next() % bytes.size();
            bytes[at] = static_cast<char>(next());
        }
        if (round % 7 == 0) bytes.resize(next() % bytes.size());
        Outputs o;
        ASSERT_EQ(Examine(bytes, &o), 0) << round;
        EXPECT_TRUE(o.kind == 2 || o.kind == -1) << round;
        EXPECT_LT(std::strlen(o.title), sizeof o.title);
    }
    for (const auto& slot : EngineFiles().files) EXPECT_FALSE(slot);
}

// Files made by a real tool: the build runs sox on the build host (named after their
// format; the options are in tests/CMakeLists.txt).
TEST_F(AudioInfo, ReadsWaveFilesMadeBySox) {
#ifndef RV_SOX_WAVES
    GTEST_SKIP() << "sox was not installed when the build was configured";
#else
    const struct {
        const char* name;
        int kind, index, sectors;
    } cases[] = {
        {"s16_44100_stereo", 2, 0, 75},
        {"u8_22050_mono", 2, 18, 75},
        {"s16_48000_stereo", 2, 35, 81},  // 192000 bytes, ratio 1
        {"f32_44100_stereo", -1, 77, 77},
    };
    std::string folder = RV_SOX_WAVES;
#ifdef _WIN32
    // A path of the build host: Wine shows its root as drive Z:.
    if (folder.front() == '/') folder = "Z:" + folder;
#endif
    for (const auto& c : cases) {
        const std::string path = folder + "/" + c.name + ".wav";
        Outputs o;
        ASSERT_EQ(Call(path, &o), 0) << path;
        EXPECT_EQ(o.kind, c.kind) << c.name;
        EXPECT_EQ(o.index, c.index) << c.name;
        EXPECT_EQ(o.sectors, c.sectors) << c.name;
        if (c.kind == 2) {
            EXPECT_EQ(o.duration, 1000) << c.name;
            // The data chunk sits where the tool put it: the offset plus the data fills
            // the file.
            EXPECT_LE(o.offset + 1u, ReadBytes(path).size()) << c.name;
        }
    }
#endif
}

using AudioInfoStopped = EngineTest;

TEST_F(AudioInfoStopped, BeforeTheEngineStartsIsASequenceError) {
    int kind = 5;
    EXPECT_EQ(RvAudioInfo("x.wav", &kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr),
              23);
    EXPECT_EQ(kind, 5);
}

}  // namespace
}  // namespace rv::test
