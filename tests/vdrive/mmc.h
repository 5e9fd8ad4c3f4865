// Test helpers: a temporary folder, and command blocks built the way initiators build them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "vdrive/drive.h"
#include "vdrive/media.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace vdrive::test {

// Scratch folders carry the process id: ctest runs tests in parallel processes, and more
// than one build's tests may run at once.
inline long process_id() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<long>(::getpid());
#endif
}

inline uint32_t be16(const std::vector<uint8_t>& v, std::size_t i) {
    return v[i] << 8 | v[i + 1];
}
inline uint32_t be32(const std::vector<uint8_t>& v, std::size_t i) {
    return uint32_t(v[i]) << 24 | uint32_t(v[i + 1]) << 16 | uint32_t(v[i + 2]) << 8 | v[i + 3];
}

inline int32_t msf_lba(uint8_t m, uint8_t s, uint8_t f) {
    return (m * 60 + s) * 75 + f - 150;
}

class TempDir {
  public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("vdrive_") + std::to_string(process_id()) + "_" +
                           info->test_suite_name() + "_" + info->name();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// A drive under test with its disc, past the power-on unit attention.
struct Host {
    Drive& drive;

    CommandResult run(std::vector<uint8_t> cdb, Direction dir = Direction::None,
                      std::vector<uint8_t>* data = nullptr) {
        return drive.execute(cdb.data(), cdb.size(), dir, data ? data->data() : nullptr,
                             data ? uint32_t(data->size()) : 0);
    }
    // Data-in command; returns the bytes transferred.
    std::vector<uint8_t> in(std::vector<uint8_t> cdb, uint32_t len, CommandResult* res = nullptr) {
        std::vector<uint8_t> buf(len);
        CommandResult r = run(std::move(cdb), Direction::In, &buf);
        buf.resize(r.transferred);
        if (res) *res = r;
        return buf;
    }
    Sense sense_of(std::vector<uint8_t> cdb, Direction dir = Direction::None,
                   std::vector<uint8_t>* data = nullptr) {
        CommandResult r = run(std::move(cdb), dir, data);
        return r.good() ? Sense{} : r.sense();
    }
    void settle() {  // consume unit attentions
        for (int i = 0; i < 3; ++i) run({0x00, 0, 0, 0, 0, 0});
    }

    // MMC command blocks.
    static std::vector<uint8_t> write10(uint32_t lba, uint16_t blocks) {
        return {0x2A,         0, uint8_t(lba >> 24),   uint8_t(lba >> 16), uint8_t(lba >> 8),
                uint8_t(lba), 0, uint8_t(blocks >> 8), uint8_t(blocks),    0};
    }
    static std::vector<uint8_t> read10(uint32_t lba, uint16_t blocks) {
        auto c = write10(lba, blocks);
        c[0] = 0x28;
        return c;
    }
    static std::vector<uint8_t> track_info(uint32_t n, uint8_t type = 1) {
        return {0x52, type, uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n), 0, 0,
                48,   0};
    }
    static std::vector<uint8_t> close(uint8_t function, uint16_t track = 0) {
        return {0x5B, 0, function, 0, uint8_t(track >> 8), uint8_t(track), 0, 0, 0, 0};
    }
    static std::vector<uint8_t> reserve(uint32_t blocks) {
        return {0x53,
                0,
                0,
                0,
                0,
                uint8_t(blocks >> 24),
                uint8_t(blocks >> 16),
                uint8_t(blocks >> 8),
                uint8_t(blocks),
                0};
    }

    std::vector<uint8_t> disc_info() { return in({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34); }
    uint32_t nwa() {
        auto ti = in(track_info(0xFF), 48);
        return ti.size() >= 16 ? be32(ti, 12) : 0xFFFFFFFF;
    }
    uint16_t profile() { return uint16_t(be16(in({0x46, 0, 0, 0, 0, 0, 0, 0, 8, 0}, 8), 6)); }

    // MODE SELECT(10) of page 05 with the given fields changed from the current page.
    CommandResult write_parameters(uint8_t write_type, uint8_t dbt, uint8_t multisession = 3,
                                   bool test_write = false, uint8_t track_mode = 4) {
        std::vector<uint8_t> sense_data = in({0x5A, 0x08, 0x05, 0, 0, 0, 0, 0, 255, 0}, 255);
        std::vector<uint8_t> p(sense_data.begin(), sense_data.end());
        p[0] = p[1] = 0;
        p[8] &= 0x3F;
        p[10] = uint8_t((p[10] & 0xA0) | (test_write ? 0x10 : 0) | write_type);
        p[11] = uint8_t(multisession << 6 | track_mode);
        p[12] = dbt;
        uint16_t n = uint16_t(p.size());
        return run({0x55, 0x10, 0, 0, 0, 0, 0, uint8_t(n >> 8), uint8_t(n), 0}, Direction::Out, &p);
    }
    CommandResult write(uint32_t lba, uint16_t blocks, uint32_t block_size = 2048,
                        uint8_t fill = 0) {
        std::vector<uint8_t> data(std::size_t(blocks) * block_size, fill);
        return run(write10(lba, blocks), Direction::Out, &data);
    }
};

// A drive holding a fresh disc of `kind` in a scratch folder, past the power-on unit
// attention.
struct FreshDrive {
    explicit FreshDrive(MediaKind kind, const CreateOptions& options = {})
        : path(dir.file("disc.vd")),
          drive((create_disc(path, kind, options), path), DriveSettings{}),
          host{drive} {
        host.settle();
    }
    TempDir dir;
    const std::string path;
    Drive drive;
    Host host;
};

}  // namespace vdrive::test
