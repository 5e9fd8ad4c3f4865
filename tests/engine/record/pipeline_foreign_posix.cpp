// Appends onto discs whose first session another tool wrote: genisoimage and xorriso
// images recorded onto vdrive media, their Joliet or ISO 9660 tree imported by the
// engine, a session added, and every session read back by readers we did not write.
#include <cctype>
#include <cstring>
#include <ctime>

#include "pipeline_support.h"

namespace rv::test {
namespace {

enum class NameForm { Joliet, Iso1, Iso2 };

struct ForeignCase {
    const char* name;
    // Makes the first session's image: the output path for the first %s, the source
    // folder for the second.
    const char* command;
    NameForm names;
    vdrive::MediaKind kind;
    // The tool writes Rock Ridge: its tree may go deeper than ISO 9660's eight levels.
    bool rock_ridge = false;
    // An overwritable disc whose files lie where the new tree's descriptors go: the
    // engine refuses the tree (26) instead of destroying them.
    bool refused = false;
};

// The first session's tree, as it lies in the source folder.
struct SourceFile {
    const char* path;
    size_t bytes;
};
constexpr SourceFile kFirst[] = {
    {"Read Me.txt", 1234},
    {"A rather long file name for Joliet.dat", 70000},
    {"Docs/replace me.txt", 4000},
    {"Docs/Inner/keep.bin", 600000},
    {"Docs/Inner/Deep2/Deep3/Deep4/Deep5/bottom.txt", 100},
    {"empty.dat", 0},
};

class PipelineForeign : public PipelineTest, public ::testing::WithParamInterface<ForeignCase> {
  protected:
    void SetUp() override {
        PipelineTest::SetUp();
        for (const char* t : {"genisoimage", "xorriso", "isoinfo", "7z"})
            if (!Have(t)) GTEST_SKIP() << t << " needed";
    }

    // The path by which the engine knows a first-session file after the import: the
    // Joliet name, or the ISO 9660 identifier without its version.
    static std::string Imported(const std::string& path, NameForm names) {
        if (names == NameForm::Joliet) return path;
        std::string out, part;
        auto flush = [&](bool last) {
            std::string base = part, ext;
            const size_t dot = part.rfind('.');
            if (last && dot != std::string::npos) {
                base = part.substr(0, dot);
                ext = part.substr(dot + 1);
            }
            auto map = [](std::string s, size_t max) {
                for (char& c : s)
                    c = std::isalnum(static_cast<unsigned char>(c))
                            ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                            : '_';
                return s.substr(0, max);
            };
            if (names == NameForm::Iso1) {
                base = map(base, 8);
                ext = map(ext, 3);
            } else {
                base = map(base, last ? 30 - ext.size() : 31);
                ext = map(ext, 30);
            }
            out += "/" + base + (last ? "." + ext : "");
            part.clear();
        };
        for (char c : path) {
            if (c == '/')
                flush(false);
            else
                part += c;
        }
        flush(true);
        return out.substr(1);
    }

    // Records the image onto `disc` as its first session, the way the medium takes it.
    void PutFirstSession(const std::string& disc, const std::string& image,
                         vdrive::MediaKind kind) {
        if (kind != vdrive::MediaKind::DvdPlusRw) {
            vdrive::ImportOptions o;
            o.mode = vdrive::ImportMode::Session;
            vdrive::import_image(disc, image, kind, o);
            return;
        }
        // A formatted DVD+RW takes the image by WRITE(10) from sector 0.
        vdrive::DriveSettings settings;
        settings.power_on_attention = false;
        vdrive::Drive drive(disc, settings);
        const uint8_t tur[6] = {};
        drive.execute(tur, 6, vdrive::Direction::None, nullptr, 0);  // the load's attention
        std::string bytes = ReadLocal(image);
        bytes.resize((bytes.size() + 32767) / 32768 * 32768, '\0');
        for (size_t at = 0; at < bytes.size(); at += 32768) {
            uint8_t cdb[10] = {0x2A};
            const uint32_t lba = static_cast<uint32_t>(at / 2048);
            cdb[2] = uint8_t(lba >> 24), cdb[3] = uint8_t(lba >> 16), cdb[4] = uint8_t(lba >> 8);
            cdb[5] = uint8_t(lba), cdb[8] = 16;
            const vdrive::CommandResult r =
                drive.execute(cdb, 10, vdrive::Direction::Out,
                              reinterpret_cast<uint8_t*>(bytes.data() + at), 32768);
            ASSERT_EQ(r.status, 0) << "WRITE(10) at " << lba;
        }
        const uint8_t sync[10] = {0x35};
        ASSERT_EQ(drive.execute(sync, 10, vdrive::Direction::None, nullptr, 0).status, 0);
    }

