// Drive models chosen by name, and the disc list entries that name them.
#include "vdrive/drive.h"

namespace vdrive {

std::optional<DriveSettings> model_settings(std::string_view name) {
    DriveSettings s;
    if (name == "recorder") return s;
    if (name == "dvd-rom") {
        s.kind = DriveKind::DvdRomReader;
        s.product = "VDRIVE DVD-ROM";
        s.vendor_page_30 = false;  // the vendor page is a recorder's buffer underrun protection
        s.cd_write_speeds.clear();
        s.dvd_write_speeds.clear();
        return s;
    }
    return std::nullopt;
}

DiscEntry parse_disc_entry(const std::string& entry) {
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos) {
        if (auto s = model_settings(std::string_view(entry).substr(0, eq)))
            return {entry.substr(eq + 1), std::move(*s)};
    }
    return {entry, DriveSettings{}};
}

}  // namespace vdrive
