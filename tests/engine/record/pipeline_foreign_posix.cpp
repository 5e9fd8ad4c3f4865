// Appends onto discs whose first session another tool wrote: genisoimage and xorriso
// images recorded onto vdrive media, their Joliet or ISO 9660 tree imported by the
// engine, a session added, and every session read back by readers we did not write.
// On overwritable media (DVD+RW, DVD-RW in restricted overwrite) the tool's image lies
// at sector 0 as growisofs -Z leaves it, and the new tree is written in place; a DVD-RW
// that growisofs recorded sequentially takes a new session, as a DVD-R does.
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
    // DVD-RW formatted for restricted overwrite.
    bool restricted = false;
    // An overwritable disc whose tool left no file where the new tree's UDF descriptors
    // go: the tree rewritten in place keeps UDF. Otherwise it keeps the tool's files
    // there and has ISO 9660 and Joliet only.
    bool udf_kept = false;
    // Compute flags of the append; 0: the application's for the medium, with Joliet.
    uint32_t flags = 0;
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
    void PutFirstSession(const std::string& disc, const std::string& image, vdrive::MediaKind kind,
                         bool overwritable) {
        if (!overwritable) {
            vdrive::ImportOptions o;
            o.mode = vdrive::ImportMode::Session;
            vdrive::import_image(disc, image, kind, o);
            return;
        }
        // A formatted DVD+RW or restricted-overwrite DVD-RW takes the image by WRITE(10)
        // from sector 0.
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
            if (!udf) continue;
            EXPECT_TRUE(SameBytes(PycdlibRead(image, p, true), want))
                << what << ": pycdlib UDF " << p;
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

    const bool overwritable = c.kind == vdrive::MediaKind::DvdPlusRw || c.restricted;
    const std::string disc = NewDisc("foreign.vd", c.kind, overwritable);
    PutFirstSession(disc, iso, c.kind, overwritable);
    if (HasFatalFailure()) return;
    const bool tool_joliet = c.names == NameForm::Joliet;
    ExpectFiles(overwritable ? ReadStart(disc) : Trimmed(Export(disc)), 0, first, tool_joliet,
                "the tool's session");

    const int drive = StartOn({disc});
    if (overwritable) {
        // Free: the capacity less what the tool's volume uses (a formatted disc is one track
        // over all of it, the tool's image at its start).
        int kind = -2, free_blocks = 0, capacity = 0, used = 0;
        ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, nullptr, nullptr, &free_blocks, nullptr), 0);
        RvGetDiscAdvancedInfo(drive, nullptr, nullptr, nullptr, &capacity, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(RvGetDiscTrackInfo(drive, 0, nullptr, &used, nullptr, nullptr, nullptr, nullptr),
                  0);
        EXPECT_GT(used, 0);
        EXPECT_EQ(free_blocks, capacity - used) << "capacity " << capacity << ", used " << used;
    }
    RecordPlan plan;
    plan.import = true;
    // Newer than the imported files, which the tools dated now: a newer file replaces.
    plan.modified = static_cast<int32_t>(std::time(nullptr)) + 86400;
    plan.compute_flags = c.flags ? c.flags : dvd ? RV_FSC_DVD | RV_FSC_JOLIET : RV_FSC_CD;
    plan.open_flags = dvd ? RV_OPEN_DVD_APPEND : RV_OPEN_CD_APPEND;
    // Sequential DVDs are appended incrementally, as the application records them.
    if (c.kind == vdrive::MediaKind::DvdR || (c.kind == vdrive::MediaKind::DvdRw && !c.restricted))
        plan.open_flags |= RV_OPEN_INCREMENTAL;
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
    if (overwritable) {
        // Overwritten in place: the new tree starts at sector 0 and points to the old files.
        const std::string image = ReadStart(disc);
        ExpectFiles(image, 0, all, true, "the appended tree", c.udf_kept);
        // The volume ends where the disc information says the next recording goes.
        const std::string bytes = ReadLocal(image);
        ASSERT_GE(bytes.size(), 17u * 2048);
        const auto* pvd = reinterpret_cast<const uint8_t*>(bytes.data()) + 16 * 2048;
        ASSERT_EQ(pvd[0], 1);
        const uint32_t volume = pvd[80] | pvd[81] << 8 | pvd[82] << 16 | uint32_t(pvd[83]) << 24;
        const int again = StartOn({disc});
        int kind = -2, next = -1;
        ASSERT_EQ(RvGetDiscBasicInfo(again, &kind, nullptr, nullptr, nullptr, nullptr), 0);
        RvGetDiscAdvancedInfo(again, nullptr, nullptr, &next, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(next, static_cast<int>(volume));
        // Once more onto the tree just written, which points to the tool's files still.
        RecordPlan more = plan;
        more.modified = plan.modified + 86400;
        more.replaces.clear();
        more.files = {{"\\Again\\third.bin", MakeFile("third/third.bin", 123456, 60)}};
        const RecordResult again_r = Record(again, more);
        ASSERT_EQ(again_r.record, 0);
        EXPECT_EQ(again_r.status, 0);
        StopEngine();
        all["Again/third.bin"] = more.files.begin()->second;
        ExpectFiles(ReadStart(disc), 0, all, true, "the second append", c.udf_kept);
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
                    NameForm::Joliet, vdrive::MediaKind::DvdPlusRw, true, false, true},
        ForeignCase{"GenisoimageUdfDvdMinusR", "genisoimage -quiet -J -udf -o %s %s",
                    NameForm::Joliet, vdrive::MediaKind::DvdR},
        ForeignCase{"XorrisoMkisofsDvdMinusR", "xorriso -as mkisofs -quiet -J -R -o %s %s",
                    NameForm::Joliet, vdrive::MediaKind::DvdR, true},
        // A DVD-RW recorded incrementally and left appendable, as growisofs -Z leaves it.
        ForeignCase{"GenisoimageJolietDvdMinusRwSequential", "genisoimage -quiet -J -R -o %s %s",
                    NameForm::Joliet, vdrive::MediaKind::DvdRw, true},
        ForeignCase{"XorrisoNativeJolietCdR",
                    "xorriso -abort_on FAILURE -outdev stdio:%s -joliet on -map %s / -commit",
                    NameForm::Joliet, vdrive::MediaKind::CdR, true},
        ForeignCase{"XorrisoNativeJolietDvdPlusRw",
                    "xorriso -abort_on FAILURE -outdev stdio:%s -joliet on -map %s / -commit",
                    NameForm::Joliet, vdrive::MediaKind::DvdPlusRw, true},
        ForeignCase{"GenisoimageJolietDvdPlusRw", "genisoimage -quiet -J -R -o %s %s",
                    NameForm::Joliet, vdrive::MediaKind::DvdPlusRw, true},
        // The application's flags for a DVD (UDF, ISO 9660 names): Joliet keeps the names.
        ForeignCase{"GenisoimageJolietDvdPlusRwUdfAsked", "genisoimage -quiet -J -o %s %s",
                    NameForm::Joliet, vdrive::MediaKind::DvdPlusRw, false, false, false,
                    RV_FSC_DVD},
        ForeignCase{"GenisoimageIsoLevel2DvdPlusRw", "genisoimage -quiet -iso-level 2 -o %s %s",
                    NameForm::Iso2, vdrive::MediaKind::DvdPlusRw},
        ForeignCase{"GenisoimageJolietDvdMinusRwRestricted", "genisoimage -quiet -J -R -o %s %s",
                    NameForm::Joliet, vdrive::MediaKind::DvdRw, true, true},
        ForeignCase{"GenisoimageUdfDvdMinusRwRestricted", "genisoimage -quiet -J -udf -o %s %s",
                    NameForm::Joliet, vdrive::MediaKind::DvdRw, false, true, true},
        ForeignCase{"XorrisoMkisofsDvdMinusRwRestricted",
                    "xorriso -as mkisofs -quiet -J -R -o %s %s", NameForm::Joliet,
                    vdrive::MediaKind::DvdRw, true, true}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace rv::test