    std::string IsoinfoExact(const std::string& image, uint32_t start, const std::string& path) {
        return Run("isoinfo -J -T " + std::to_string(start) + " -i " + image + " -x '" + path +
                   "' 2>/dev/null");
    }

    // Every file reads back equal from the session at `start`: isoinfo and xorriso by
    // the session's own descriptors, pycdlib and 7z through the session's view. `joliet`:
    // the session has a Joliet tree under those names (else ISO 9660 names with ";1").
    void ExpectFiles(const std::string& image, uint32_t start,
                     const std::map<std::string, std::string>& files, bool joliet,
                     const std::string& what, bool udf = false) {
        const std::string view = SessionView(image, start);
        for (const auto& [path, local] : files) {
            const std::string want = ReadLocal(local);
            const std::string p = "/" + path;
            // Joliet names carry ";1" when the writer adds it (this engine does, the tools
            // do not); ISO 9660 identifiers always do.
            std::string by_isoinfo = joliet ? IsoinfoExact(image, start, p) : "";
            if (by_isoinfo.empty()) by_isoinfo = IsoinfoRead(image, start, p, joliet);
            EXPECT_TRUE(SameBytes(by_isoinfo, want)) << what << ": isoinfo " << p;
            EXPECT_TRUE(SameBytes(XorrisoRead(image, start, p), want)) << what << ": xorriso " << p;
            std::string by_pycdlib = PycdlibRead(view, joliet ? p : p + ";1", false, joliet);
            if (by_pycdlib.empty() && joliet) by_pycdlib = PycdlibRead(view, p + ";1");
            EXPECT_TRUE(SameBytes(by_pycdlib, want)) << what << ": pycdlib " << p;
            EXPECT_TRUE(
                SameBytes(Run("7z e -tiso -so " + view + " '" + path + "' 2>/dev/null"), want))
                << what << ": 7z " << p;
            // pycdlib is no UDF reader here: it takes the file set descriptor from the
            // partition's first block, where a tree written in place has old data.
            if (!udf) continue;
            EXPECT_TRUE(
                SameBytes(Run("7z e -tudf -so " + image + " '" + path + "' 2>/dev/null"), want))
                << what << ": 7z UDF " << p;
        }
    }
};

TEST_P(PipelineForeign, AppendKeepsTheToolsFilesAndReplacesOne) {
    const ForeignCase& c = GetParam();
    const bool dvd = c.kind != vdrive::MediaKind::CdR;
    // The first session's files.
    std::map<std::string, std::string> first;  // imported path -> local file
    uint32_t seed = 1;
    for (const SourceFile& f : kFirst)
        first[Imported(f.path, c.names)] =
            MakeFile(std::string("first/") + f.path, f.bytes, seed++);
    if (c.rock_ridge) {
        const std::string deep = "Docs/Inner/Deep2/Deep3/Deep4/Deep5/Deep6/Deep7/Deep8/deepest.txt";
        first[deep] = MakeFile("first/" + deep, 3000, seed++);
    }
    const std::string iso = (dir_ / "first.iso").string();
    char command[512];
    std::snprintf(command, sizeof command, c.command, iso.c_str(),
                  (dir_ / "src" / "first").string().c_str());
    int rc = 0;
    const std::string log = Run(std::string(command) + " 2>&1", &rc);
    ASSERT_EQ(rc, 0) << command << ": " << log;

    const std::string disc = NewDisc("foreign.vd", c.kind, c.kind == vdrive::MediaKind::DvdPlusRw);
    PutFirstSession(disc, iso, c.kind);
    if (HasFatalFailure()) return;
    const bool tool_joliet = c.names == NameForm::Joliet;
    ExpectFiles(Trimmed(Export(disc)), 0, first, tool_joliet, "the tool's session");

    const int drive = StartOn({disc});
    if (c.refused) {
        int kind = -2;
        ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, nullptr, nullptr, nullptr, nullptr), 0);
        int tree = 0;
        ASSERT_EQ(RvFSInit(&tree), 0);
        int sessions = 0, tracks = 0;
        RvGetDiscAdvancedInfo(drive, &sessions, &tracks, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(RvFSLoadExisting(tree, drive, tracks - 1, 0), 0);
        EXPECT_EQ(
            RvFSNewFileEx(tree, "\\Added\\fresh.bin", MakeFile("fresh.bin", 3000, 51).c_str(), 0,
                          static_cast<int32_t>(std::time(nullptr)), 0, 3000, 0, 0, nullptr, 0),
            0);
        EXPECT_EQ(RvFSCompute(tree, drive, RV_FSC_DVD), 26);
        EXPECT_EQ(RvFSEnd(tree), 0);
        StopEngine();
        ExpectFiles(Trimmed(Export(disc)), 0, first, tool_joliet, "the refused disc");
        return;
    }
    RecordPlan plan;
    plan.import = true;
    // Newer than the imported files, which the tools dated now: a newer file replaces.
    plan.modified = static_cast<int32_t>(std::time(nullptr)) + 86400;
    plan.compute_flags = dvd ? RV_FSC_DVD | RV_FSC_JOLIET : RV_FSC_CD;
    plan.open_flags = dvd ? RV_OPEN_DVD_APPEND : RV_OPEN_CD_APPEND;
    if (c.kind == vdrive::MediaKind::DvdR) plan.open_flags |= RV_OPEN_INCREMENTAL;
    const std::string replaced = Imported("Docs/replace me.txt", c.names);
    const std::string inner = Imported("Docs/Inner/keep.bin", c.names);
    const std::string inner_dir = inner.substr(0, inner.rfind('/'));
    auto image_path = [](std::string p) {
        for (char& ch : p) ch = ch == '/' ? '\\' : ch;
        return "\\" + p;
    };
    const std::map<std::string, std::string> added = {
        {replaced, MakeFile("second/replaced.txt", 777, 50)},
        {"Added/fresh.bin", MakeFile("second/fresh.bin", 300000, 51)},
        {inner_dir + "/New Folder/new.txt", MakeFile("second/new.txt", 5000, 52)},
    };
    for (const auto& [path, local] : added) plan.files[image_path(path)] = local;
    plan.replaces = {image_path(replaced)};
    const RecordResult r = Record(drive, plan);
    ASSERT_EQ(r.record, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.input, 0) << r.error_path;
    StopEngine();

