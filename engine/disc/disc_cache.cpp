#include "disc/disc_cache.h"

#include <cstring>

namespace rv {

namespace {

constexpr const char* kMediaNames[14] = {
    "CD-ROM", "CD-R",   "CD-RW", "DDCD-ROM", "DDCD-R",  "DDCD-RW",  "DVD-ROM",
    "DVD-R",  "DVD-RW", "DVD+R", "DVD+RW",   "DVD-RAM", "DVD+R DL", "DVD-R DL",
};

}  // namespace

int SpeedRowOf(int32_t kind) {
    if (kind <= 0) return -1;
    for (int bit = 0; bit < kSpeedRows; ++bit) {
        if (kind == (1 << bit)) return bit;
    }
    return -1;
}

const char* MediaName(int32_t kind) {
    const int row = SpeedRowOf(kind);
    return row < 0 ? nullptr : kMediaNames[row];
}

void ClearDiscCache(DriveRecord& d) {
    DiscInfo& c = d.disc;
    const int32_t layer0 = c.layer0_size, jump = c.layer_jump, lead_in = c.lead_in_length;
    std::memset(&c, 0xFF, sizeof c);
    c.layer0_size = layer0;
    c.layer_jump = jump;
    c.lead_in_length = lead_in;
    d.disc_cache_state = kDiscCacheEmpty;
}

DiscInfo& CurrentDisc(DriveRecord& d) {
    const int32_t s = d.disc_cache_state;
    if (s != kDiscCacheFilled && s != kDiscCacheFilling && s != kDiscCacheEmpty) {
        ClearDiscCache(d);
    }
    return d.disc;
}

bool DiscKnown(const DriveRecord& d) {
    const int32_t s = d.disc_cache_state;
    return (s == kDiscCacheFilled || s == kDiscCacheFilling) && d.disc.media_kind != -1;
}

const DiscInfo* KnownDisc(const DriveRecord& d) {
    return d.disc_cache_state == kDiscCacheFilled && d.disc.media_kind != -1 ? &d.disc : nullptr;
}

}  // namespace rv
