// The DVD-ROM reader model: a reader's profiles, features and capabilities page, every
// recording command refused as an unknown one, reading untouched; and how disc lists name
// the model.
#include <algorithm>
#include <fstream>

#include "mmc.h"

namespace vdrive::test {
namespace {

// Checks from the host's side that a drive set up as a DVD-ROM reader describes itself as one and
// turns recording commands away. The fixture's disc makes an image file for a kind of medium,
// drive loads it with the given settings, and each test wraps the result in a Host and settles it
// before the first command. The refusal test sends the same commands to a default recorder as a
// control. The last test needs no drive: it covers how a disc list entry splits into model and
// path.
constexpr Sense kOk{};
// Compared as a whole triple, so a command refused for another reason, such as a bad field
// (05/24/00), does not pass as unknown.
constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00};

// Expects the profile list feature (code 0) first, right after the 8-byte header, and returns
// nothing otherwise. cfg[11] is the length of the list at 4 bytes a profile: a value of 8 gives
// the entries at 12 and 16. A reply cut short ends the loop early.
std::vector<uint16_t> profile_list(const std::vector<uint8_t>& cfg) {
    std::vector<uint16_t> out;
    if (cfg.size() < 12 || be16(cfg, 8) != 0x0000) return out;
    for (std::size_t i = 12; i + 4 <= 12u + cfg[11] && i + 4 <= cfg.size(); i += 4)
        out.push_back(uint16_t(be16(cfg, i)));
    return out;
}

// Walks the descriptors: 4 bytes of head plus the length in the fourth, so one of length 8 at
// offset 8 leads to the next at 20. The step is at least 4, so the loop ends.
std::vector<uint16_t> feature_codes(const std::vector<uint8_t>& cfg) {
    std::vector<uint16_t> out;
    for (std::size_t i = 8; i + 4 <= cfg.size(); i += 4 + cfg[i + 3])
        out.push_back(uint16_t(be16(cfg, i)));
    return out;
}

// Dereferenced without a check, so the name must be one that model_settings knows.
DriveSettings reader() {
    return *model_settings("dvd-rom");
}

class ReaderModel : public ::testing::Test {
  protected:
    // A disc of `kind`: pressed for the ROM kinds, one recorded session on sequential media,
    // formatted and empty on the others; nothing for "no medium".
    std::string disc(std::optional<MediaKind> kind) {
        if (!kind) return {};
        const std::string image = dir.file("image.iso");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before import_image reads it. It holds 64 blocks of 'r', LBA 0 to 63.
        std::ofstream(image, std::ios::binary) << std::string(64 * 2048, 'r');
        const std::string path = dir.file(std::string(media_name(*kind)) + ".vd");
        if (*kind == MediaKind::CdRom || *kind == MediaKind::DvdRom) {
            import_image(path, image, *kind);
            return path;
        }
        // A kind missing from this array, such as DvdRam, is created with formatted set and
        // returned without an import; a listed one goes on to receive the image as a session.
        const MediaKind sequential[] = {MediaKind::CdR, MediaKind::CdRw, MediaKind::DvdR,
                                        MediaKind::DvdRw, MediaKind::DvdPlusR};
        CreateOptions c;
        c.formatted =
            std::find(std::begin(sequential), std::end(sequential), *kind) == std::end(sequential);
        create_disc(path, *kind, c);
        if (c.formatted) return path;
        ImportOptions o;
        o.mode = ImportMode::Session;
        import_image(path, image, *kind, o);
        return path;
    }
    // An empty path from disc means no medium, and selects the constructor that takes settings
    // alone.
    std::unique_ptr<Drive> drive(std::optional<MediaKind> kind, DriveSettings s) {
        const std::string path = disc(kind);
        return path.empty() ? std::make_unique<Drive>(s) : std::make_unique<Drive>(path, s);
    }
    TempDir dir;
};

struct MediumCase {
    std::optional<MediaKind> kind;
    uint16_t current_profile;  // as the reader reports it
};

TEST_F(ReaderModel, AnswersAsAReaderWithEveryMedium) {
    const MediumCase cases[] = {
        {std::nullopt, 0x0000},          {MediaKind::CdRom, 0x0008},
        {MediaKind::CdR, 0x0008},        {MediaKind::CdRw, 0x0008},
        {MediaKind::DvdRom, 0x0010},     {MediaKind::DvdR, 0x0010},
        {MediaKind::DvdPlusR, 0x0010},   {MediaKind::DvdPlusRw, 0x0010},
        {MediaKind::DvdPlusRDl, 0x0010}, {MediaKind::DvdRam, 0x0010},
    };
    const uint16_t write_features[] = {0x0020, 0x0021, 0x0023, 0x0024, 0x0026, 0x0027, 0x0028,
                                       0x002A, 0x002B, 0x002D, 0x002E, 0x002F, 0x0033, 0x003B};
    for (const MediumCase& mc : cases) {
        SCOPED_TRACE(mc.kind ? std::string(media_name(*mc.kind)) : "no medium");
        auto d = drive(mc.kind, reader());
        Host h{*d};
        h.settle();
        auto inq = h.in({0x12, 0, 0, 0, 36, 0}, 36);
        ASSERT_EQ(inq.size(), 36u);
        EXPECT_EQ(inq[0] & 0x1F, 0x05);
        EXPECT_EQ(std::string(inq.begin() + 16, inq.begin() + 30), "VDRIVE DVD-ROM");

        auto cfg = h.in({0x46, 0, 0, 0, 0, 0, 0, 0x10, 0, 0}, 4096);
        ASSERT_GE(cfg.size(), 8u);
        EXPECT_EQ(be16(cfg, 6), mc.current_profile);
        EXPECT_EQ(profile_list(cfg), (std::vector<uint16_t>{0x0010, 0x0008}));
        // Bit 0 of a descriptor's third byte marks the profile as current. With no medium the
        // current profile is 0, which matches neither entry, so both bits must be clear.
        for (std::size_t i = 12; i < 12u + cfg[11]; i += 4)
            EXPECT_EQ(cfg[i + 2] & 1, be16(cfg, i) == mc.current_profile ? 1 : 0);
        const auto codes = feature_codes(cfg);
        for (uint16_t code : write_features)
            EXPECT_EQ(std::count(codes.begin(), codes.end(), code), 0) << std::hex << code;
        for (uint16_t code : {0x0001, 0x0003, 0x0010, 0x001D, 0x001E, 0x001F, 0x0107})
            EXPECT_EQ(std::count(codes.begin(), codes.end(), code), 1) << std::hex << code;
        // Asked for by number, a write feature is not there: the header alone.
        EXPECT_EQ(h.in({0x46, 2, 0x00, 0x21, 0, 0, 0, 0, 16, 0}, 16).size(), 8u);

        // Page 2A: reads everything, writes nothing, no write speeds.
        auto p = h.in({0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, 255, 0}, 255);
        ASSERT_GE(p.size(), 8u + 32);
        EXPECT_EQ(p[8 + 2], 0x3F);
        EXPECT_EQ(p[8 + 3], 0x00);
        EXPECT_EQ(p[8 + 4] & 0x80, 0);  // no buffer underrun protection
        EXPECT_EQ(be16(p, 8 + 18), 0u);
        EXPECT_EQ(be16(p, 8 + 20), 0u);
        EXPECT_EQ(be16(p, 8 + 28), 0u);
        EXPECT_EQ(be16(p, 8 + 30), 0u);
        // The length leaves out the page's first two bytes, so the page is 32 bytes long and ends
        // with the count of write speed descriptors at 30, which is zero above.
        EXPECT_EQ(p[8 + 1], 30);
        // No write parameters page, no vendor page; all pages: 01 and 2A.
        EXPECT_EQ(h.sense_of({0x5A, 0x08, 0x05, 0, 0, 0, 0, 0, 255, 0}, Direction::In, &p),
                  (Sense{0x05, 0x24, 0x00}));
        EXPECT_EQ(h.sense_of({0x5A, 0x08, 0x30, 0, 0, 0, 0, 0, 255, 0}, Direction::In, &p),
                  (Sense{0x05, 0x24, 0x00}));
        auto all = h.in({0x5A, 0x08, 0x3F, 0, 0, 0, 0, 0x04, 0, 0}, 1024);
        ASSERT_GE(all.size(), 8u + 12);
        EXPECT_EQ(all[8], 0x01);
        // Page 01 takes 12 bytes, so 2A starts at 8 + 12 = 20; the mask drops the flag bits above
        // the page code. The size check then proves that nothing follows: with a length of 30 the
        // reply is 52 bytes.
        EXPECT_EQ(all[8 + 12] & 0x3F, 0x2A);
        EXPECT_EQ(all.size(), 8u + 12 + 2 + all[8 + 13]);
    }
}

struct RefusedCase {
    const char* name;
    std::vector<uint8_t> cdb;
    Direction dir;
    uint32_t length;
};

TEST_F(ReaderModel, RecordingCommandsAreUnknownToAReader) {
    const RefusedCase cases[] = {
        {"WRITE (10)", Host::write10(64, 1), Direction::Out, 2048},
        {"WRITE (12)", {0xAA, 0, 0, 0, 0, 64, 0, 0, 0, 1, 0, 0}, Direction::Out, 2048},
        {"FORMAT UNIT", {0x04, 0x11, 0, 0, 0, 0}, Direction::Out, 12},
        {"RESERVE TRACK", Host::reserve(1000), Direction::None, 0},
        {"SEND OPC INFORMATION", {0x54, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, Direction::None, 0},
        {"CLOSE TRACK SESSION", Host::close(2), Direction::None, 0},
        {"READ BUFFER CAPACITY", {0x5C, 0, 0, 0, 0, 0, 0, 0, 12, 0}, Direction::In, 12},
        {"SEND CUE SHEET", {0x5D, 0, 0, 0, 0, 0, 0, 0, 8, 0}, Direction::Out, 8},
        {"BLANK", {0xA1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Direction::None, 0},
        {"SEND DVD STRUCTURE", {0xBF, 0, 0, 0, 0, 0, 0, 0x0F, 0, 20, 0, 0}, Direction::Out, 20},
    };
    // Whether each command is answered as an unknown one.
    auto unknown = [&](Host& h) {
        std::vector<bool> out;
        for (const RefusedCase& rc : cases) {
            std::vector<uint8_t> data(rc.length);
            // A length of 0 means the command has no data phase, so no buffer is passed. Results
            // keep the order of cases, so an index in a failed comparison names the command.
            out.push_back(h.sense_of(rc.cdb, rc.dir, rc.length ? &data : nullptr) ==
                          kInvalidOpcode);
        }
        return out;
    };
    const std::vector<bool> all(std::size(cases), true);
    // Rewritable discs holding a session, which a recorder would write, format and blank.
    for (MediaKind kind : {MediaKind::CdRw, MediaKind::DvdRw}) {
        SCOPED_TRACE(media_name(kind));
        auto d = drive(kind, reader());
        Host h{*d};
        h.settle();
        EXPECT_EQ(unknown(h), all);
        // MODE SELECT of the write parameters page: there is no such page.
        std::vector<uint8_t> sel(8 + 52, 0);
        // The page follows an 8-byte header. Its length 0x32 is 50, which with the two bytes of
        // code and length makes the 52 allowed for in sel.
        sel[8] = 0x05;
        sel[9] = 0x32;
        EXPECT_EQ(h.sense_of({0x55, 0x10, 0, 0, 0, 0, 0, 0, uint8_t(sel.size()), 0}, Direction::Out,
                             &sel),
                  (Sense{0x05, 0x26, 0x00}));
        // Reading is what a reader does.
        CommandResult r;
        // This runs after BLANK and FORMAT UNIT were sent, so the 'r' also shows that the session
        // outlived them.
        auto block = h.in(Host::read10(0, 1), 2048, &r);
        EXPECT_TRUE(r.good());
        ASSERT_EQ(block.size(), 2048u);
        EXPECT_EQ(block[0], 'r');
        EXPECT_EQ(h.sense_of({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}), kOk);  // SYNCHRONIZE CACHE
        EXPECT_EQ(h.sense_of({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Direction::In, &block), kOk);
    }
    // The same commands reach a recorder's handlers (none is refused as unknown).
    auto d = drive(MediaKind::CdRw, DriveSettings{});
    Host h{*d};
    h.settle();
    // Only the unknown-opcode answer is ruled out here; a command may still fail for another
    // reason, such as its parameters or the state of the disc.
    EXPECT_EQ(unknown(h), std::vector<bool>(std::size(cases), false));
}

struct EntryCase {
    const char* entry;
    const char* path;
    DriveKind kind;
};

// Only a known model name before the first '=' is split off, so later '=' signs stay in the path:
// dvd-rom=C:\discs\x=y.vd keeps x=y.vd. With an unknown prefix, as in cd-rw=c.vd, the whole entry
// is the path and the drive is a recorder.
TEST(VdriveDiscEntry, ModelNamesBeforeThePath) {
    const EntryCase cases[] = {
        {"a.vd", "a.vd", DriveKind::Recorder},
        {"dvd-rom=a.vd", "a.vd", DriveKind::DvdRomReader},
        {"dvd-rom=C:\\discs\\x=y.vd", "C:\\discs\\x=y.vd", DriveKind::DvdRomReader},
        {"recorder=/tmp/b.vd", "/tmp/b.vd", DriveKind::Recorder},
        {"Z:\\odd=name.vd", "Z:\\odd=name.vd", DriveKind::Recorder},
        {"cd-rw=c.vd", "cd-rw=c.vd", DriveKind::Recorder},
    };
    for (const EntryCase& ec : cases) {
        const DiscEntry e = parse_disc_entry(ec.entry);
        EXPECT_EQ(e.path, ec.path) << ec.entry;
        EXPECT_EQ(e.settings.kind, ec.kind) << ec.entry;
    }
    EXPECT_EQ(parse_disc_entry("dvd-rom=a.vd").settings.product, "VDRIVE DVD-ROM");
    EXPECT_EQ(parse_disc_entry("a.vd").settings.product, DriveSettings{}.product);
    // Model names are matched by case: the lower-case form is the one accepted above.
    EXPECT_FALSE(model_settings("DVD-ROM"));
    EXPECT_FALSE(model_settings(""));
}

}  // namespace
}  // namespace vdrive::test
