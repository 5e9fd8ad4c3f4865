// The blocks of a raw-written CD session (MMC write type 3): every block from the start
// of the lead-in to the end of the lead-out as 2352 bytes of main data followed by its
// sub-channel, 16 bytes P-Q or 96 bytes raw P-W. The lead-in's Q carries the session's
// table of contents (Red Book, Orange Book for the ADR 5 points).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/block_sizes.h"
#include "record/cd_sector.h"
#include "record/cd_subchannel.h"

namespace rv {

// Bytes of the P-Q form of a block's sub-channel.
inline constexpr uint32_t kPqSubchannelBytes = 16;

// Where the session's areas lie and what its one data track is.
struct RawSessionPlan {
    int32_t lead_in_start = -11634;
    int32_t pregap_start = -150;  // the lead-in ends here
    int32_t track_start = 0;      // index 1
    int32_t track_size = 0;       // sectors of the track
    int32_t lead_out_length = 6750;
    int track_number = 1;
    uint8_t control = kControlData;
    RawSectorKind kind = RawSectorKind::Mode1;
    uint8_t disc_type = 0x00;  // A0's PSEC: 00h CD-DA / CD-ROM, 20h CD-ROM XA
    bool first_session = true;
    bool multisession = false;       // B0 names the next session's program area
    int32_t first_lead_in = -11634;  // C0: where the disc's first lead-in starts
    int32_t last_lead_out = 359849;  // B0: the last possible lead-out start
    bool pw = true;                  // raw P-W (96 bytes), else P-Q (16 bytes)
    std::string catalogue;           // 13 digits, or empty
    std::string isrc;                // 12 characters, or empty

    int32_t lead_out_start() const { return track_start + track_size; }
    int32_t end() const { return lead_out_start() + lead_out_length; }
    uint32_t block_bytes() const {
        return kRawSectorBytes + (pw ? kSubchannelBytes : kPqSubchannelBytes);
    }
};

// One table-of-contents item of the lead-in: its ADR, point and the bytes 3 to 9 of its Q
// frame as they are stored (BCD where Red Book wants it); bytes 3 to 5 are the lead-in's
// running time unless `fixed_time` (B0 carries the next program area there).
struct TocItem {
    uint8_t adr = 1;
    uint8_t point = 0;
    uint8_t bytes[7] = {};
    bool fixed_time = false;
};

// The lead-in's items: the ADR 1 ones (A0, A1, A2, the tracks), then the ADR 5 ones (B0
// when the disc stays appendable; C0 and C1 in the first session). The lead-in sends each
// in three frames running, cycling through the ADR 1 items, or alternating between the
// two cycles when there are ADR 5 items.
std::vector<TocItem> LeadInItems(const RawSessionPlan& plan);

// The Q frame and P bit of the block at `lba` (lead-in, pre-gap, track or lead-out).
struct SubCode {
    QFrame q{};
    bool p = false;
};
SubCode SubCodeAt(const RawSessionPlan& plan, const std::vector<TocItem>& items, int32_t lba);

// Encodes the block at `lba` into `out` (plan.block_bytes() bytes). `payload` is the
// track sector's user data (2048 or 2336 bytes) inside the track, ignored elsewhere:
// lead-in and lead-out are mode 0 sectors, the pre-gap zero sectors of the track's mode.
void EncodeRawBlock(const EdcTable& edc, const RawSessionPlan& plan,
                    const std::vector<TocItem>& items, int32_t lba, const uint8_t* payload,
                    uint8_t* out);

// A raw recording in progress: its plan, and the blocks gathered for the next write
// (raw writes go in units of 16 blocks).
struct RawSessionWrite {
    static constexpr uint32_t kUnit = 16;
    RawSessionPlan plan;
    std::vector<TocItem> items;
    std::vector<uint8_t> pending;  // kUnit blocks
    uint32_t pending_count = 0;
    int32_t pending_lba = 0;
};

}  // namespace rv
