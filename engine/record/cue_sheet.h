// The cue sheet of session-at-once recording (MMC SEND CUE SHEET): 8-byte entries
// describing the lead-in, every track's pre-gap and index points, and the lead-out.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace rv {

using CueEntryBytes = std::array<uint8_t, 8>;

// Data forms of byte 3.
inline constexpr uint8_t kCueFormAudio = 0x00;
inline constexpr uint8_t kCueFormMode1 = 0x10;  // data mode 0x4000
inline constexpr uint8_t kCueFormMode2 = 0x20;  // data mode 0x8000
inline constexpr uint8_t kCueFormLeadIn = 0x01;
inline constexpr uint8_t kCueFormLeadInCdText = 0x41;
// The drive generates the sector's structure from user data.
inline constexpr uint8_t kCueFormAudioDrive = 0x01;
inline constexpr uint8_t kCueFormMode1Drive = 0x14;
inline constexpr uint8_t kCueFormMode2Drive = 0x24;

inline constexpr uint8_t kCueLeadOutTrack = 0xAA;

// An ADR-1 entry (lead-in, track index point, lead-out).
struct CueEntry {
    uint8_t ctl_adr = 0;
    uint8_t track = 0;
    uint8_t index = 0;
    uint8_t data_form = 0;
    uint8_t scms = 0;
    int32_t address = 0;  // logical address; stored as the binary absolute time

    CueEntryBytes Serialise() const;
    static CueEntry Parse(const CueEntryBytes& bytes);
    bool operator==(const CueEntry&) const = default;
};

struct CueTrack {
    int number = 1;
    bool data = true;
    uint32_t data_mode = 0x4000;  // 0x4000 mode 1, 0x8000 mode 2 (data tracks)
    bool pre_emphasis = false;
    int32_t pregap_address = -150;         // index 0
    int32_t start_address = 0;             // index 1
    std::vector<int32_t> further_indexes;  // index 2 and up
    std::string isrc;                      // 12 characters, or empty
};

struct CueSession {
    int32_t lead_in_address = -150;  // where the lead-in entry's time starts
    std::string catalogue;           // 13 digits, or empty; only in a first session
    bool first_session = true;
    bool cd_text = false;
    std::vector<CueTrack> tracks;
    int32_t lead_out_address = 0;
};

// How the entries are built: as described; without the further index points; with the
// data forms of the entries around the tracks' data (pre-gaps, lead-out) changed to the
// drive-generated ones.
enum class CueVariant { Full, WithoutFurtherIndexes, DriveGeneratedForms };

// The entries in order: lead-in, catalogue number (first session), per track its ISRC,
// pre-gap, index 1 and further index points, lead-out.
std::vector<CueEntryBytes> BuildCueSheet(const CueSession& session, CueVariant variant);
// The entries one after another, as SEND CUE SHEET carries them.
std::vector<uint8_t> SerialiseCueSheet(const std::vector<CueEntryBytes>& entries);

// The two ADR-2 entries of a 13-digit catalogue number (7 and 6 ASCII digits) and the
// two ADR-3 entries of a 12-character ISRC (6 characters each, after the track number).
// Empty for malformed texts.
std::vector<CueEntryBytes> CatalogueCueEntries(const std::string& digits);
std::vector<CueEntryBytes> IsrcCueEntries(uint8_t control, int track, const std::string& isrc);

}  // namespace rv
