// A unit backed by a vdrive recorder, for the fakes of the transport tests, and the
// fixture of the device tests on such recorders.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device_test_support.h"
#include "fake_units.h"
#include "scratch_name.h"
#include "vdrive/drive.h"
#include "vdrive/media.h"

namespace rv::test {

class RecorderUnit : public Unit {
  public:
    explicit RecorderUnit(vdrive::Drive& drive) : drive_(drive) {}
    Answer Run(const uint8_t* cdb, size_t cdb_length, Dir dir, uint8_t* buf, uint32_t length,
               uint32_t timeout_s) override {
        const vdrive::Direction d = dir == Dir::In    ? vdrive::Direction::In
                                    : dir == Dir::Out ? vdrive::Direction::Out
                                                      : vdrive::Direction::None;
        const vdrive::CommandResult r = drive_.execute(
            cdb, cdb_length, d, buf, d == vdrive::Direction::None ? 0 : length, timeout_s);
        if (r.timed_out) return Answer::TimedOut();
        if (r.good()) return Answer::Good();
        const vdrive::Sense s = r.sense();
        return Answer::Check(s.key, s.asc, s.ascq);
    }

  private:
    vdrive::Drive& drive_;
};

// The engine over vdrive recorders behind the fake drivers, with a folder for their
// disc files.
class DeviceOnVdrive : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        dir_ = std::filesystem::temp_directory_path() / ScratchName("rv_device_");
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        DeviceTest::TearDown();
        // The recorder holds its disc file open, and Windows removes no open file.
        unit_.reset();
        drive_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Disc(const char* name, vdrive::MediaKind kind) {
        const std::string path = (dir_ / name).string();
        vdrive::create_disc(path, kind);
        return path;
    }
    // Opens "E:" of a helper driver over one recorder made with `settings`.
    int OpenModel(vdrive::DriveSettings settings, vdrive::MediaKind kind = vdrive::MediaKind::CdR) {
        drive_ = std::make_unique<vdrive::Drive>(Disc("model.disc", kind), settings);
        unit_ = std::make_unique<RecorderUnit>(*drive_);
        StartHelper({{'E', unit_.get()}});
        int handle = 0;
        EXPECT_EQ(RvGetDriveHandle("E:", &handle), 0);
        drive_->clear_log();
        return handle;
    }
    std::vector<std::vector<uint8_t>> Commands() const {
        std::vector<std::vector<uint8_t>> out;
        for (const vdrive::LogEntry& e : drive_->log()) out.push_back(e.cdb);
        return out;
    }

    std::filesystem::path dir_;
    std::unique_ptr<vdrive::Drive> drive_;
    std::unique_ptr<RecorderUnit> unit_;
};

}  // namespace rv::test
