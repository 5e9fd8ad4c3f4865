// CD-TEXT (MMC-5 Annex J, the READ TOC/PMA/ATIP format 5 reply): the texts of one track
// in each language block, taken from the packs of the disc information cache.
#pragma once

#include <cstdint>
#include <string>

#include "disc/disc_drive.h"

namespace rv {

// Pack types taken into the lists, and the language and size information types.
inline constexpr uint8_t kCdTextLanguage = 0x7F;
inline constexpr uint8_t kCdTextSizeInfo = 0x8F;
inline constexpr char kCdTextFieldEnd = 0x1E;

// Appends to `out` what pack type `type` of block `block` says for `track` (0 = the disc):
// for 0x7F the block's language code as three digits, for 0x80 to 0x84, 0x87 and 0x8E
// the text, each followed by 0x1E. `cache` is the format 5 reply (2-byte data length,
// 2 reserved bytes, 18-byte packs) of `size` bytes. False when the block has no size
// information or does not reach `track` (language only).
bool ExtractCdText(const uint8_t* cache, uint32_t size, int block, uint8_t type, int track,
                   std::string* out);

// The block texts for `track`: per block with size information its language and six
// fields, each block text zero-terminated, the whole ended by an empty text.
std::string CdTextList(const uint8_t* cache, uint32_t size, int track);

// Reads the disc's CD-TEXT into the cache once (only a disc whose first track is audio
// has any); a drive reporting more than the cache holds is cut at whole packs.
void ReadCdTextCache(DiscDrive& d);

// Copies `list` to a caller's buffer of `capacity` bytes, cutting it so that it still ends
// with an empty text.
void CopyCdTextList(const std::string& list, char* out, size_t capacity);

}  // namespace rv
