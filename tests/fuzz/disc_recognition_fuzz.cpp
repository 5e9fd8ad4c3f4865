// Disc recognition over drive answers that are not to be trusted: a vdrive recorder
// holding one of a set of discs answers every command, and the input then changes its
// answers. Input: byte 0 chooses the disc; then, command by command, a control byte:
//   0x00-0xEF  the reply's bytes from offset (next byte, scaled to the reply) on are
//              XORed with the (control & 0x0F) bytes that follow
//   0xF0-0xF7  CHECK CONDITION with the sense of the next three bytes instead
//   0xF8       the command times out
//   0xF9       the reply is zero from offset (next byte, scaled) on
//   0xFA-0xFF  the answer as the drive gave it
// Once the input is used up the drive answers unchanged. The engine scans, recognises
// the disc, reads every session's and track's facts and CD-TEXT, and imports the last
// track's file system through its sector reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../engine/device/fake_routes.h"
#include "api/tree_table.h"
#include "device/driver_route.h"
#include "device/transport.h"
#include "fs/image_writer.h"
#include "fuzz_support.h"
#include "vdrive/cd_builder.h"
#include "vdrive/drive.h"
#include "vdrive/media.h"

namespace {

using rv::test::Answer;
using rv::test::Dir;

// The input, read from the front.
class Cursor {
  public:
    Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class MutatedRecorder : public rv::test::Unit {
  public:
    MutatedRecorder(const std::string& disc, Cursor& input)
        : drive_(disc, Settings()), input_(input) {}

    Answer Run(const uint8_t* cdb, size_t cdb_length, Dir dir, uint8_t* buf, uint32_t length,
               uint32_t timeout_s) override {
        const vdrive::Direction d = dir == Dir::In    ? vdrive::Direction::In
                                    : dir == Dir::Out ? vdrive::Direction::Out
                                                      : vdrive::Direction::None;
        const vdrive::CommandResult r = drive_.execute(
            cdb, cdb_length, d, buf, d == vdrive::Direction::None ? 0 : length, timeout_s);
        Answer a = r.timed_out ? Answer::TimedOut()
                   : r.good()  ? Answer::Good()
                               : Answer::Check(r.sense().key, r.sense().asc, r.sense().ascq);
        if (input_.empty()) return a;
        const uint8_t control = input_.next();
        const bool reply = dir == Dir::In && buf && length > 0;
        auto offset = [&] {
            const uint32_t o = input_.next();
            return length <= 256 ? o % length : uint32_t(uint64_t(o) * length / 256);
        };
        if (control < 0xF0) {
            const int count = control & 0x0F;
            if (!reply) return a;
            const uint32_t from = offset();
            for (int i = 0; i < count; ++i) {
                const uint8_t x = input_.next();
                if (from + uint32_t(i) < length) buf[from + uint32_t(i)] ^= x;
            }
            return a;
        }
        if (control < 0xF8) {
            const uint8_t key = input_.next(), asc = input_.next(), ascq = input_.next();
            return Answer::Check(key & 0x0F, asc, ascq);
        }
        if (control == 0xF8) return Answer::TimedOut();
        if (control == 0xF9 && reply) {
            const uint32_t from = offset();
            std::memset(buf + from, 0, length - from);
        }
        return a;
    }

  private:
    static vdrive::DriveSettings Settings() {
        vdrive::DriveSettings s;
        s.power_on_attention = false;
        s.log_capacity = 0;
        return s;
    }
    vdrive::Drive drive_;
    Cursor& input_;
};

// A small image of the engine's own writer: a folder and two files (ISO 9660 and Joliet
// for a CD, with UDF for a DVD).
std::string SmallImage(const std::string& name, uint32_t flags) {
    if (RvInit(RV_TRANSPORT_PASS_THROUGH, nullptr) != 0) std::abort();
    const std::string source = rv::fuzz::WriteScratchFile(
        "content.txt", reinterpret_cast<const uint8_t*>("some contents\n"), 14);
    int tree = 0;
    RvFSInit(&tree);
    RvFSNewFileEx(tree, "\\readme.txt", source.c_str(), 1000, 1000, 0, 14, 0, 0, nullptr, 0);
    RvFSNewFileEx(tree, "\\Folder\\Inner File.txt", source.c_str(), 1000, 1000, 0, 14, 0, 0,
                  nullptr, 0);
    if (RvFSCompute(tree, 0, flags) != 0) std::abort();
    rv::MemorySink sink;
    if (rv::Failed(rv::WriteWholeImage(*rv::LookupTree(tree), sink, rv::WriterEnv{}))) std::abort();
    RvFSEnd(tree);
    RvTerminate();
    return rv::fuzz::WriteScratchFile(name, sink.bytes.data(), sink.bytes.size());
}

// The discs the input chooses from, made once per process.
const std::vector<std::string>& Discs() {
    static const std::vector<std::string> discs = [] {
        using vdrive::MediaKind;
        std::vector<std::string> d;
        auto blank = [&](const char* name, MediaKind kind, bool formatted = false) {
            const std::string path = (rv::fuzz::ScratchFolder() / name).string();
            vdrive::CreateOptions options;
            options.formatted = formatted;
            vdrive::create_disc(path, kind, options);
            d.push_back(path);
        };
        blank("cd-r.vd", MediaKind::CdR);
        blank("dvd-r.vd", MediaKind::DvdR);
        blank("dvd-rw.vd", MediaKind::DvdRw);
        blank("dvd+rw.vd", MediaKind::DvdPlusRw, true);
        blank("dvd+r-dl.vd", MediaKind::DvdPlusRDl);
        blank("dvd-r-dl.vd", MediaKind::DvdRDl);
        blank("dvd-ram.vd", MediaKind::DvdRam);
        const std::string cd_image = SmallImage("cd.iso", RV_FSC_CD);
        const std::string dvd_image = SmallImage("dvd.iso", RV_FSC_DVD);
        auto recorded = [&](const char* name, MediaKind kind, const std::string& image,
                            vdrive::ImportMode mode) {
            const std::string path = (rv::fuzz::ScratchFolder() / name).string();
            if (mode == vdrive::ImportMode::Session) vdrive::create_disc(path, kind);
            vdrive::ImportOptions options;
            options.mode = mode;
            vdrive::import_image(path, image, kind, options);
            d.push_back(path);
        };
        recorded("cd-r-session.vd", MediaKind::CdR, cd_image, vdrive::ImportMode::Session);
        recorded("dvd+r-session.vd", MediaKind::DvdPlusR, dvd_image, vdrive::ImportMode::Session);
        recorded("dvd-r-session.vd", MediaKind::DvdR, dvd_image, vdrive::ImportMode::Session);
        recorded("cd-rom.vd", MediaKind::CdRom, cd_image, vdrive::ImportMode::Pressed);
        recorded("dvd-rom.vd", MediaKind::DvdRom, dvd_image, vdrive::ImportMode::Pressed);
        // A pressed audio CD with CD-TEXT and a data session (CD-Extra).
        const std::string audio = (rv::fuzz::ScratchFolder() / "audio.vd").string();
        vdrive::build_cd(audio, vdrive::parse_cd_description(
                                    "catalog 0123456789012\n"
                                    "text 0 language=9 charset=0\n"
                                    "disc title.0=\"Album\" performer.0=\"Band\"\n"
                                    "track audio tone=440 seconds=4 isrc=USABC9900001 "
                                    "title.0=\"One\"\n"
                                    "track audio silence blocks=300 pregap=75 title.0=\"Two\"\n"
                                    "session\n"
                                    "track mode2 image=" +
                                        cd_image + "\n",
                                    rv::fuzz::ScratchFolder().string()));
        d.push_back(audio);
        return d;
    }();
    return discs;
}

void Recognise(int handle) {
    int kind = 0, blank = 0, writable = 0, free_blocks = 0;
    char name[64] = {};
    if (RvGetDiscBasicInfo(handle, &kind, &blank, &writable, &free_blocks, name) != 0) return;
    int sessions = 0, tracks = 0, next = 0, capacity = 0, css = 0, lead_in = 0, reserved = 0;
    int test_write = 0;
    int read[RV_SPEED_LIST_ENTRIES] = {}, write[RV_SPEED_LIST_ENTRIES] = {};
    unsigned char reserved8[8] = {};
    char catalogue[14] = {};
    std::vector<char> cd_text(RV_CD_TEXT_LIST_BYTES, 0);
    RvGetDiscAdvancedInfo(handle, &sessions, &tracks, &next, &capacity, read, write, reserved8,
                          &css, catalogue, cd_text.data(), &lead_in, &reserved, &test_write);
    for (int s = 0; s < sessions && s < 200; ++s) {
        int first = 0, count = 0, flags = 0;
        RvGetDiscSessionInfo(handle, s, &first, &count, &flags);
    }
    for (int t = 0; t < tracks && t < 200; ++t) {
        int start = 0, size = 0, gap = 0, flags = 0;
        char isrc[13] = {};
        RvGetDiscTrackInfo(handle, t, &start, &size, &gap, isrc, cd_text.data(), &flags);
    }
    if (tracks > 0) {
        int tree = 0;
        if (RvFSInit(&tree) == 0) {
            RvFSLoadExisting(tree, handle, tracks - 1, 0);
            RvFSEnd(tree);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string>& discs = Discs();
    Cursor input(data, size);
    const std::string& disc = discs[input.next() % discs.size()];
    MutatedRecorder recorder(disc, input);

    auto device = std::make_unique<rv::test::FakeDriverDevice>(rv::DriverKind::Helper);
    rv::test::FakeDevice entry;
    entry.unit = &recorder;
    entry.letter = 'E';
    device->devices.push_back(entry);
    auto system = std::make_unique<rv::test::FakeSystem>();
    system->os_code = 2100;
    system->route = std::make_unique<rv::DriverRoute>(rv::DriverKind::Helper, std::move(device),
                                                      std::make_unique<rv::test::FakeNames>());
    rv::SetRouteSystem(std::move(system));
    if (RvInit(RV_TRANSPORT_HELPER, nullptr) == 0) {
        int count = 0;
        RvScanDrives(&count, nullptr);
        int handle = 0;
        if (RvGetDriveHandle("E:", &handle) == 0) Recognise(handle);
        RvTerminate();
    }
    rv::SetRouteSystem(nullptr);
    return 0;
}
