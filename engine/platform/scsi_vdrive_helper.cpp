// The helper driver's side of its protocol, answered in-process by vdrive recorders.
// The layout here is the driver's view of the request block and device list (see
// engine/device/README.md); it is written apart from the engine's side on purpose.
#include "platform/scsi_vdrive_helper.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "vdrive/drive.h"

namespace rv::os {

namespace {

constexpr uint32_t kList = 0x222010;
constexpr uint32_t kExecute = 0x22203F;
constexpr uint32_t kExclusiveOn = 0x222008;
constexpr uint32_t kExclusiveOff = 0x22200C;
// The 4-byte count plus room for 64 entries: 4 + 64 * 40 = 2564. List demands and clears the whole
// size however few recorders there are.
constexpr size_t kListSize = 2564;
constexpr size_t kEntrySize = 40;
// The block ends with its 32 sense bytes, 37 to 68, the last offsets that Execute and RunCommand
// write.
constexpr size_t kBlockSize = 69;
constexpr size_t kMaxRecorders = 23;  // letters D to Z

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class VirtualHelper : public DriverDevice {
  public:
    // A recorder's place in the vector is its identity: List derives the target number and letter
    // from it, and Execute looks the unit up by the same number. Items past the 23rd are dropped,
    // since 'D' + 22 is already 'Z'.
    explicit VirtualHelper(const std::vector<std::string>& discs) {
        for (const std::string& item : discs) {
            if (recorders_.size() == kMaxRecorders) break;
            const vdrive::DiscEntry entry = vdrive::parse_disc_entry(item);
            std::unique_ptr<vdrive::Drive> drive;
            try {
                drive = std::make_unique<vdrive::Drive>(entry.path, entry.settings);
            } catch (const std::exception&) {
                // The item keeps its slot, so the numbers and letters of the items after it do not
                // shift.
                drive = std::make_unique<vdrive::Drive>(entry.settings);
            }
            recorders_.push_back({std::move(drive), BaseName(entry.path)});
        }
    }

    ControlResult control(uint32_t code, void* in, size_t in_len, void* out, size_t out_len,
                          void* data, uint32_t /*wait_ms*/) override {
        switch (code) {
            case kList:
                return List(out, out_len);
            case kExecute:
                return Execute(in, in_len, out, out_len, data);
            case kExclusiveOn:
            case kExclusiveOff:
                // In-process recorders have no system media handling to take away.
                return in_len >= kEntrySize ? ControlResult::Completed : ControlResult::Failed;
            default:
                return ControlResult::Failed;
        }
    }

    bool in_process() const override { return true; }

  private:
    struct Recorder {
        std::unique_ptr<vdrive::Drive> drive;
        std::string label;
    };

    // Count, then per recorder: 'U', 0, letter, host 0, target = index, LUN 0, two zero
    // bytes, a zero-terminated label (the disc file's name) in bytes 8 to 39.
    ControlResult List(void* out, size_t out_len) {
        if (!out || out_len < kListSize) return ControlResult::Failed;
        auto* list = static_cast<uint8_t*>(out);
        // Clearing first supplies the bytes not set below. A label is copied to at most 31 of its
        // 32 bytes, so its last byte stays zero and ends the text.
        std::memset(list, 0, kListSize);
        PutLe32(list, static_cast<uint32_t>(recorders_.size()));
        for (size_t i = 0; i < recorders_.size(); ++i) {
            uint8_t* e = list + 4 + i * kEntrySize;
            e[0] = 'U';
            e[2] = static_cast<uint8_t>('D' + i);
            e[3] = 0;
            e[4] = static_cast<uint8_t>(i);
            e[5] = 0;
            const std::string& label = recorders_[i].label;
            std::memcpy(e + 8, label.data(), label.size() < 31 ? label.size() : 31);
        }
        return ControlResult::Completed;
    }

    // Completed means only that the block was handled. How the command went is told in the block
    // itself, by the completion code at byte 33 and the sense at 37, so even an unknown unit
    // returns Completed.
    ControlResult Execute(void* in, size_t in_len, void* out, size_t out_len, void* data) {
        if (!in || in_len < kBlockSize) return ControlResult::Failed;
        auto* b = static_cast<uint8_t*>(in);
        if (b[0] != 0 || b[1] >= recorders_.size() || b[2] != 0) {
            // Completion code 1 without sense: no such unit.
            PutLe32(b + 33, 1);
            std::memset(b + 37, 0, 32);
        } else {
            RunCommand(*recorders_[b[1]].drive, b, data);
        }
        if (out && out_len >= 4) PutLe32(static_cast<uint8_t*>(out), 0);
        return ControlResult::Completed;
    }

    static void RunCommand(vdrive::Drive& drive, uint8_t* b, void* data) {
        const uint32_t timeout_ms = Le32(b + 3);
        // The command field is bytes 8 to 23; a greater length would run into the direction byte
        // at 24.
        const uint8_t cdb_length = b[7] > 16 ? 16 : b[7];
        const uint32_t length = Le32(b + 25);
        vdrive::Direction dir = vdrive::Direction::None;
        // A zero length means no transfer whatever byte 24 says. Otherwise 1 is in, 2 is none
        // (next line) and other values count as out.
        if (length != 0) dir = b[24] == 1 ? vdrive::Direction::In : vdrive::Direction::Out;
        if (b[24] == 2) dir = vdrive::Direction::None;
        // The block's milliseconds are rounded up to whole seconds: 1500 gives 2, and 1 gives 1
        // rather than 0.
        const vdrive::CommandResult r =
            drive.execute(b + 8, cdb_length, dir, static_cast<uint8_t*>(data),
                          dir == vdrive::Direction::None ? 0 : length, (timeout_ms + 999) / 1000);
        // A reused block may still hold the sense of an earlier command, so it is cleared on
        // success and timeout too.
        std::memset(b + 37, 0, 32);
        if (r.timed_out) {
            PutLe32(b + 33, 14);
        } else if (r.status == vdrive::kStatusGood) {
            PutLe32(b + 33, 0);
        } else {
            PutLe32(b + 33, 1);
            std::memcpy(b + 37, r.sense_data.data(), r.sense_data.size());
        }
    }

    std::vector<Recorder> recorders_;
};

}  // namespace

std::vector<std::string> SplitDiscList(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    // With ';' the text "a;;b" yields "a" at 0, an empty item at 2 that is skipped, and "b" at 3;
    // start then becomes 5, past the size of 4, and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::unique_ptr<DriverDevice> OpenVirtualHelper(const std::vector<std::string>& discs) {
    if (discs.empty()) return nullptr;
    return std::make_unique<VirtualHelper>(discs);
}

}  // namespace rv::os
