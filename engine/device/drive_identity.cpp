/*
 * Asks a newly opened drive what it is and turns the answers into the identity part of its record.
 * IdentifyDrive is the entry point: the INQUIRY must succeed, then one Prober sends the feature
 * and mode page queries, with a mode page standing in for several features the drive does not
 * report. The media mask is settled first, because the kind text and the layer jump check are
 * derived from it. The Prober holds the mode page read last in a single buffer, so a page has to
 * be requested before its bytes are used, and each new request replaces the one before.
 */
#include "device/drive_identity.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "device/mmc_commands.h"
#include "platform/bytes.h"

namespace rv {

namespace {

// Drops every space followed by another space or ending the text.
std::string CollapseSpaces(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // Of a run of spaces the last one survives, and only if text follows it: "AB  CD " becomes
        // "AB CD". A single leading space is kept.
        if (s[i] == ' ' && (i + 1 == s.size() || s[i + 1] == ' ')) continue;
        out += s[i];
    }
    return out;
}

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// MMC-5 5.3 feature numbers and 5.4 profile numbers used here.
constexpr uint16_t kFeatureProfileList = 0x0000;
constexpr uint16_t kFeatureRemovableMedium = 0x0003;
constexpr uint16_t kFeatureCdRead = 0x001E;
constexpr uint16_t kFeatureDvdPlusR = 0x002B;
constexpr uint16_t kFeatureCdTrackAtOnce = 0x002D;
constexpr uint16_t kFeatureCdMastering = 0x002E;
constexpr uint16_t kFeatureDvdRWrite = 0x002F;
constexpr uint16_t kFeatureSerialNumber = 0x0108;
constexpr uint16_t kFeatureVendor = 0xFF00;
// MMC-5 5.3.1 profile numbers.
constexpr uint16_t kProfileCdRom = 0x0008;
constexpr uint16_t kProfileCdR = 0x0009;
constexpr uint16_t kProfileCdRw = 0x000A;
constexpr uint16_t kProfileDvdRom = 0x0010;
constexpr uint16_t kProfileDvdR = 0x0011;
constexpr uint16_t kProfileDvdRam = 0x0012;
constexpr uint16_t kProfileDvdRwOverwrite = 0x0013;
constexpr uint16_t kProfileDvdRwSequential = 0x0014;
constexpr uint16_t kProfileDvdRDl = 0x0015;
constexpr uint16_t kProfileDvdPlusRw = 0x001A;
constexpr uint16_t kProfileDvdPlusR = 0x001B;
constexpr uint16_t kProfileDvdPlusRDl = 0x002B;
constexpr uint16_t kProfileDvdRDlJump = 0x0016;

constexpr uint8_t kPageCapabilities = 0x2A;
constexpr uint8_t kPageVendor = 0x30;

// The talks with one drive during identification.
class Prober {
  public:
    explicit Prober(const Device& device) : device_(device) {}

    // The profile numbers of GET CONFIGURATION's Profile List; false when not valid.
    bool Profiles(std::vector<uint16_t>* profiles) {
        // The 0xCD fill marks bytes the drive did not write, so that a command that succeeds
        // without delivering data can be told from a real answer below.
        std::vector<uint8_t> r(mmc::kConfigurationTransfer, 0xCD);
        if (Failed(mmc::GetConfiguration(device_, mmc::kRtOneFeature, kFeatureProfileList, r.data(),
                                         8)))
            return false;
        // Byte 11 is the additional length of the Profile List descriptor. Zero means that no
        // profiles are listed, and the caller then falls back to the capabilities page.
        if (r[11] == 0) return false;
        // A data length field that still holds the fill pattern was never written, so the rest of
        // the buffer is not an answer either.
        if (r[0] == 0xCD && r[1] == 0xCD && r[2] == 0xCD && r[3] == 0xCD) return false;
        // Entries are 4 bytes each from byte 12, with the profile number in the first two. A
        // length of 8 gives an end of 20 and entries at 12 and 16. The cap keeps a large reported
        // length inside the buffer. Numbers are appended, so the caller passes an empty vector.
        const size_t end = std::min<size_t>(12 + r[11], mmc::kConfigurationTransfer);
        for (size_t i = 12; i + 4 <= end; i += 4) profiles->push_back(Be16(&r[i]));
        return true;
    }

