#include "medium.h"

#include <array>

namespace vdrive {
namespace {

constexpr std::array<MediumTraits, 11> kTraits = {{
    {MediaKind::CdRom, kProfileCdRom, true, false, Recording::Pressed, 0, 0, false, false},
    {MediaKind::CdR, kProfileCdR, true, false, Recording::Sequential, kCd80Capacity, 0, true,
     false},
    {MediaKind::CdRw, kProfileCdRw, true, true, Recording::Sequential, kCd80Capacity, 0, true,
     false},
    {MediaKind::DvdRom, kProfileDvdRom, false, false, Recording::Pressed, 0, 0x0, false, false},
    {MediaKind::DvdR, kProfileDvdR, false, false, Recording::Sequential, 2298496, 0x2, true, false},
    {MediaKind::DvdRw, kProfileDvdRwSequential, false, true, Recording::Sequential, 2298496, 0x3,
     true, false},
    {MediaKind::DvdPlusR, kProfileDvdPlusR, false, false, Recording::Sequential, 2295104, 0xA,
     false, false},
    {MediaKind::DvdPlusRw, kProfileDvdPlusRw, false, true, Recording::Overwrite, 2295104, 0x9,
     false, false},
    {MediaKind::DvdRam, kProfileDvdRam, false, true, Recording::Overwrite, 2236704, 0x1, false,
     false},
    {MediaKind::DvdPlusRDl, kProfileDvdPlusRDl, false, false, Recording::Sequential,
     2 * kDvdPlusRDlLayer0, 0xE, false, true},
    {MediaKind::DvdRDl, kProfileDvdRDlSequential, false, false, Recording::Sequential,
     2 * kDvdRDlLayer0, 0x2, true, true},
}};

constexpr std::array<const char*, 11> kNames = {"cd-rom",  "cd-r",     "cd-rw",   "dvd-rom",
                                                "dvd-r",   "dvd-rw",   "dvd+r",   "dvd+rw",
                                                "dvd-ram", "dvd+r-dl", "dvd-r-dl"};

}  // namespace

const MediumTraits& traits(MediaKind kind) {
    return kTraits[std::size_t(kind)];
}

std::string_view media_name(MediaKind kind) {
    return kNames[std::size_t(kind)];
}

std::optional<MediaKind> parse_media_name(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i]) return MediaKind(i);
    return std::nullopt;
}

std::vector<MediaKind> all_media_kinds() {
    std::vector<MediaKind> v;
    for (const auto& t : kTraits) v.push_back(t.kind);
    return v;
}

}  // namespace vdrive
