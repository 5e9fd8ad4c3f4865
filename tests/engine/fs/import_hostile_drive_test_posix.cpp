// RvFSLoadExisting over hostile first sessions recorded onto vdrive discs: the recorded
// area comes from the drive's track table, what the import refuses or renames is named
// in the trace, and a refused import is 26.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../record/pipeline_support.h"
#include "hostile_images.h"

namespace rv::test {
namespace {

class ImportHostileDrive : public PipelineTest {
  protected:
    // The engine's DVD image of one 5000-byte file "\Folder\big.dat".
    std::vector<uint8_t> UdfImage() {
        const std::string local = MakeFile("big.dat", 5000, 7);
        // Made before the engine starts on the disc: on no drive.
        EXPECT_EQ(RvInit(DrivelessTransport(), nullptr), 0);
        int tree = 0;
        EXPECT_EQ(RvFSInit(&tree), 0);
        EXPECT_EQ(RvFSNewFileEx(tree, "\\Folder\\big.dat", local.c_str(), 1000, 1000, 0, 5000, 0, 0,
                                nullptr, 0),
                  0);
        EXPECT_EQ(RvFSCompute(tree, 0, RV_FSC_DVD), 0);
        std::vector<uint8_t> image = WriteToMemory(*LookupTree(tree));
        RvFSEnd(tree);
        RvTerminate();
        return image;
    }
    // Records `image` as the first session of a new DVD+R and imports it: the status and
    // the trace lines of the import.
    int ImportFrom(const std::vector<uint8_t>& image, std::string* trace) {
        const std::string file = (dir_ / "first.iso").string();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        const std::string disc = NewDisc("hostile.vd", vdrive::MediaKind::DvdPlusR);
        vdrive::ImportOptions o;
        o.mode = vdrive::ImportMode::Session;
        vdrive::import_image(disc, file, vdrive::MediaKind::DvdPlusR, o);
        const int drive = StartOn({disc});
        int kind = -2, blank = 0, writable = 0, free_blocks = 0;
        EXPECT_EQ(RvGetDiscBasicInfo(drive, &kind, &blank, &writable, &free_blocks, nullptr), 0);
        int sessions = 0, tracks = 0;
        RvGetDiscAdvancedInfo(drive, &sessions, &tracks, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        struct Capture {
            std::string all;
            static void Collect(void* c, const char* line) {
                static_cast<Capture*>(c)->all += line;
            }
        } cap;
        int tree = 0;
        EXPECT_EQ(RvFSInit(&tree), 0);
        SetTraceCallback(Capture::Collect, &cap);
        SetTrace(2, "");
        const int status = RvFSLoadExisting(tree, drive, tracks - 2, 0);
        SetTrace(0, "");
        SetTraceCallback(nullptr, nullptr);
        RvFSEnd(tree);
        StopEngine();
        *trace = cap.all;
        return status;
    }
};

// The import adds what it finds through the interface's tree calls: each entry is traced
// as a call of its own, with the tree's handle, before the import's own line.
TEST_F(ImportHostileDrive, EveryImportedEntryIsTracedAsATreeCall) {
    std::string trace;
    ASSERT_EQ(ImportFrom(UdfImage(), &trace), 0) << trace;
    const size_t dir = trace.find("x00000000 = RvFSNewDirEx ( x1389, \\Folder, ");
    const size_t file = trace.find("x00000000 = RvFSNewFileEx ( x1389, \\Folder\\big.dat, bogus, ");
    const size_t load = trace.find("x00000000 = RvFSLoadExisting ( 5001, ");
    ASSERT_NE(dir, std::string::npos) << trace;
    ASSERT_NE(file, std::string::npos) << trace;
    ASSERT_NE(load, std::string::npos) << trace;
    EXPECT_LT(dir, file);
    EXPECT_LT(file, load);
    // The file keeps its recorded size.
    EXPECT_NE(trace.find(", 0000000000001388, ", file), std::string::npos) << trace;
}

TEST_F(ImportHostileDrive, FileClaimingMoreThanTheDiscIsRefusedAndNamed) {
    const std::vector<uint8_t> good = UdfImage();
    std::string trace;
    ASSERT_EQ(ImportFrom(good, &trace), 0) << trace;
    std::vector<uint8_t> image = good;
    uint8_t* fe = UdfFileEntryOfFile(image);
    ASSERT_NE(fe, nullptr);
    PutLe64(fe + 56, 5ull << 30);
    EXPECT_EQ(ImportFrom(image, &trace), 26);
    EXPECT_NE(trace.find("RvFSLoadExisting \\Folder\\big.dat: a file size that disagrees"),
              std::string::npos)
        << trace;
    // Its size as written, its extent moved past what the disc has recorded.
    image = good;
    fe = UdfFileEntryOfFile(image);
    uint8_t* ad = fe + 176 + GetLe32(fe + 168);
    PutLe32(ad + 4, GetLe32(ad + 4) + 100000);
    EXPECT_EQ(ImportFrom(image, &trace), 26);
    EXPECT_NE(trace.find("RvFSLoadExisting \\Folder\\big.dat: file data outside the disc's "
                         "recorded area"),
              std::string::npos)
        << trace;
}

TEST_F(ImportHostileDrive, RenamedEntriesAreNamedInTheTrace) {
    std::vector<uint8_t> image = UdfImage();
    // The UDF file identifier "big.dat" (compression 8) as "..", padded with its own bytes.
    const std::string from = std::string("\x08") + "big.dat";
    auto at = std::search(image.begin(), image.end(), from.begin(), from.end());
    ASSERT_NE(at, image.end());
    // L_FI stays 8: the name becomes "../big." -> renamed as it holds a separator.
    std::copy_n("\x08../big.", 8, at);
    std::string trace;
    EXPECT_EQ(ImportFrom(image, &trace), 0) << trace;
    EXPECT_NE(trace.find("RvFSLoadExisting \\Folder\\.._big.: renamed from \"../big.\""),
              std::string::npos)
        << trace;
}

}  // namespace
}  // namespace rv::test
