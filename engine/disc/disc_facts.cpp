// MMC-5 6.26 ATIP, 6.24 READ FORMAT CAPACITIES, 5.3 features 0x002E (CD Mastering) and
// 0x0106 (DVD CSS), 6.30 READ SUB-CHANNEL formats 2 (catalogue) and 3 (ISRC).
#include "disc/disc_facts.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "disc/msf.h"
#include "platform/bytes.h"

namespace rv {

namespace {

constexpr uint16_t kAtipAllocation = 4096;
// Room for the 4-byte header and 33 descriptors of 8 bytes: 4 + 33 * 8 = 268.
constexpr uint16_t kFormatCapacitiesAllocation = 268;
constexpr uint16_t kSubChannelAllocation = 24;
constexpr uint16_t kFeatureCdMastering = 0x002E;
constexpr uint16_t kFeatureCss = 0x0106;

// Walks the returned descriptors in order and gives the leading 32-bit number of the first whose
// byte 4 equals `type_byte` as a whole, low bits included. A failed command and a list without
// that type both give -1.
int32_t FormatCapacity(const Device& device, uint8_t type_byte) {
    uint8_t r[kFormatCapacitiesAllocation] = {};
    if (Failed(mmc::ReadFormatCapacities(device, kFormatCapacitiesAllocation, r))) return -1;
    // r[3] is the list length in bytes, so 24 means three descriptors. Even 255 gives 31, which
    // stays inside the buffer.
    const uint32_t count = std::min<uint32_t>(r[3] / 8u, (kFormatCapacitiesAllocation - 4) / 8);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* desc = r + 4 + 8 * i;
        if (desc[4] == type_byte) return static_cast<int32_t>(Be32(desc));
    }
    return -1;
}

// GET CONFIGURATION of one feature (3 s): false when the command failed; `present` says
// whether the drive returned the feature (data length above 4), `reply` holds the data.
bool Feature(const Device& device, uint16_t feature, bool* present, std::vector<uint8_t>* reply) {
    // Zero-filled at full transfer size, so callers can read bytes 10 and 12 even when the reply
    // was shorter.
    reply->assign(mmc::kConfigurationTransfer, 0);
    if (Failed(mmc::GetConfiguration(device, mmc::kRtOneFeature, feature, reply->data(), 3)))
        return false;
    *present = Be32(reply->data()) > 4;
    // True with `present` false is an answer too: the drive lacks the feature. Callers treat that
    // differently from a failed command.
    return true;
}

// An unknown `blank` (empty optional) compares unequal to 1 and does not rule the track out.
// Unknown flags do, since -1 has every bit set and its bits mean nothing.
bool AudioFirstTrack(const DiscInfo& c) {
    const int32_t f = c.tracks[0].flags;
    return c.blank != 1 && f != -1 && (f & kTrackAudio) && !(f & kTrackEmpty);
}

// READ SUB-CHANNEL with SubQ of `format` for `track`: the 13 bytes from byte 9 when the
// reply carries data and its valid byte (8) is set.
bool SubChannelCode(const Device& device, uint8_t format, uint8_t track, char code[13]) {
    uint8_t r[kSubChannelAllocation] = {};
    if (Failed(mmc::ReadSubChannel(device, false, format, track, kSubChannelAllocation, 10, r))) {
        return false;
    }
    if (Be16(r + 2) == 0 || r[8] == 0) return false;
    // Copies bytes 9 to 21 of the 24 and adds no terminator; the callers provide it.
    std::memcpy(code, r + 9, 13);
    return true;
}

}  // namespace

