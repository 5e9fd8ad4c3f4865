// Double-layer DVDs recorded through the whole pipeline onto small vdrive discs: a
// DVD+R DL closed with a DVD-Video title whose layer break lands on a cell boundary, a
// DVD-R DL recorded in layer jump mode with its UDF extents split around the jump, and
// one recorded disc at once across its layers; read back by 7z and pycdlib, the disc's
// layer 0 and jump where the engine set them.
#include <optional>
#include <regex>

#include "../core/engine_test_support.h"
#include "api/record_api.h"
#include "api/tree_table.h"
#include "fs/tree_walk.h"
#include "pipeline_support.h"

namespace rv::test {
namespace {

class PipelineDoubleLayer : public PipelineTest {
  protected:
    std::string NewDlDisc(const std::string& name, vdrive::MediaKind kind, uint32_t capacity) {
        const std::string path = (dir_ / name).string();
        vdrive::CreateOptions o;
        o.capacity = capacity;
        vdrive::create_disc(path, kind, o);
        return path;
    }
    // Every file of `files` reads back equal through the UDF readers.
    void ExpectUdfFiles(const std::string& image, const std::map<std::string, std::string>& files) {
        for (const auto& [image_path, local] : files) {
            std::string p = image_path;
            for (char& ch : p) ch = ch == '\\' ? '/' : ch;
            const std::string want = ReadLocal(local);
            EXPECT_TRUE(SameBytes(PycdlibRead(image, p, true), want)) << "pycdlib UDF " << p;
            EXPECT_TRUE(SameBytes(SevenZipRead(image, p), want)) << "7z UDF " << p;
        }
    }
    // The first sector of an ISO 9660 file of `image` as isoinfo lists it.
    uint32_t IsoExtent(const std::string& image, const std::string& name) {
        const std::string listing = Run("isoinfo -l -i '" + image + "' 2>/dev/null");
        const std::regex line("\\[ *([0-9]+) [0-9]+\\] +" + name + ";1");
        std::smatch m;
        if (!std::regex_search(listing, m, line)) return 0;
        return static_cast<uint32_t>(std::stoul(m[1]));
    }
};

// Two title sets made by ffmpeg and dvdauthor: dvdauthor marks every cell but a title's
// first as seamless, so the only boundaries a layer change may use are the title VOBs'
// starts. The disc's middle lies inside the second title, whose start becomes the break.
TEST_F(PipelineDoubleLayer, DvdPlusRDlVideoTitleBreaksOnACellBoundary) {
    for (const char* t : {"ffmpeg", "dvdauthor", "isoinfo", "7z"}) {
        if (!Have(t)) GTEST_SKIP() << t << " needed";
    }
    const fs::path video = dir_ / "video";
    fs::create_directories(video);
    const std::string v = "'" + video.string() + "'";
    int rc = 0;
    for (int seconds : {16, 8}) {
        Run("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=720x576:rate=25 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -t " +
                std::to_string(seconds) + " -target pal-dvd -aspect 4:3 " + v + "/t" +
                std::to_string(seconds) + ".mpg",
            &rc);
        ASSERT_EQ(rc, 0) << "ffmpeg";
    }
    std::ofstream(video / "dvd.xml")
        << "<dvdauthor dest=\"" << (video / "dvd").string() << "\"><vmgm/>"
        << "<titleset><titles><pgc><vob file=\"" << (video / "t16.mpg").string()
        << "\" chapters=\"0,4,8,12\"/></pgc></titles></titleset>"
        << "<titleset><titles><pgc><vob file=\"" << (video / "t8.mpg").string()
        << "\" chapters=\"0,2,4,6\"/></pgc></titles></titleset></dvdauthor>\n";
    Run("VIDEO_FORMAT=PAL dvdauthor -x " + v + "/dvd.xml >/dev/null 2>&1", &rc);
    ASSERT_EQ(rc, 0) << "dvdauthor";
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(video / "dvd" / "VIDEO_TS"))
        files["\\VIDEO_TS\\" + e.path().filename().string()] = e.path().string();

