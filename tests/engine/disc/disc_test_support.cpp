#include "disc_test_support.h"

#include <cstring>
#include <fstream>

#include "../device/scratch_name.h"
#include "../device/vdrive_unit.h"

namespace rv::test {

Answer ScriptedDisc::Run(const uint8_t* cdb, size_t cdb_length, Dir dir, uint8_t* buf,
                         uint32_t length, uint32_t timeout_s) {
    auto h = handlers.find(cdb[0]);
    auto q = queued.find(cdb[0]);
    const bool pending = q != queued.end() && !q->second.empty();
    if (h == handlers.end() || pending) {
        return ScriptedUnit::Run(cdb, cdb_length, dir, buf, length, timeout_s);
    }
    std::vector<uint8_t> reply;
    // A command that sends data shows it to its handler in `reply`.
    if (dir == Dir::Out && buf) reply.assign(buf, buf + length);
    const std::optional<Answer> answer = h->second(cdb, reply);
    if (!answer) return ScriptedUnit::Run(cdb, cdb_length, dir, buf, length, timeout_s);
    log.push_back({std::vector<uint8_t>(cdb, cdb + cdb_length), dir, length, timeout_s});
    if (answer->kind == Answer::Kind::Good && buf && dir == Dir::In) {
        std::memcpy(buf, reply.data(), std::min<size_t>(length, reply.size()));
    }
    return *answer;
}

TempFolder::TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = ScratchName(std::string("rvdisc_") + info->test_suite_name() + "_");
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> MakeImage(uint32_t sectors, uint32_t volume) {
    std::vector<uint8_t> image(static_cast<size_t>(sectors) * 2048);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 251 + 1);
    if (volume != 0 && sectors > 16) {
        uint8_t* pvd = &image[16 * 2048];
        std::memset(pvd, 0, 2048);
        std::memcpy(pvd,
                    "\x01"
                    "CD001\x01",
                    7);
        for (int i = 0; i < 4; ++i) {
            pvd[80 + i] = static_cast<uint8_t>(volume >> (8 * i));
            pvd[87 - i] = static_cast<uint8_t>(volume >> (8 * i));
        }
    }
    return image;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

vdrive::DriveSettings VdriveUnit::Settings() {
    vdrive::DriveSettings s;
    s.power_on_attention = false;
    return s;
}

VdriveUnit::VdriveUnit(const std::string& disc, vdrive::DriveSettings settings)
    : drive(disc, std::move(settings)) {
    for (int i = 0; i < 3; ++i) Direct({0x00, 0, 0, 0, 0, 0}, vdrive::Direction::None);
    drive.clear_log();
}

vdrive::CommandResult VdriveUnit::Direct(std::vector<uint8_t> cdb, vdrive::Direction dir,
                                         std::vector<uint8_t>* data) {
    return drive.execute(cdb.data(), cdb.size(), dir, data ? data->data() : nullptr,
                         data ? static_cast<uint32_t>(data->size()) : 0);
}

void VdriveUnit::WriteSectors(uint32_t lba, const std::vector<uint8_t>& data) {
    const auto blocks = static_cast<uint32_t>(data.size() / 2048);
    for (uint32_t done = 0; done < blocks;) {
        const uint32_t n = std::min<uint32_t>(blocks - done, 32);
        const uint32_t at = lba + done;
        std::vector<uint8_t> part(data.begin() + static_cast<std::ptrdiff_t>(done) * 2048,
                                  data.begin() + static_cast<std::ptrdiff_t>(done + n) * 2048);
        auto r = Direct({0x2A, 0, uint8_t(at >> 24), uint8_t(at >> 16), uint8_t(at >> 8),
                         uint8_t(at), 0, uint8_t(n >> 8), uint8_t(n), 0},
                        vdrive::Direction::Out, &part);
        ASSERT_TRUE(r.good()) << "write at " << at << " sense " << int(r.sense().key) << "/"
                              << std::hex << int(r.sense().asc);
        done += n;
    }
    Direct({0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, vdrive::Direction::None);
    drive.flush();
    drive.clear_log();
}

Answer VdriveUnit::Run(const uint8_t* cdb, size_t cdb_length, Dir dir, uint8_t* buf,
                       uint32_t length, uint32_t timeout_s) {
    return RecorderUnit(drive).Run(cdb, cdb_length, dir, buf, length, timeout_s);
}

std::vector<uint8_t> VdriveUnit::Opcodes() const {
    std::vector<uint8_t> ops;
    for (const auto& e : drive.log()) ops.push_back(e.cdb.empty() ? 0 : e.cdb[0]);
    return ops;
}

int DiscTest::Open(std::vector<Unit*> units) {
    std::vector<std::pair<char, Unit*>> letters;
    char letter = 'E';
    for (Unit* u : units) letters.push_back({letter++, u});
    StartHelper(letters);
    int handle = 0;
    const int s = RvGetDriveHandle("E:", &handle);
    EXPECT_EQ(s, 0);
    return handle;
}

int DiscTest::Kind(int handle, bool refresh, int* free_blocks, int* blank, int* writable) {
    int kind = refresh ? -2 : 0;
    const int s = RvGetDiscBasicInfo(handle, &kind, blank, writable, free_blocks, nullptr);
    return s == 0 ? kind : 0x7F000000 | s;
}

}  // namespace rv::test
