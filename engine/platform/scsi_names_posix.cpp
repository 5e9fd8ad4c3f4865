// Without the Windows registry nothing names a SCSI address by drive letter: devices of
// the drivers and ASPI keep their "h%dt%d" names.
#include "platform/scsi_names.h"

namespace rv::os {

namespace {

class NoDriveNames : public DriveNames {
  public:
    std::string FromUtf16(const uint8_t* text, size_t max_units) override {
        std::string out;
        for (size_t i = 0; i < max_units; ++i) {
            const unsigned unit = text[2 * i] | unsigned(text[2 * i + 1]) << 8;
            if (unit == 0) break;
            out += unit < 0x80 ? static_cast<char>(unit) : '_';
        }
        return out;
    }
    std::string ByDriverKey(const std::string&, const std::string&,
                            const std::function<bool(const std::string&)>&) override {
        return {};
    }
    std::string ByDeviceInterface(const std::string&, const std::string&) override { return {}; }
    std::string ByScsiAddress(int, int) override { return {}; }
};

}  // namespace

std::unique_ptr<DriveNames> SystemDriveNames() {
    return std::make_unique<NoDriveNames>();
}

}  // namespace rv::os