    // The layout on a blank disc starts at 0 as it does without a drive: it shows where
    // the second title begins, and the disc is made so that its middle falls into it.
    uint32_t second = 0, second_sectors = 0, total = 0, ifo = 0;
    {
        ASSERT_EQ(RvInit(DrivelessTransport(), nullptr), 0);
        int tree = 0;
        ASSERT_EQ(RvFSInit(&tree), 0);
        for (const auto& [image, local] : files) {
            ASSERT_EQ(RvFSNewFileEx(tree, image.c_str(), local.c_str(), 1, 1, 0,
                                    static_cast<uint32_t>(fs::file_size(local)), 0, 0, nullptr, 0),
                      0);
        }
        ASSERT_EQ(RvFSCompute(tree, 0, RV_FSC_DVD), 0);
        FsTree& t = *LookupTree(tree);
        ASSERT_EQ(t.layout.dvdPlacement, DvdPlacement::kPlaced);
        WalkInput in;
        in.mode = kWalkLookUp;
        const FsNode* vob = WalkPath(t, "\\VIDEO_TS\\VTS_02_1.VOB", in).node;
        ASSERT_NE(vob, nullptr);
        second = vob->dataAddress;
        second_sectors = vob->sectors();
        ifo = WalkPath(t, "\\VIDEO_TS\\VIDEO_TS.IFO", in).node->dataAddress;
        total = t.layout.totalSectors;
        ASSERT_EQ(RvFSEnd(tree), 0);
        StopEngine();
    }
    ASSERT_GE(second, total / 2) << "the second title must start in the image's second half";
    const uint32_t layer0 = (second + second_sectors / 2) / 16 * 16;
    ASSERT_GT(layer0, second + 16);
    const uint32_t moved = second % 16 ? 16 - second % 16 : 0;
    const uint32_t expected_break = second + moved;

    const std::string disc = NewDlDisc("plusr_dl.vd", vdrive::MediaKind::DvdPlusRDl, 2 * layer0);
    // The drive's Read Compatibility LBA scaled down with the disc (a real one names
    // 262144 of a layer 0 of two million sectors).
    vdrive::DriveSettings settings;
    settings.dvd_plus_r_compatibility_lba = total / 4;
    const int drive = StartOnModel(disc, settings);
    RecordPlan plan;
    plan.compute_flags = RV_FSC_DVD;
    plan.open_flags = RV_OPEN_DVD_CLOSE;
    plan.files = files;
    const RecordResult r = Record(drive, plan);
    ASSERT_EQ(r.record, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.input, 0);
    // Recognised again: a recorded DVD+R DL with layer 0 as the engine set it.
    int kind = -2, blank = 9, writable = 9;
    ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, &writable, nullptr, nullptr), 0);
    EXPECT_EQ(kind, RV_MEDIA_DVD_PLUS_R_DL);
    EXPECT_EQ(blank, 0);
    EXPECT_EQ(writable, 0);
    EXPECT_EQ(OrUnknown(LookupDrive(drive)->disc_cache.Copy()->layer0_size),
              static_cast<int32_t>(expected_break));
    StopEngine();

    const vdrive::DiscSummary sum = vdrive::describe_disc(disc);
    EXPECT_EQ(sum.status, vdrive::DiscStatus::Complete);
    ASSERT_TRUE(sum.layers.has_value());
    EXPECT_EQ(sum.layers->layer0, expected_break);
    const std::string image = Export(disc);
    // The second title begins on layer 1's first sector; the whole structure moved by
    // what its start lacked of an ECC block.
    EXPECT_EQ(IsoExtent(image, "VTS_02_1.VOB"), expected_break);
    EXPECT_EQ(IsoExtent(image, "VIDEO_TS.IFO"), ifo + moved);
    ExpectUdfFiles(image, files);
    if (Have("lsdvd")) {
        const std::string titles = Run("lsdvd '" + image + "' 2>/dev/null");
        EXPECT_NE(titles.find("Title: 02"), std::string::npos) << titles;
    }
}

// Without a DVD-Video title the break halves the track (whole ECC blocks), and is
// raised to the drive's Read Compatibility LBA when that lies further out.
TEST_F(PipelineDoubleLayer, DvdPlusRDlDataTreeBreaksInTheMiddle) {
    if (!Have("7z")) GTEST_SKIP() << "7z needed";
    for (uint32_t compat : {512u, 1536u}) {
        SCOPED_TRACE(compat);
        const std::string disc = NewDlDisc("plusr_data" + std::to_string(compat) + ".vd",
                                           vdrive::MediaKind::DvdPlusRDl, 2 * 4096);
        vdrive::DriveSettings settings;
        settings.dvd_plus_r_compatibility_lba = compat;
        const int drive = StartOnModel(disc, settings);
        RecordPlan plan;
        plan.compute_flags = RV_FSC_DVD;
        plan.open_flags = RV_OPEN_DVD_CLOSE;
        plan.files = {{"\\a.txt", MakeFile("a" + std::to_string(compat), 3000, 3)},
                      {"\\b.bin", MakeFile("b" + std::to_string(compat), 4u << 20, 4)}};
        const RecordResult r = Record(drive, plan);
        ASSERT_EQ(r.record, 0);
        EXPECT_EQ(r.status, 0);
        StopEngine();
        const uint32_t half = (static_cast<uint32_t>(r.total) + 15) / 32 * 16 + 16;
        const vdrive::DiscSummary sum = vdrive::describe_disc(disc);
        ASSERT_TRUE(sum.layers.has_value());
        EXPECT_EQ(sum.layers->layer0, std::max(half, compat));
        EXPECT_EQ(sum.status, vdrive::DiscStatus::Complete);
        ExpectUdfFiles(Export(disc), plan.files);
    }
}

