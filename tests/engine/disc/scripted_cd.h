// A pressed CD described by its tracks, answered command by command from MMC-5: disc and
// track information, the tables of contents (formats 0, 1, full, CD-TEXT), sub-channel Q
// in READ CD and READ SUB-CHANNEL, and audio play with a moving head. For the discs vdrive
// does not hold yet (audio, mixed, CD-TEXT).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc_test_support.h"

namespace rv::test {

struct CdTrack {
    int session = 1;
    int32_t start = 0;   // LBA of index 1
    int32_t pregap = 0;  // index 0 sectors before `start`
    bool audio = false;
    bool emphasis = false;
    bool xa = false;   // mode 2 data
    std::string isrc;  // 12 characters, or empty
};

class ScriptedCd : public ScriptedDisc {
  public:
    ScriptedCd();

    std::vector<CdTrack> tracks;
    std::vector<int32_t> session_ends;  // lead-out LBA of every session
    bool bcd = false;                   // full table of contents in BCD
    std::string catalogue;              // 13 digits, or empty
    std::vector<uint8_t> cd_text;       // packs of 18 bytes (without the header)
    bool read_cd_q = true;              // false: READ CD with sub-channel is refused
    // Q frames whose ADR is 2 or 3 instead of 1 (a catalogue or ISRC frame).
    std::vector<int32_t> other_adr;
    int32_t head_step = 1;
    // READ TRACK INFORMATION reports tracks this many sectors shorter than they are.
    int32_t rti_shorter = 0;
    // READ CD fails (3/11/00) on the sectors from `unreadable_from` to before
    // `unreadable_to`.
    int32_t unreadable_from = 0x7FFFFFFF,
            unreadable_to = 0x7FFFFFFF;  // sectors the head moves per position query while playing

    // Track and index the Q sub-channel of sector `lba` carries (track 0: lead-in).
    void Position(int32_t lba, int* track, int* index) const;

    int plays = 0;
    int stops = 0;

  private:
    std::vector<uint8_t> FullToc() const;
    int32_t play_start_ = 0, play_length_ = 0, play_polls_ = 0;
    bool playing_ = false;
};

// A pack of CD-TEXT: type, track, sequence, block and character position, 12 text bytes;
// the CRC is left zero (the engine does not check it).
std::vector<uint8_t> CdTextPack(uint8_t type, uint8_t track, uint8_t sequence, uint8_t block,
                                uint8_t position, const std::string& text, bool dbcs = false);
// The packs of one block: every string of `texts` (index 0 the disc's own) for `type`,
// laid end to end across packs as a disc writer does.
std::vector<uint8_t> CdTextPacks(uint8_t type, uint8_t block, const std::vector<std::string>& texts,
                                 uint8_t* sequence, bool dbcs = false);
// The three size information packs of a block: first and last track, language `code`.
std::vector<uint8_t> CdTextSizePacks(uint8_t block, uint8_t first, uint8_t last,
                                     const std::vector<uint8_t>& languages, uint8_t* sequence);

}  // namespace rv::test