    const vdrive::DiscSummary sum = vdrive::describe_disc(disc);
    std::map<std::string, std::string> all = first;
    for (const auto& [path, local] : added) all[path] = local;
    if (c.kind == vdrive::MediaKind::DvdPlusRw) {
        // Overwritten in place: the new tree starts at sector 0 and points to the old files.
        ExpectFiles(Trimmed(Export(disc)), 0, all, true, "the appended tree", true);
        return;
    }
    ASSERT_GE(sum.sessions.size(), 2u);
    // The tool's session reads as it was written, the replaced file unchanged.
    ExpectFiles(Export(disc, 1), 0, first, tool_joliet, "session 1 after the append");
    ExpectFiles(Trimmed(Export(disc)), sum.sessions[1].start, all, true, "session 2");
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, PipelineForeign,
    ::testing::Values(
        ForeignCase{"GenisoimageJolietRockRidgeCdR", "genisoimage -quiet -J -R -o %s %s",
                    NameForm::Joliet, vdrive::MediaKind::CdR, true},
        ForeignCase{"GenisoimageJolietDvdPlusR", "genisoimage -quiet -J -o %s %s", NameForm::Joliet,
                    vdrive::MediaKind::DvdPlusR},
        ForeignCase{"GenisoimageIsoLevel1CdR", "genisoimage -quiet -o %s %s", NameForm::Iso1,
                    vdrive::MediaKind::CdR},
        ForeignCase{"GenisoimageIsoLevel2DvdMinusR", "genisoimage -quiet -iso-level 2 -o %s %s",
                    NameForm::Iso2, vdrive::MediaKind::DvdR},
        ForeignCase{"GenisoimageUdfDvdPlusRw", "genisoimage -quiet -J -R -udf -o %s %s",
                    NameForm::Joliet, vdrive::MediaKind::DvdPlusRw, true},
        ForeignCase{"GenisoimageUdfDvdMinusR", "genisoimage -quiet -J -udf -o %s %s",
                    NameForm::Joliet, vdrive::MediaKind::DvdR},
        ForeignCase{"XorrisoMkisofsDvdMinusR", "xorriso -as mkisofs -quiet -J -R -o %s %s",
                    NameForm::Joliet, vdrive::MediaKind::DvdR, true},
        ForeignCase{"XorrisoNativeJolietCdR",
                    "xorriso -abort_on FAILURE -outdev stdio:%s -joliet on -map %s / -commit",
                    NameForm::Joliet, vdrive::MediaKind::CdR, true},
        ForeignCase{"XorrisoNativeJolietDvdPlusRw",
                    "xorriso -abort_on FAILURE -outdev stdio:%s -joliet on -map %s / -commit",
                    NameForm::Joliet, vdrive::MediaKind::DvdPlusRw, true, true}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace rv::test
