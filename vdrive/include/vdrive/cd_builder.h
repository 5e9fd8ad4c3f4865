// Pressed audio, mixed-mode and multi-session CDs made from WAVE files, generated samples and
// data images: tracks, pre-gaps, index points, ISRC, the catalogue number and CD-TEXT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vdrive/media.h"

namespace vdrive {

// The strings of one CD-TEXT language block for the disc (album) or one track.
struct CdTextStrings {
    std::string title, performer, songwriter, composer, arranger, message;
};

// One CD-TEXT block (up to 8 on a disc). Strings are in the block's character code: ISO
// 8859-1 (00h), ASCII (01h) or, double-byte, MS-JIS (80h) given as its bytes.
struct CdTextBlock {
    uint8_t language = 0x09;  // EBU Tech 3264 language code: 09h English, 08h German, 69h Japanese
    uint8_t charset = 0x00;
    CdTextStrings disc;
    std::vector<CdTextStrings> tracks;  // track 1 first; missing tracks have empty strings
};

struct CdTrackSpec {
    enum class Type : uint8_t { Audio, Mode1, Mode2 };
    Type type = Type::Audio;
    uint32_t session = 1;
    // Index 0 blocks before the track. Default: 150 for track 1, the first track of a
    // session and a change between audio and data; 0 otherwise. Track 1 needs 150.
    std::optional<uint32_t> pregap;
    std::vector<uint32_t> indices;  // index 2, 3, ...: blocks after index 1
    std::string isrc;               // 12 characters (CC OOO YY NNNNN), or empty
    bool pre_emphasis = false;
    bool copy_permitted = false;

    // Audio: a WAVE file (PCM, 44.1 kHz, 16-bit stereo), or `blocks` generated samples (a
    // tone of `tone_hz`, silence when 0). Data: an image of 2048-byte sectors.
    std::string wave;
    std::string image;
    uint32_t blocks = 0;
    double tone_hz = 0;
};

struct CdSpec {
    std::string catalog;  // media catalogue number: 13 digits, or empty
    std::vector<CdTextBlock> text;
    std::vector<CdTrackSpec> tracks;
};

// Writes a pressed CD-ROM disc file (replacing `path`). Throws Error.
void build_cd(const std::string& path, const CdSpec& spec);

// Reads a track description (see README): one directive per line. Relative file names are
// taken from `base_dir`. Throws Error naming the line.
CdSpec parse_cd_description(const std::string& text, const std::string& base_dir);

// The CD-TEXT packs (18 bytes each, with CRC) of `blocks` for tracks first..last, in the
// order of the lead-in (MMC-3 annex J, CD-TEXT in the lead-in area).
std::vector<uint8_t> cd_text_packs(const std::vector<CdTextBlock>& blocks, uint8_t first_track,
                                   uint8_t last_track, const std::string& catalog = {},
                                   const std::vector<std::string>& isrcs = {});

}  // namespace vdrive