    // Feature `f` with its descriptor in `response` (descriptor byte n = response
    // byte 8 + n); false when the drive does not report it.
    bool Feature(uint16_t f, std::vector<uint8_t>* response, uint32_t timeout_s = 8) {
        // Zero filling makes descriptor bytes the drive leaves out read as clear bits, so callers
        // can test them without checking the descriptor's length. The data length counts the bytes
        // after itself: 4 is the rest of the header alone, and anything above 4 means that a
        // descriptor follows.
        response->assign(mmc::kConfigurationTransfer, 0);
        return Ok(mmc::GetConfiguration(device_, mmc::kRtOneFeature, f, response->data(),
                                        timeout_s)) &&
               Be32(response->data()) > 4;
    }

    // The capabilities page (mode page 2A) in up to `reads` attempts.
    bool Capabilities(int reads) {
        return Page(kPageCapabilities, mmc::kCapabilitiesAllocation, reads);
    }
    bool VendorPage() { return Page(kPageVendor, mmc::kVendorPageAllocation, 1); }
    // Byte `n` of the page read last (0 beyond the response).
    uint8_t PageByte(size_t n) const {
        // The mode data starts with an 8-byte header whose bytes 6 and 7 give the length of the
        // block descriptors before the page. With 8 bytes of descriptors, page byte 2 is at 8 + 8
        // + 2 = 18. The header is read unchecked, so a page request must have come first; after a
        // failed one the buffer is all zero and every byte reads 0.
        const size_t at = 8 + Be16(&page_[6]) + n;
        return at < page_.size() ? page_[at] : 0;
    }

  private:
    // Replaces the shared page buffer. It is cleared before each attempt and again after the last
    // failure, so a failed read leaves neither partial data nor the previous page behind.
    bool Page(uint8_t page, uint16_t allocation, int reads) {
        for (int i = 0; i < reads; ++i) {
            page_.assign(allocation, 0);
            if (Ok(mmc::ModeSense10(device_, page, allocation, page_.data()))) return true;
        }
        page_.assign(allocation, 0);
        return false;
    }