// The layer jump set-up during the layout, the writing that jumps by the gap, the
// remapping addresses and the closing: a file across the jump reads back whole through
// 7z (UDF; pycdlib reads a UDF file as one extent, so it is asked only for the others),
// and through isoinfo, xorriso and pycdlib from the ISO 9660 and Joliet trees, where that
// file is two extents, the second after the gap.
TEST_F(PipelineDoubleLayer, DvdMinusRDlLayerJumpRecording) {
    if (!Have("7z")) GTEST_SKIP() << "7z needed";
    const std::string disc = NewDlDisc("minusr_dl.vd", vdrive::MediaKind::DvdRDl, 2 * 16384);
    const int drive = StartOn({disc});
    RecordPlan plan;
    plan.compute_flags = RV_FSC_DVD | RV_FSC_JOLIET | RV_FSC_LAYER_JUMP;
    plan.open_flags = RV_OPEN_INCREMENTAL | RV_OPEN_MULTISESSION | RV_OPEN_CD_ROM;
    plan.files = {{"\\small.txt", MakeFile("small.txt", 3000, 5)},
                  {"\\across.bin", MakeFile("across.bin", 30u << 20, 6)},
                  {"\\after\\tail.bin", MakeFile("tail.bin", 200000, 7)}};
    const RecordResult r = Record(drive, plan);
    ASSERT_EQ(r.record, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.input, 0);
    int kind = -2, blank = 9;
    ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(kind, RV_MEDIA_DVD_R_DL);
    EXPECT_EQ(blank, 0);
    EXPECT_EQ(OrUnknown(LookupDrive(drive)->disc_cache.Copy()->layer0_size), 16384);
    StopEngine();

    // The reservation of 20480 sectors: half on layer 0 up to the jump, the rest from
    // the sector at the same radius of layer 1 on.
    const vdrive::DiscSummary sum = vdrive::describe_disc(disc);
    ASSERT_TRUE(sum.layers.has_value());
    EXPECT_TRUE(sum.layers->layer_jump);
    ASSERT_FALSE(sum.sessions.empty());
    ASSERT_FALSE(sum.sessions[0].tracks.empty());
    EXPECT_EQ(sum.sessions[0].tracks[0].recorded, 20480u);
    const std::string image = Export(disc);
    for (const auto& [image_path, local] : plan.files) {
        std::string p = image_path;
        for (char& ch : p) ch = ch == '\\' ? '/' : ch;
        const std::string want = ReadLocal(local);
        EXPECT_TRUE(SameBytes(SevenZipRead(image, p), want)) << "7z UDF " << p;
        if (p != "/across.bin") {
            EXPECT_TRUE(SameBytes(PycdlibRead(image, p, true), want)) << "pycdlib UDF " << p;
        }
    }
    // Joliet through isoinfo, xorriso and pycdlib; the ISO 9660 names through isoinfo
    // and pycdlib.
    ExpectFilesReadBack(image, 0, plan.files);
    const std::map<std::string, std::string> iso_names = {
        {"/SMALL.TXT", plan.files.at("\\small.txt")},
        {"/ACROSS.BIN", plan.files.at("\\across.bin")},
        {"/AFTER/TAIL.BIN", plan.files.at("\\after\\tail.bin")}};
    for (const auto& [iso_path, local] : iso_names) {
        const std::string want = ReadLocal(local);
        EXPECT_TRUE(SameBytes(IsoinfoRead(image, 0, iso_path, false), want))
            << "isoinfo ISO 9660 " << iso_path;
        if (Have("/usr/bin/python3")) {
            EXPECT_TRUE(SameBytes(PycdlibRead(image, iso_path + ";1", false, false), want))
                << "pycdlib ISO 9660 " << iso_path;
        }
    }
    if (Have("udfinfo")) {
        // The closing anchor where the recording put it, after the gap.
        const std::string info = Run("udfinfo '" + image + "' 2>&1");
        EXPECT_EQ(info.find("Anchor Volume Descriptor Pointer not found"), std::string::npos)
            << info;
        EXPECT_NE(info.find("integrity=closed"), std::string::npos) << info;
        EXPECT_NE(info.find("numfiles=3"), std::string::npos) << info;
    }
}