int32_t RewritableCapacity(DiscDrive& d) {
    switch (OrUnknown(Disc(d).media_kind)) {
        case kMediaCdRw: {
            std::vector<uint8_t> r(kAtipAllocation, 0);
            if (Failed(
                    mmc::ReadTocPmaAtip(d.device, 4, false, 0, 0, kAtipAllocation, 30, r.data()))) {
                return -1;
            }
            // Bytes 12 to 14 of the ATIP reply hold the last possible start of the lead-out as
            // minutes, seconds and frames.
            return disc::MsfFrames(r[12], r[13], r[14]) - 152;
        }
        case kMediaDvdRw:
        case kMediaDvdRam:
            return FormatCapacity(d.device, 0x00);
        // The format type sits in the upper six bits of the byte, so 0x98 stands for type 26h
        // (0x26 << 2).
        case kMediaDvdPlusRw:
            return FormatCapacity(d.device, 0x98);
        default:
            return -1;
    }
}

void ReadCss(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    if (c.css.has_value()) return;
    if (!IsDvdKind(c.media_kind) || c.media_kind == kMediaDvdRam) {
        c.css = 0;  // no CSS on these media
        return;
    }
    bool present = false;
    std::vector<uint8_t> r;
    // A failed command leaves `css` empty, so the next call asks the drive again.
    if (!Feature(d.device, kFeatureCss, &present, &r)) return;
    // The feature descriptor starts at byte 8; bit 0 of its third byte, r[10], is the Current bit.
    c.css = present && (r[10] & 0x01) ? 1 : 0;
}

void ReadTestWrite(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    if (c.test_write.has_value()) return;
    // The value assumed unless a case below decides otherwise. It stays when the feature query
    // fails or the kind is unknown, and since it counts as known from here on, later calls do not
    // ask again.
    c.test_write = 1;
    switch (OrUnknown(c.media_kind)) {
        case kMediaCdRom:
        case kMediaDvdRom:
        case kMediaDvdPlusR:
        case kMediaDvdPlusRw:
        case kMediaDvdRam:
        case kMediaDvdPlusRDl:
            c.test_write = 0;
            break;
        case kMediaCdR:
        case kMediaCdRw: {
            bool present = false;
            std::vector<uint8_t> r;
            if (Feature(d.device, kFeatureCdMastering, &present, &r)) {
                // Byte 4 of the descriptor that starts at byte 8, where bit 2 is Test Write.
                c.test_write = present && (r[12] & 0x04) ? 1 : 0;
            }
            break;
        }
        case kMediaDvdR:
        case kMediaDvdRw:
        case kMediaDvdRDl:
            c.test_write =
                d.feature_flags != -1 && (d.feature_flags & kFeatureFlagDvdRTestWrite) ? 1 : 0;
            break;
        default:
            break;
    }
}

void ReadCatalogue(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    // The cast matters where char is signed: the marker byte would then compare as -1, never as
    // 0xFF.
    if (static_cast<uint8_t>(c.catalogue[0]) != 0xFF) return;
    // Clearing removes the 0xFF marker before the drive is asked, so a disc without a number, or a
    // failed read, is not tried again. It also leaves byte 14 as the terminator of the 13
    // characters.
    std::memset(c.catalogue, 0, sizeof c.catalogue);
    if (!AudioFirstTrack(c)) return;
    char code[13];
    if (SubChannelCode(d.device, 2, 0, code)) std::memcpy(c.catalogue, code, 13);
}

// `index` counts from 0 and is not checked against the 99 rows. The track flags must be filled
// first: unknown flags count as not audio, and the clearing then removes the marker that would
// allow a later read.
void ReadIsrc(DiscDrive& d, int index) {
    DiscTrack& t = Disc(d).tracks[index];
    const bool audio = t.flags != -1 && (t.flags & kTrackAudio) && !(t.flags & kTrackEmpty);
    if (!audio) {
        std::memset(t.isrc, 0, sizeof t.isrc);
        return;
    }
    if (static_cast<uint8_t>(t.isrc[0]) != 0xFF) return;
    std::memset(t.isrc, 0, sizeof t.isrc);
    char code[13];
    if (SubChannelCode(d.device, 3, static_cast<uint8_t>(index + 1), code)) {
        std::memcpy(t.isrc, code, 12);  // 12 characters, then the terminator
    }
}

}  // namespace rv
