// The engine's ASPI route over vdrive's WNASPI32.DLL, the stand-in that serves vdrive
// recorders as an ASPI layer on any Windows: the recorder is found, described and its
// disc recognised through real SRBs. Wine answers a load of that name with its own layer
// unless run with WINEDLLOVERRIDES=wnaspi32=n (the ctest entry engine_tests_vdrive_aspi).
#include <windows.h>

#include <cstring>
#include <filesystem>

#include "device_test_support.h"
#include "platform/scsi_aspi.h"
#include "scratch_name.h"
#include "vdrive/media.h"

namespace rv::test {
namespace {

// A path of the build host as Wine reaches it: through drive Z:.
std::string HostPath(std::string p) {
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p) {
        if (c == '/') c = '\\';
    }
    return p;
}

// The layer reads VDRIVE_ASPI_DISCS once and keeps its discs open for the process: one
// disc for the whole suite, and the library kept loaded between the engine's starts. The
// disc lies in the temporary folder itself, named after the process, and is deleted when
// the suite ends: it then goes when the layer closes it, at the end of the process (a
// folder of its own could not be removed while it holds the file).
class AspiOnVdrive : public DeviceTest {
  protected:
    static void SetUpTestSuite() {
        disc_ = new std::string(
            (std::filesystem::temp_directory_path() / (ScratchName("rv_aspi_") + ".vd")).string());
        vdrive::create_disc(*disc_, vdrive::MediaKind::CdR);
        // A second recorder whose disc file is missing: an empty tray.
        const std::string discs = *disc_ + ";" + *disc_ + ".missing";
        SetEnvironmentVariableA("VDRIVE_ASPI_DISCS", discs.c_str());
        LoadLibraryA(HostPath(RV_VDRIVE_ASPI_DLL).c_str());
    }

    static void TearDownTestSuite() {
        if (!DeleteFileA(disc_->c_str())) {
            ADD_FAILURE() << "cannot delete " << *disc_ << " (error " << GetLastError() << ")";
        }
        delete disc_;
        disc_ = nullptr;
    }

    // Starts the route as on Windows 98 SE and opens the first drive; 0 when the layer
    // is not vdrive's.
    int OpenRecorder() {
        auto library = os::LoadAspiLibrary(HostPath(RV_VDRIVE_ASPI_DLL).c_str());
        EXPECT_TRUE(library);
        if (!library) return 0;
        EXPECT_EQ(Start(RV_TRANSPORT_ASPI,
                        std::make_unique<AspiRoute>(std::move(library),
                                                    std::make_unique<FakeNames>(), 1099),
                        1099),
                  0);
        char names[23 * 8 + 1] = {};
        const int scanned = RvScanDrives(nullptr, names);
        EXPECT_TRUE(scanned == 0 || scanned == 1) << scanned;
        names_ = Names(names);
        int handle = 0;
        if (names_.empty() || RvGetDriveHandle(names_[0].c_str(), &handle) != 0) return 0;
        char display[64] = {};
        RvDriveDescr(handle, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, display, nullptr);
        return std::strstr(display, "VDRIVE") ? handle : 0;
    }

    std::vector<std::string> names_;  // of the last scan
    static inline std::string* disc_ = nullptr;
};

TEST_F(AspiOnVdrive, FindsTheRecorderAndRecognisesItsBlankCdR) {
    const int handle = OpenRecorder();
    if (handle == 0) GTEST_SKIP() << "another ASPI layer was loaded; run with wnaspi32=n";
    EXPECT_EQ(names_, (std::vector<std::string>{"h0t0", "h0t1"}));
    int kind = 0, blank = 9, writable = 9, free_blocks = 0;
    ASSERT_EQ(RvGetDiscBasicInfo(handle, &kind, &blank, &writable, &free_blocks, nullptr), 0);
    EXPECT_EQ(kind, RV_MEDIA_CD_R);
    EXPECT_EQ(blank, 1);
    EXPECT_EQ(writable, 1);
    EXPECT_GT(free_blocks, 0);
}

TEST_F(AspiOnVdrive, AnEmptyTrayAnswersWithItsSense) {
    if (OpenRecorder() == 0) GTEST_SKIP() << "another ASPI layer was loaded; run with wnaspi32=n";
    ASSERT_EQ(names_.size(), 2u);
    int handle = 0;
    ASSERT_EQ(RvGetDriveHandle(names_[1].c_str(), &handle), 0);
    int status = 0;
    // The power-on report comes first.
    for (int i = 0; i < 3 && RV_SENSE_KEY(status = RvGetReadyStatus(handle)) == 6u; ++i) {
    }
    EXPECT_EQ(RV_SENSE_KEY(status), 2u) << std::hex << status;
    EXPECT_EQ(RV_ASC(status), 0x3Au) << std::hex << status;
    EXPECT_EQ(RV_OPCODE(status), 0x00u) << "TEST UNIT READY";
}

}  // namespace
}  // namespace rv::test