// A layer jump disc left open (no closing) is recognised as one: the Layer Jump
// Recording feature is current.
TEST_F(PipelineDoubleLayer, DvdMinusRDlLayerJumpDiscLeftOpen) {
    const std::string disc = NewDlDisc("minusr_open.vd", vdrive::MediaKind::DvdRDl, 2 * 16384);
    const int drive = StartOn({disc});
    RecordPlan plan;
    plan.compute_flags = RV_FSC_DVD | RV_FSC_LAYER_JUMP;
    plan.open_flags =
        RV_OPEN_INCREMENTAL | RV_OPEN_MULTISESSION | RV_OPEN_CD_ROM | RV_OPEN_KEEP_OPEN;
    plan.files = {{"\\a.bin", MakeFile("a.bin", 100000, 11)}};
    // The layout's set-up is kept for the drive's next recording, which takes it: the
    // recording after this one starts without it.
    std::optional<LayerJumpReservation> kept_after_layout, kept_after_record;
    uint32_t layout_start = 0, layout_gap = 0, layout_total = 0;
    plan.after_compute = [&](int tree) {
        const FsLayout& L = LookupTree(tree)->layout;
        layout_start = L.layerJumpStart;
        layout_gap = L.layerJumpGap;
        layout_total = L.totalSectors;
        kept_after_layout = KeptLayerJump(*LookupDrive(drive));
    };
    plan.before_start = [&] { kept_after_record = KeptLayerJump(*LookupDrive(drive)); };
    const RecordResult r = Record(drive, plan);
    ASSERT_EQ(r.record, 0);
    EXPECT_EQ(r.status, 0);
    int kind = -2, blank = 9, writable = 9;
    ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, &writable, nullptr, nullptr), 0);
    EXPECT_EQ(kind, RV_MEDIA_DVD_R_DL);
    EXPECT_EQ(blank, 0);
    EXPECT_EQ(writable, 1);
    EXPECT_EQ(OrUnknown(LookupDrive(drive)->disc_cache.Copy()->layer_jump), 1);
    ASSERT_TRUE(kept_after_layout.has_value());
    EXPECT_GT(layout_start, 0u);
    EXPECT_EQ(kept_after_layout->start, static_cast<int32_t>(layout_start));
    EXPECT_EQ(kept_after_layout->gap, static_cast<int32_t>(layout_gap));
    EXPECT_EQ(kept_after_layout->reservation_start, 0);  // the blank disc's first sector
    EXPECT_EQ(kept_after_layout->reservation_end, static_cast<int32_t>(layout_gap + layout_total));
    EXPECT_FALSE(kept_after_record.has_value());
    EXPECT_FALSE(KeptLayerJump(*LookupDrive(drive)).has_value());
}

// The application's flags on a DVD-R DL: disc at once, sequential across the layers;
// the image is at least 20480 sectors, as a DVD-R DL border must be.
TEST_F(PipelineDoubleLayer, DvdMinusRDlDiscAtOnce) {
    const std::string disc = NewDlDisc("minusr_dao.vd", vdrive::MediaKind::DvdRDl, 2 * 16384);
    const int drive = StartOn({disc});
    RecordPlan plan;
    plan.compute_flags = RV_FSC_DVD;
    plan.open_flags = RV_OPEN_DVD_APPEND;
    plan.files = {{"\\a.txt", MakeFile("a.txt", 3000, 8)},
                  {"\\b.bin", MakeFile("b.bin", 20u << 20, 9)}};
    const RecordResult r = Record(drive, plan);
    ASSERT_EQ(r.record, 0);
    EXPECT_EQ(r.status, 0);
    int kind = -2, blank = 9;
    ASSERT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(kind, RV_MEDIA_DVD_R_DL);
    EXPECT_EQ(blank, 0);
    EXPECT_EQ(OrUnknown(LookupDrive(drive)->disc_cache.Copy()->layer_jump), 0);
    StopEngine();
    const vdrive::DiscSummary sum = vdrive::describe_disc(disc);
    ASSERT_TRUE(sum.layers.has_value());
    EXPECT_FALSE(sum.layers->layer_jump);
    ASSERT_FALSE(sum.sessions.empty());
    EXPECT_GT(sum.sessions[0].end, sum.layers->layer0);  // the image reaches into layer 1
    ExpectUdfFiles(Export(disc), plan.files);
}

}  // namespace
}  // namespace rv::test
