// Each medium's recording state machine, driven through MMC commands: the sense of every
// step and the disc status and next writable address it leaves.
#include <functional>
#include <optional>

#include "mmc.h"

namespace vdrive::test {
namespace {

constexpr Sense kOk{};
constexpr Sense kSequence{0x05, 0x2C, 0x00};
constexpr Sense kBadAddress{0x05, 0x21, 0x02};
constexpr Sense kOutOfRange{0x05, 0x21, 0x00};
constexpr Sense kBadField{0x05, 0x24, 0x00};
constexpr Sense kBadParameter{0x05, 0x26, 0x00};
constexpr Sense kIncompatible{0x05, 0x30, 0x05};
constexpr Sense kIllegalMode{0x05, 0x64, 0x00};
constexpr Sense kNotFormatted{0x02, 0x30, 0x10};

using Act = std::function<CommandResult(Host&)>;

Act write(uint32_t lba, uint16_t blocks) {
    return [=](Host& h) { return h.write(lba, blocks); };
}
Act params(uint8_t wt, uint8_t dbt = 8, uint8_t ms = 3, bool tw = false) {
    return [=](Host& h) { return h.write_parameters(wt, dbt, ms, tw); };
}
Act cmd(std::vector<uint8_t> cdb) {
    return [=](Host& h) { return h.run(cdb); };
}
Act format(uint8_t type, uint32_t blocks, bool restart = false) {
    return [=](Host& h) {
        std::vector<uint8_t> p = {0,
                                  0x02,
                                  0,
                                  8,
                                  uint8_t(blocks >> 24),
                                  uint8_t(blocks >> 16),
                                  uint8_t(blocks >> 8),
                                  uint8_t(blocks),
                                  uint8_t(type << 2),
                                  0,
                                  0,
                                  uint8_t(restart)};
        return h.run({0x04, 0x11, 0, 0, 0, 0}, Direction::Out, &p);
    };
}
Act blank(uint8_t type) {
    return cmd({0xA1, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}
Act sync() {
    return cmd({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0});
}

struct Step {
    const char* what;
    Act act;
    Sense expect = kOk;
    std::optional<DiscStatus> status = {};
    std::optional<uint32_t> nwa = {};  // READ TRACK INFORMATION of the invisible track
    std::optional<uint16_t> profile = {};
};

struct Scenario {
    const char* name;
    MediaKind kind;
    bool formatted;
    std::vector<Step> steps;
};

constexpr auto kBlank = DiscStatus::Blank;
constexpr auto kAppendable = DiscStatus::Appendable;
constexpr auto kComplete = DiscStatus::Complete;

// Orange Book: 2 run-out blocks after a TAO track, 150 pre-gap blocks before the next;
// 6750 lead-out + 4500 lead-in + 150 pre-gap after the first session, 2250 lead-out later.
const Scenario kScenarios[] = {
    {"CdrTaoMultisession",
     MediaKind::CdR,
     false,
     {{"TAO mode 1", params(1), kOk, kBlank, 0u, 0x0009},
      {"track 1", write(0, 300), kOk, kAppendable, 300u},
      {"close track 1", cmd(Host::close(1, 1)), kOk, kAppendable, 452u},
      {"track 2", write(452, 300)},
      {"close session 1", cmd(Host::close(2)), kOk, kAppendable, 752u + 2 + 6750 + 4500 + 150},
      {"session 2", write(12154, 400)},
      {"close session 2", cmd(Host::close(2)), kOk, kAppendable, 12556u + 2250 + 4500 + 150},
      {"final session", write(19456, 300)},
      {"close disc", params(1, 8, 0), kOk},
      {"finalize", cmd(Host::close(2)), kOk, kComplete},
      {"write to a closed disc", write(19456, 1), kBadAddress, kComplete}}},
    {"CdrRefusals",
     MediaKind::CdR,
     false,
     {{"not at the NWA", write(16, 1), kBadAddress, kBlank},
      {"layer jump on a CD", params(4), kBadParameter},
      {"audio block type", params(1, 0), kBadParameter},
      {"reserved multi-session", params(1, 8, 2), kBadParameter},
      {"mode 2 after mode 1", params(1, 8), kOk},
      {"track", write(0, 300)},
      {"mode 2 block type", params(1, 9)},
      {"mode change inside a track", [](Host& h) { return h.write(300, 1, 2336); }, kIllegalMode},
      {"close empty session twice", cmd(Host::close(2)), kOk, kAppendable},
      {"nothing to close", cmd(Host::close(2)), kSequence, kAppendable}}},
    {"CdrTestWriteRecordsNothing",
     MediaKind::CdR,
     false,
     {{"simulation", params(1, 8, 3, true)},
      {"write", write(0, 300), kOk, kBlank, 0u},
      {"second write follows", write(300, 10), kOk, kBlank},
      {"out of sequence", write(0, 1), kBadAddress},
      {"close", cmd(Host::close(2)), kOk, kBlank, 0u}}},
    {"CdrwBlankAndReuse",
     MediaKind::CdRw,
     false,
     {{"TAO", params(1, 8, 0), kOk, kBlank, 0u, 0x000A},
      {"write", write(0, 300)},
      {"close disc", cmd(Host::close(2)), kOk, kComplete},
      {"minimal blank", blank(1), kOk, kBlank, 0u},
      {"write again", write(0, 300), kOk, kAppendable},
      {"unsupported blanking type", blank(3), kBadField},
      {"format is not offered", format(0x10, 1000), kBadParameter}}},
    {"DvdrIncremental",
     MediaKind::DvdR,
     false,
     {{"incremental", params(0, 8, 3), kOk, kBlank, 0u, 0x0011},
      {"TAO is CD only", params(1), kBadParameter},
      {"write", write(0, 100), kOk, kAppendable, 100u},
      {"close track pads to 16", cmd(Host::close(1, 1)), kOk, kAppendable, 112u},
      {"track 2", write(112, 16)},
      {"close session", cmd(Host::close(2)), kOk, kAppendable, 128u + 16384},
      {"empty session", cmd(Host::close(2)), kSequence},
      {"session 2", write(16512, 32)},
      {"last session", params(0, 8, 0)},
      {"close disc", cmd(Host::close(2)), kOk, kComplete},
      {"closed", write(16544, 16), kBadAddress}}},
    {"DvdrDiscAtOnce",
     MediaKind::DvdR,
     false,
     {{"DAO", params(2, 8, 0)},
      {"no reservation", write(0, 16), kSequence, kBlank},
      {"zero reservation", cmd(Host::reserve(0)), kBadField},
      {"reserve", cmd(Host::reserve(1000)), kOk, kAppendable},
      {"write", write(0, 1000)},
      {"past the reservation", write(1000, 16), kOutOfRange},
      {"rest", write(1000, 8)},
      {"sync finishes the disc", sync(), kOk, kComplete}}},
    // The reservation is rounded up to an ECC block (1,159 to 1,168): padding is the drive's
    // job, so the host's 1,159 blocks complete the disc.
    {"DvdrDiscAtOnceUnalignedReservation",
     MediaKind::DvdR,
     false,
     {{"DAO", params(2, 8, 0)},
      {"reserve", cmd(Host::reserve(1159)), kOk, kAppendable},
      {"write", write(0, 1000)},
      {"sync in the middle closes nothing", sync(), kOk, kAppendable},
      {"short of the last ECC block", write(1000, 151)},
      {"still open", sync(), kOk, kAppendable},
      {"the rest the host reserved", write(1151, 8)},
      {"sync finishes the disc", sync(), kOk, kComplete},
      {"closed", write(1159, 1), kBadAddress}}},
    // Disc at once records a whole disc: a DVD-R holding an incremental session refuses it
    // (reservation and write alike), and takes incremental writing again.
    {"DvdrDiscAtOnceOnlyOnABlankDisc",
     MediaKind::DvdR,
     false,
     {{"incremental", params(0, 8, 3)},
      {"session 1", write(0, 32)},
      {"close session", cmd(Host::close(2)), kOk, kAppendable, 32u + 16384},
      {"DAO selected", params(2, 8, 0)},
      {"no DAO reservation", cmd(Host::reserve(1000)), kIllegalMode, kAppendable, 32u + 16384},
      {"no DAO write", write(16416, 16), kIllegalMode, kAppendable},
      {"incremental again", params(0, 8, 3)},
      {"session 2", write(16416, 16), kOk, kAppendable, 16432u}}},
    {"DvdrwDiscAtOnceOnlyOnABlankDisc",
     MediaKind::DvdRw,
     false,
     {{"incremental", params(0, 8, 3)},
      {"track 1", write(0, 32)},
      {"DAO selected", params(2, 8, 0)},
      {"no DAO reservation", cmd(Host::reserve(1000)), kIllegalMode, kAppendable},
      {"full blank", blank(0), kOk, kBlank},
      {"DAO on the blank disc", cmd(Host::reserve(32)), kOk, kAppendable},
      {"write", write(0, 32)},
      {"sync finishes the disc", sync(), kOk, kComplete}}},
    {"DvdPlusRSessions",
     MediaKind::DvdPlusR,
     false,
     {{"blank", cmd({0x00, 0, 0, 0, 0, 0}), kOk, kBlank, 0u, 0x001B},
      {"no test write", params(0, 8, 3, true), kBadParameter},
      {"write", write(0, 100), kOk, kAppendable, 100u},
      {"close track", cmd(Host::close(1, 1)), kOk, kAppendable, 112u},
      {"close session", cmd(Host::close(2)), kOk, kAppendable, 112u + 2048},
      {"session 2", write(2160, 32)},
      {"finalize", cmd(Host::close(5)), kOk, kComplete},
      {"finalized", write(2192, 16), kBadAddress}}},
    {"DvdPlusRwFormatting",
     MediaKind::DvdPlusRw,
     false,
     {{"unformatted", write(0, 16), kNotFormatted, kBlank, {}, 0x001A},
      {"wrong format type", format(0x00, 0), kBadParameter},
      {"background format", format(0x26, 0xFFFFFFFF), kOk, kComplete},
      {"random write", write(5000, 3)},
      {"overwrite", write(0, 32)},
      {"beyond the end", write(2295104, 1), kOutOfRange},
      {"stop formatting", cmd(Host::close(2)), kOk, kComplete},
      {"restart formatting", format(0x26, 0xFFFFFFFF, true), kOk, kComplete},
      {"not blankable", blank(0), kIncompatible}}},
    {"DvdRwModes",
     MediaKind::DvdRw,
     false,
     {{"sequential", params(0, 8, 3), kOk, kBlank, 0u, 0x0014},
      {"write", write(0, 32), kOk, kAppendable},
      {"quick format", format(0x15, 0), kOk, kComplete, {}, 0x0013},
      {"grow at the end", write(0, 32)},
      {"grow on from inside", write(16, 32)},
      {"not past the end", write(64, 16), kOutOfRange},
      {"misaligned", write(40, 16), kBadAddress},
      {"out of the format", write(4096, 16), kOutOfRange},
      {"close intermediate", cmd(Host::close(2))},
      {"overwrite", write(16, 16)},
      {"grow format", format(0x13, 0)},
      {"full format", format(0x00, 2298496), kOk, kComplete, {}, 0x0013},
      {"minimal blank", blank(1), kOk, kBlank, {}, 0x0014},
      {"only DAO after minimal blank", write(0, 16), kIllegalMode},
      {"full blank", blank(0), kOk, kBlank, 0u},
      {"incremental again", write(0, 16), kOk, kAppendable}}},
    {"DvdRamRandomAccess",
     MediaKind::DvdRam,
     false,
     {{"always formatted", write(1000, 5), kOk, DiscStatus::Other, {}, 0x0012},
      {"last block", write(2236703, 1)},
      {"beyond", write(2236704, 1), kOutOfRange},
      {"no sessions", cmd(Host::close(2)), kBadField},
      {"no blanking", blank(0), kIncompatible},
      {"reformat", format(0x00, 2236704)}}},
};

class StateMachine : public ::testing::TestWithParam<Scenario> {};

TEST_P(StateMachine, StepByStep) {
    const Scenario& sc = GetParam();
    CreateOptions o;
    o.formatted = sc.formatted;
    FreshDrive fresh(sc.kind, o);
    Drive& drive = fresh.drive;
    Host& h = fresh.host;
    const std::string& path = fresh.path;
    for (const Step& s : sc.steps) {
        SCOPED_TRACE(s.what);
        CommandResult r = s.act(h);
        Sense got = r.good() ? Sense{} : r.sense();
        EXPECT_EQ(got, s.expect) << std::hex << int(got.key) << "/" << int(got.asc) << "/"
                                 << int(got.ascq);
        if (s.status) {
            EXPECT_EQ(h.disc_info()[2] & 0x03, int(*s.status));
        }
        if (s.nwa) {
            EXPECT_EQ(h.nwa(), *s.nwa);
        }
        if (s.profile) {
            EXPECT_EQ(h.profile(), *s.profile);
        }
    }
    // What was committed survives a new drive session.
    uint8_t status = h.disc_info()[2];
    drive.flush();
    Drive again(path, DriveSettings{});
    Host h2{again};
    h2.settle();
    EXPECT_EQ(h2.disc_info()[2], status);
}

// A CD track at once ends with two run-out blocks, and they must lie before the ATIP's last
// possible lead-out start (the capacity, 1,000 blocks here): a write reaching past that is
// refused whole, in a test write too. READ TRACK INFORMATION's free blocks still run to the
// lead-out start; the host leaves room for the run-out.
TEST(VdriveCdRunOut, TrackAtOnceEndsBeforeTheLeadOut) {
    struct Case {
        const char* what;
        MediaKind kind;
        bool second_track;  // after a closed 300-block track 1 (next track at 452)
        bool test_write;
        uint16_t blocks;
        Sense expect;
    };
    const Case cases[] = {
        {"fills the disc", MediaKind::CdR, false, false, 998, kOk},
        {"run-out past the lead-out", MediaKind::CdR, false, false, 999, kOutOfRange},
        {"data past the lead-out", MediaKind::CdR, false, false, 1000, kOutOfRange},
        {"simulated", MediaKind::CdR, false, true, 999, kOutOfRange},
        {"CD-RW", MediaKind::CdRw, false, false, 999, kOutOfRange},
        {"second track fills it", MediaKind::CdR, true, false, 546, kOk},
        {"second track's run-out", MediaKind::CdR, true, false, 547, kOutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateOptions o;
        o.capacity = 1000;
        FreshDrive fresh(c.kind, o);
        Host& h = fresh.host;
        ASSERT_TRUE(h.write_parameters(1, 8, 3, c.test_write).good());
        uint32_t start = 0;
        if (c.second_track) {
            ASSERT_TRUE(h.write(0, 300).good());
            ASSERT_TRUE(h.run(Host::close(1, 1)).good());
            start = 452;
        }
        ASSERT_EQ(h.nwa(), start);
        auto ti = h.in(Host::track_info(0xFF), 48);
        ASSERT_GE(ti.size(), 20u);
        EXPECT_EQ(be32(ti, 16), 1000 - start);  // free blocks
        CommandResult r = h.write(start, c.blocks);
        EXPECT_EQ(r.good() ? Sense{} : r.sense(), c.expect);
        EXPECT_EQ(h.nwa(), r.good() ? start + c.blocks : start)
            << "a refused write records nothing";
        if (r.good()) {
            ASSERT_TRUE(h.run(Host::close(1, c.second_track ? 2 : 1)).good());
            auto last = h.in(Host::track_info(c.second_track ? 2 : 1), 48);
            ASSERT_GE(last.size(), 28u);
            EXPECT_LE(be32(last, 8) + be32(last, 24), 1000u);  // start + size, run-out in it
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VdriveMedia, StateMachine, ::testing::ValuesIn(kScenarios),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vdrive::test