    // Held by reference: the device in the drive record must outlive the Prober.
    const Device& device_;
    std::vector<uint8_t> page_;
};

// Writes n + 1 bytes, so the destination needs room for the closing zero; the record's text fields
// are sized one larger for this.
void CopyText(char* dst, const uint8_t* src, size_t n) {
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Collects the media bits of the listed profiles. Several profiles may lead to the same bit, and
// numbers without a case, the layer jump profile among them, add nothing.
int32_t MaskFromProfiles(Prober& p, const std::vector<uint16_t>& profiles) {
    int32_t mask = 0;
    for (uint16_t profile : profiles) {
        switch (profile) {
            case kProfileCdRom:
                mask |= kMediaCdRom;
                break;
            case kProfileCdR:
                mask |= kMediaCdR;
                break;
            case kProfileCdRw:
                mask |= kMediaCdRw;
                break;
            case kProfileDvdRom:
                mask |= kMediaDvdRom;
                break;
            case kProfileDvdR:
                mask |= kMediaDvdR;
                break;
            case kProfileDvdRam:
                mask |= kMediaDvdRam;
                break;
            case kProfileDvdRwOverwrite:
            case kProfileDvdRwSequential:
                mask |= kMediaDvdRw;
                break;
            case kProfileDvdRDl:
                mask |= kMediaDvdRDl;
                break;
            case kProfileDvdPlusRw:
                mask |= kMediaDvdPlusRw;
                break;
            case kProfileDvdPlusR: {
                std::vector<uint8_t> r;
                // The DVD+R profile alone is not enough: bit 0 of the feature's descriptor byte 4
                // says that the drive can write such discs, and without it the kind is left out.
                if (p.Feature(kFeatureDvdPlusR, &r) && (r[12] & 0x01)) mask |= kMediaDvdPlusR;
                break;
            }
            case kProfileDvdPlusRDl:
                mask |= kMediaDvdPlusRDl;
                break;
            default:
                break;
        }
    }
    return mask;
}

// Fallback for a drive without a usable profile list. Page byte 2 holds the reading abilities and
// byte 3 the writing ones. The page has no bits here for DVD-RW, the DVD+ kinds or double layer,
// so those stay clear.
int32_t MaskFromCapabilities(Prober& p) {
    int32_t mask = 0;
    if (p.Capabilities(2)) {
        const uint8_t b2 = p.PageByte(2), b3 = p.PageByte(3);
        if (b2 & 0x01) mask |= kMediaCdRom;
        if (b2 & 0x08) mask |= kMediaDvdRom;
        if (b3 & 0x01) mask |= kMediaCdR;
        if (b3 & 0x02) mask |= kMediaCdRw;
        if (b3 & 0x10) mask |= kMediaDvdR;
        if (b3 & 0x20) mask |= kMediaDvdRam;
    }
    // A drive that reports nothing usable is taken to read CD-ROM, so the mask is never empty.
    return mask ? mask : kMediaCdRom;
}

// Loading mechanism type (bits 7 to 5) as a feature flag.
int32_t LoadingFlag(uint8_t byte) {
    // The shift leaves the 3-bit type: 0x38 gives 1, a tray. The types without a case yield no
    // flag.
    switch (byte >> 5) {
        case 0:
            return kFeatureFlagCaddy;
        case 1:
            return kFeatureFlagTray;
        case 2:
            return kFeatureFlagPopUp;
        case 4:
            return kFeatureFlagChanger;
        case 5:
            return kFeatureFlagMagazine;
        default:
            return 0;
    }
}

// Gathers the recording features, and also fills the record's serial number. Where a feature is
// not reported, the capabilities page is asked in its place; it is read anew each time, as the
// shared buffer may hold another page by then. The response vector is reused because Feature
// overwrites it completely.
int32_t FeatureFlags(Prober& p, DriveRecord* record) {
    int32_t flags = 0;
    std::vector<uint8_t> r;
    // Loading mechanism.
    if (p.Feature(kFeatureRemovableMedium, &r)) {
        flags |= LoadingFlag(r[12]);
    } else if (p.Capabilities(2)) {
        flags |= LoadingFlag(p.PageByte(6));
    }
    // CD-Text.
    if (p.Feature(kFeatureCdRead, &r)) {
        if (r[12] & 0x01) flags |= kFeatureFlagCdText;
    } else if (p.Capabilities(2) && (p.PageByte(7) & 0x20)) {
        flags |= kFeatureFlagCdText;
    }
    // Track at once.
    if (p.Feature(kFeatureCdTrackAtOnce, &r)) {
        flags |= kFeatureFlagTrackAtOnce;
    } else if (p.Capabilities(1) && (p.PageByte(3) & 0x03)) {
        flags |= kFeatureFlagTrackAtOnce;
    }
    // Session at once and raw: assumed when the drive does not say.
    if (p.Feature(kFeatureCdMastering, &r, 3)) {
        // A reported mastering feature decides both flags, bit 5 for session at once and bit 3 for
        // raw. Only its absence leads to the assumption below.
        flags =
            (r[12] & 0x20) ? flags | kFeatureFlagSessionAtOnce : flags & ~kFeatureFlagSessionAtOnce;
        flags = (r[12] & 0x08) ? flags | kFeatureFlagRaw : flags & ~kFeatureFlagRaw;
    } else {
        flags |= kFeatureFlagSessionAtOnce | kFeatureFlagRaw;
    }
    // Serial number.
    std::memset(record->serial, 0, sizeof record->serial);
    // The field is emptied beforehand because a new record holds 0xFF bytes, which would otherwise
    // remain as text when no serial number is reported. The descriptor's own length sets how much
    // is copied, capped at 24 so that the closing zero fits in the 25-byte field.
    if (p.Feature(kFeatureSerialNumber, &r, 3)) {
        CopyText(record->serial, &r[12], std::min<size_t>(r[11], 24));
    }
    // Vendor page 0x30.
    if (p.VendorPage()) {
        // These tests must stay directly after the vendor page request, before a capabilities
        // request replaces the buffer.
        if (p.PageByte(2) & 0x20) flags |= kFeatureFlagVendorPageBit5;
        if (p.PageByte(2) & 0x01) flags |= kFeatureFlagCdUnderrunFree;
    }
    // Buffer-underrun-free CD recording.
    if (p.Feature(kFeatureCdTrackAtOnce, &r) && (r[12] & 0x40)) {
        flags |= kFeatureFlagCdUnderrunFree;
    } else if (p.Capabilities(2) && (p.PageByte(4) & 0x80)) {
        flags |= kFeatureFlagCdUnderrunFree;
    }
    // DVD-R writing.
    if (p.Feature(kFeatureDvdRWrite, &r)) {
        if (r[12] & 0x40) flags |= kFeatureFlagDvdRUnderrunFree;
        if (r[12] & 0x04) flags |= kFeatureFlagDvdRTestWrite;
    }
    // Vendor feature 0xFF00.
    if (p.Feature(kFeatureVendor, &r)) {
        if (r[12] & 0x01) flags |= kFeatureFlagVendorByte4Bit0;
        if (r[13] & 0x01) flags |= kFeatureFlagVendorByte5Bit0;
        if (r[13] & 0x02) flags |= kFeatureFlagVendorByte5Bit1;
        if (r[15] & 0x01) flags |= kFeatureFlagVendorByte7Bit0;
    }
    return flags;
}

}  // namespace

std::string DisplayName(const std::string& vendor, const std::string& product) {
    std::string v = CollapseSpaces(vendor);
    // Works on the collapsed text, so trailing padding neither counts towards the 4 characters nor
    // blocks the change. "ABCD  " becomes "Abcd", while "ABC" and "AB-CD" stay as they are.
    if (v.size() >= 4 && v.find_first_of("-_ ") == std::string::npos) {
        for (size_t i = 1; i < v.size(); ++i) {
            if (v[i] >= 'A' && v[i] <= 'Z') v[i] = static_cast<char>(v[i] - 'A' + 'a');
        }
    }
    if (!v.empty()) v += ' ';
    return v + CollapseSpaces(product);
}

// The media kinds of the kind text's groups.
constexpr int32_t kCdRomR = kMediaCdRom | kMediaCdR;
constexpr int32_t kCdRomRRw = kCdRomR | kMediaCdRw;
constexpr int32_t kDvdRomR = kMediaDvdRom | kMediaDvdR;
constexpr int32_t kDvdRomRRw = kDvdRomR | kMediaDvdRw;
constexpr int32_t kDvdPlusRRw = kMediaDvdPlusR | kMediaDvdPlusRw;
constexpr int32_t kDvdRecordable = kDvdRomRRw | kDvdPlusRRw;
constexpr int32_t kDvdKinds = kDvdRecordable | kMediaDvdRam | kMediaDvdPlusRDl | kMediaDvdRDl;

constexpr bool HasAll(int32_t mask, int32_t kinds) {
    return (mask & kinds) == kinds;
}

std::string KindText(int32_t mask) {
    std::string t;
    if (HasAll(mask, kCdRomRRw)) {
        t = "CD-ROM/R/RW";
    } else if (HasAll(mask, kCdRomR)) {
        t = "CD-ROM/R";
    } else if (mask & kMediaCdRom) {
        t = "CD-ROM";
    }
    // The combined texts need an exact match of all DVD bits. Mask 0x7C7 gives "CD-ROM/R/RW
    // DVD-ROM/+-R/+-RW"; one further or missing DVD bit leads to the default case, which builds
    // the text group by group.
    switch (mask & kDvdKinds) {
        case kDvdRecordable:
            t += " DVD-ROM/+-R/+-RW";
            break;
        case kDvdRecordable | kMediaDvdPlusRDl | kMediaDvdRDl:
            t += " DVD-ROM/+-R/+-R DL/+-RW";
            break;
        case kDvdRecordable | kMediaDvdPlusRDl:
            t += " DVD-ROM/+-R/+R DL/+-RW";
            break;
        case kDvdRecordable | kMediaDvdRam:
            t += " DVD-ROM/+-R/+-RW/RAM";
            break;
        default:
            if (HasAll(mask, kDvdRomRRw)) {
                t += " DVD-ROM/R/RW";
            } else if (HasAll(mask, kDvdRomR)) {
                t += " DVD-ROM/R";
            } else if (mask & kMediaDvdRom) {
                t += " DVD-ROM";
            }
            if (HasAll(mask, kDvdPlusRRw)) {
                t += " DVD+R/RW";
            } else if (mask & kMediaDvdPlusRw) {
                t += " DVD+RW";
            } else if (mask & kMediaDvdPlusR) {
                t += " DVD+R";
            }
            if (mask & kMediaDvdRam) {
                if (Has(t, "DVD")) {
                    t += "/RAM ";
                } else {
                    if (t.empty()) t += " ";
                    t += "DVD-RAM ";
                }
            }
            break;
    }
    // Two of the combined texts above name the double layer kinds already, and this test keeps
    // them from being added twice.
    if (!Has(t, "R DL")) {
        if (mask & kMediaDvdPlusRDl) {
            if (Has(t, "DVD")) {
                t += "/+R DL ";
            } else {
                if (t.empty()) t += " ";
                t += "DVD+R DL ";
            }
        }
        if (mask & kMediaDvdRDl) {
            if (Has(t, "DVD")) {
                t += "/-R DL ";
            } else {
                if (t.empty()) t += " ";
                t += "DVD-R DL ";
            }
        }
    }
    return t;
}

// Needs the record's device to be resolved already. A failed INQUIRY returns before any field is
// written; after it, failing probes no longer change the result.
Status IdentifyDrive(DriveRecord* record) {
    uint8_t inquiry[mmc::kInquiryTransfer] = {};
    if (const Status s = mmc::Inquiry(record->device, inquiry); Failed(s)) return s;
    CopyText(record->vendor, &inquiry[8], 8);
    CopyText(record->product, &inquiry[16], 16);
    CopyText(record->revision, &inquiry[32], 4);
    std::snprintf(record->display_name, sizeof record->display_name, "%s",
                  DisplayName(record->vendor, record->product).c_str());
    record->device_type = inquiry[0] & 0x1F;

    Prober p(record->device);
    std::vector<uint16_t> profiles;
    record->capability_mask =
        p.Profiles(&profiles) ? MaskFromProfiles(p, profiles) : MaskFromCapabilities(p);
    std::snprintf(record->kind_text, sizeof record->kind_text, "%s",
                  KindText(record->capability_mask).c_str());
    record->feature_flags = FeatureFlags(p, record);
    // Bytes 12 and 13 are a big-endian count of kilobytes: 0x08 and 0x00 give 2048. When the page
    // cannot be read, the field keeps the value it had from the reset.
    if (p.Capabilities(1)) record->buffer_size = p.PageByte(12) << 8 | p.PageByte(13);
    if (record->capability_mask & kMediaDvdRDl) {
        // Profiles appends, so the first list has to be dropped before the second reading.
        profiles.clear();
        if (p.Profiles(&profiles) &&
            std::find(profiles.begin(), profiles.end(), kProfileDvdRDlJump) != profiles.end()) {
            record->feature_flags |= kFeatureFlagLayerJump;
        }
    }
    return Status::kOk;
}

}  // namespace rv
