// CD-TEXT as a drive returns it (READ TOC/PMA/ATIP format 5): the packs taken into the
// texts of the disc and of its tracks, and copied to callers' buffers of several sizes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disc/cd_text.h"
#include "disc/disc_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The cache holds what the drive sent, cut at whole packs to leave room for 18 zero
    // bytes, as reading it does.
    const size_t kept = std::min<size_t>(size, rv::kCdTextBytes - 18);
    std::vector<uint8_t> cache(data, data + kept);
    cache.resize(kept + 18, 0);
    const int tracks[] = {0, 1, 2, 7, 99};
    for (int track : tracks) {
        const std::string list = rv::CdTextList(cache.data(), uint32_t(kept), track);
        // A list of zero-terminated texts, ended by an empty one.
        if (list.empty() || list.back() != '\0') std::abort();
        for (size_t capacity : {size_t(1), size_t(2), size_t(37), size_t(4096)}) {
            std::vector<char> out(capacity, '\x55');
            rv::CopyCdTextList(list, out.data(), capacity);
            if (out[capacity - 1] != '\0' && out[capacity - 1] != '\x55') std::abort();
        }
        for (uint8_t type = 0x80; type <= 0x8F; ++type) {
            std::string text;
            rv::ExtractCdText(cache.data(), uint32_t(kept), track % 8, type, track, &text);
        }
    }
    return 0;
}
