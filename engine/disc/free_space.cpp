// Free blocks of a writable disc: MMC-5 6.27 READ TRACK INFORMATION Free Blocks, with the
// write parameters (MMC-5 7.5) set to what the drive needs to report them, the ATIP
// lead-out (6.26 format 4) for long CD-R media, and 6.24 READ FORMAT CAPACITIES for
// overwritable media.
#include <algorithm>

#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "disc/disc_probes.h"
#include "disc/msf.h"
#include "disc/next_writable.h"
#include "disc/recognition_steps.h"
#include "disc/write_parameters.h"
#include "platform/bytes.h"

namespace rv {

namespace {

constexpr uint16_t kAtipAllocation = 4096;
constexpr uint16_t kFormatCapacitiesAllocation = 268;
// 21 minutes: a CD-R reporting fewer free frames gets its capacity from the ATIP.
constexpr int32_t kShortFreeLimit = 94500;
constexpr int32_t kAtipBase = 359850;

// The first format capacity descriptor whose byte 4 (format type and descriptor type) is
// `type_byte`: its Number of Blocks, or 0.
int32_t FormatCapacity(const Device& device, uint8_t type_byte) {
    uint8_t r[kFormatCapacitiesAllocation] = {};
    if (Failed(mmc::ReadFormatCapacities(device, kFormatCapacitiesAllocation, r))) return 0;
    const uint32_t count = std::min<uint32_t>(r[3] / 8u, (kFormatCapacitiesAllocation - 4) / 8);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* desc = r + 4 + 8 * i;
        if (desc[4] == type_byte) return static_cast<int32_t>(Be32(desc));
    }
    return 0;
}

// Free blocks of a CD-R from the start time of the lead-out in the ATIP.
void LongCdRCorrection(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    uint8_t atip[kAtipAllocation] = {};
    if (Failed(mmc::ReadTocPmaAtip(d.device, 4, false, 0, 0, kAtipAllocation, 30, atip))) {
        return;
    }
    const int32_t lead_out = disc::MsfFrames(atip[12], atip[13], atip[14]);
    if (lead_out >= kShortFreeLimit) return;
    c.free_blocks =
        KnownUnlessMinusOne(lead_out + kAtipBase - (c.session_count == 1 ? 6750 : 2250));
}

// Sets the write parameters the drive needs to tell the free blocks of a blank disc.
// kOk (with `changed` telling whether `saved` must be put back) or kInvalidDiscFormat for a
// page the drive reports without content.
Status PrepareWriteParameters(DiscDrive& d, WriteParameters* saved, bool* changed) {
    const DiscInfo& c = Disc(d);
    const int32_t k = OrUnknown(c.media_kind);
    const bool blank_cd = c.blank == 1 && IsCdKind(k);
    const bool blank_dvd_minus =
        c.blank == 1 && (k == kMediaDvdR || k == kMediaDvdRw || k == kMediaDvdRDl);
    if (!blank_cd && !blank_dvd_minus) return Status::kOk;
    if (Failed(ReadWriteParameters(d.device, saved))) return Status::kOk;
    const uint16_t length = saved->ModeDataLength();
    if (length == 0xFFFF || length == 0) return Status::kInvalidDiscFormat;
    WriteParameters page = *saved;
    if (blank_cd) {
        page.Set(2, static_cast<uint8_t>((page.Get(2) & 0xF1) | 1));
    } else {
        if ((page.Get(2) & 0x0F) != 1) return Status::kOk;  // only a TAO page is changed to SAO
        page.Set(2, static_cast<uint8_t>((page.Get(2) & 0xF2) | 2));
    }
    page.Set(3, static_cast<uint8_t>((page.Get(3) & 0xF4) | 4));
    page.Set(4, static_cast<uint8_t>((page.Get(4) & 0xF8) | 8));
    page.Set(8, 0);
    SelectWriteParameters(d.device, page);
    *changed = true;
    return Status::kOk;
}

Status FreeFromTracks(DiscDrive& d, bool* skip_address) {
    DiscInfo& c = Disc(d);
    const Device& dev = d.device;
    const int32_t k = OrUnknown(c.media_kind);
    uint8_t r[kTrackInformationAllocation] = {};
    const auto count = static_cast<uint32_t>(OrUnknown(c.track_count));
    if (k == kMediaCdR || k == kMediaCdRw || k == kMediaDvdPlusR || k == kMediaDvdPlusRDl) {
        if (Failed(mmc::ReadTrackInformation(dev, 1, 0xFF, kTrackInformationAllocation, 45, r))) {
            if (Status s =
                    mmc::ReadTrackInformation(dev, 1, count, kTrackInformationAllocation, 45, r);
                Failed(s)) {
                return s;
            }
        }
    } else if (Failed(
                   mmc::ReadTrackInformation(dev, 1, count, kTrackInformationAllocation, 45, r))) {
        c.free_blocks = 0;
        *skip_address = true;
        return Status::kOk;
    }
    c.free_blocks = KnownUnlessMinusOne(static_cast<int32_t>(Be32(r + 16)));
    if (k == kMediaCdR && c.free_blocks > 0 && c.free_blocks < kShortFreeLimit) {
        LongCdRCorrection(d);
    }
    if (c.free_blocks == 0 && (k == kMediaDvdPlusRw || k == kMediaDvdRam)) {
        if (c.blank == 1) {
            c.free_blocks =
                KnownUnlessMinusOne(FormatCapacity(dev, k == kMediaDvdRam ? 0x00 : 0x98));
        } else {
            const int32_t used = c.tracks[0].size > 0 ? c.tracks[0].size : 0;
            c.free_blocks = std::max<int32_t>(static_cast<int32_t>(Be32(r + 24)) - used, 0);
        }
    }
    if (c.free_blocks == 0 && k == kMediaDvdRw) {
        // Restricted overwrite: what the formatted track holds past the file system, and
        // what a quick grow (format type 13h) adds beyond the formatted size.
        const bool fixed_packets = (r[6] & 0x10) != 0;
        const int32_t used = c.tracks[0].size > 0 ? c.tracks[0].size : 0;
        const auto formatted = static_cast<int32_t>(Be32(r + 24));
        const int32_t unused = fixed_packets ? std::max<int32_t>(formatted - used, 0) : 0;
        int32_t grow = FormatCapacity(dev, 0x4C);
        // A disc left growing (intermediate state) offers no quick grow: it takes writes at
        // its formatted end up to the whole medium (format type 00h's capacity).
        if (grow == 0 && fixed_packets && DvdRwIntermediate(dev))
            grow = std::max<int32_t>(FormatCapacity(dev, 0x00) - formatted, 0);
        c.free_blocks = KnownUnlessMinusOne(unused + grow);
    }
    return Status::kOk;
}

}  // namespace

Status DetermineFreeBlocks(DiscDrive& d, bool* skip_address) {
    DiscInfo& c = Disc(d);
    if (c.writable != 1 || IsReaderDrive(d)) {
        c.free_blocks = 0;
        return Status::kOk;
    }
    WriteParameters saved;
    bool changed = false;
    if (Status s = PrepareWriteParameters(d, &saved, &changed); Failed(s)) return s;
    const Status s = FreeFromTracks(d, skip_address);
    // The page goes back whatever the outcome, so no changed write type outlives the pass.
    if (changed) SelectWriteParameters(d.device, saved);
    return s;
}

}  // namespace rv
