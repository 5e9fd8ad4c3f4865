// DVD recognition: MMC-5 5.3 features (0x002A, 0x002B, 0x0033, 0x003B), 5.4 profiles, 6.20
// READ DVD STRUCTURE physical format information and layer boundary.
#include <cstring>
#include <vector>

#include "core/block_sizes.h"
#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "disc/disc_probes.h"
#include "disc/disc_reader.h"
#include "disc/drive_speeds.h"
#include "disc/next_writable.h"
#include "disc/recognition_steps.h"
#include "platform/bytes.h"

namespace rv {

namespace {

constexpr uint16_t kFeatureDvdPlusRw = 0x002A;
constexpr uint16_t kFeatureDvdPlusR = 0x002B;
constexpr uint16_t kFeatureLayerJump = 0x0033;
constexpr uint16_t kFeatureDvdPlusRDl = 0x003B;
constexpr uint16_t kProfileDvdRDlSequential = 0x0015;
constexpr uint16_t kProfileDvdRDlJump = 0x0016;
constexpr uint16_t kPhysicalFormatAllocation = 2052;
constexpr uint16_t kLayerBoundaryAllocation = 12;
// READ DVD STRUCTURE formats: physical format information, layer boundary information.
constexpr uint8_t kStructurePhysicalFormat = 0x00;
constexpr uint8_t kStructureLayerBoundary = 0x20;
// Sectors that must all read as zeros for an overwritable disc to count as blank.
constexpr uint32_t kBlankProbeSectors = 550;

void ReadLayerBoundary(DiscDrive& d) {
    uint8_t r[kLayerBoundaryAllocation] = {};
    if (Ok(mmc::ReadDvdStructure(d.device, 0, kStructureLayerBoundary, kLayerBoundaryAllocation,
                                 r))) {
        Disc(d).layer0_size = KnownUnlessMinusOne(static_cast<int32_t>(Be32(r + 8)));
    }
}

int32_t KindOfBookType(int book_type) {
    switch (book_type) {
        case 1:
            return kMediaDvdRam;
        case 2:
            return kMediaDvdR;
        case 3:
            return kMediaDvdRw;
        case 8:
        case 10:
            return kMediaDvdPlusR;
        case 9:
            return kMediaDvdPlusRw;
        default:
            return kMediaDvdRom;
    }
}

// DVD+R or DVD+RW found by its feature alone: the disc status tells the state.
Status PlusStateFromDiscInformation(DiscDrive& d) {
    DiscInformation di;
    if (const Status s = ReadDiscInfo(d.device, &di); Failed(s)) return s;
    DiscInfo& c = Disc(d);
    c.blank = di.disc_status() == 0 ? 1 : 0;
    if (c.blank == 1) c.next_writable = 0;
    c.writable = di.disc_status() <= 1 ? 1 : 0;
    return Status::kOk;
}

// True when the first sectors of an overwritable disc all read as zeros (a failed read or
// a reader that cannot be opened counts as data).
bool LeadingSectorsZero(DiscDrive& d) {
    const int32_t kind = OrUnknown(Disc(d).media_kind);
    if (kind == -1) return false;
    disc::DiscReader reader(d, kind, kReadMode1, kSpeedMaximum, 0);
    std::vector<uint8_t> sector(kBlockBytes);
    const std::vector<uint8_t> zeros(kBlockBytes, 0);
    bool all_zero = true;
    for (uint32_t lba = 0; lba < kBlankProbeSectors && all_zero; ++lba) {
        std::memset(sector.data(), 0x69, sector.size());
        reader.Read(sector.data(), lba, 1);
        all_zero = sector == zeros;
    }
    return all_zero;
}

Status OverwritableState(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    if (LeadingSectorsZero(d)) {
        c.blank = 1;
        c.next_writable = 0;
        c.writable = 1;
        c.last_session_incomplete = 0;
        return Status::kOk;
    }
    DiscInformation di;
    if (const Status s = ReadDiscInfo(d.device, &di); Failed(s)) return s;
    c.blank = di.disc_status() == 0 ? 1 : 0;
    if (c.blank == 1) c.next_writable = 0;
    c.writable = c.media_kind == kMediaDvdRam ? 0 : 1;
    c.last_session_incomplete = di.last_session_state() == 1 ? 1 : 0;
    return Status::kOk;
}

Status SequentialState(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    DiscInformation di;
    if (const Status s = ReadDiscInfo(d.device, &di); Failed(s)) return s;
    c.blank = di.disc_status() == 0 ? 1 : 0;
    if (c.blank == 1) c.next_writable = 0;
    if (c.media_kind == kMediaDvdRDl && c.blank == 0) {
        c.layer_jump = FeatureCurrent(d.device, kFeatureLayerJump) ? 1 : 0;
    }
    if (c.media_kind == kMediaDvdRw) {
        c.writable = 1;
        if (c.blank == 0) {
            // A DVD-RW recorded without incremental (Packet/Inc) writing takes no more.
            uint8_t r[kTrackInformationAllocation] = {};
            const bool read =
                Ok(mmc::ReadTrackInformation(d.device, 1, 1, kTrackInformationAllocation, 45, r));
            if (read && !(r[6] & 0x20)) c.writable = 0;
            // Restricted overwrite (fixed packets) with nothing formatted yet (a quick format
            // whose recording failed before its first write), or formatted with its first
            // sectors all zeros (a full format, by this or another program): it holds
            // nothing, and is recorded as a blank disc is, as a DVD+RW is.
            if (read && (r[6] & 0x10) && (Be32(r + 24) == 0 || LeadingSectorsZero(d))) {
                c.blank = 1;
                c.next_writable = 0;
            }
        }
    } else {
        c.writable = di.disc_status() <= 1 ? 1 : 0;
    }
    c.last_session_incomplete = di.last_session_state() == 1 ? 1 : 0;
    return Status::kOk;
}

// Blank, writable and last-session state of a kind recognised by feature, profile or
// physical format.
Status StateOfKind(DiscDrive& d) {
    switch (OrUnknown(Disc(d).media_kind)) {
        case kMediaDvdRom:
            Disc(d).writable = 0;
            return Status::kOk;
        case kMediaDvdRam:
        case kMediaDvdPlusRw:
            return OverwritableState(d);
        default:
            return SequentialState(d);
    }
}

}  // namespace

Status RecogniseDvd(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    const Device& dev = d.device;
    const int32_t mask = d.capability_mask;
    if ((mask & kMediaDvdPlusRDl) && FeatureCurrent(dev, kFeatureDvdPlusRDl)) {
        c.media_kind = kMediaDvdPlusRDl;
        ReadLayerBoundary(d);
        return StateOfKind(d);
    }
    if (mask & kMediaDvdRDl) {
        const int profile = CurrentProfile(dev);
        if (profile == kProfileDvdRDlSequential || profile == kProfileDvdRDlJump) {
            c.media_kind = kMediaDvdRDl;
            ReadLayerBoundary(d);
            return StateOfKind(d);
        }
    }
    std::vector<uint8_t> r(kPhysicalFormatAllocation, 0);
    if (Ok(mmc::ReadDvdStructure(dev, 0, kStructurePhysicalFormat, kPhysicalFormatAllocation,
                                 r.data()))) {
        c.media_kind = KindOfBookType(r[4] >> 4);
        if (c.media_kind == kMediaDvdRom) {
            if (FeatureCurrent(dev, kFeatureDvdPlusR)) {
                c.media_kind = kMediaDvdPlusR;
            } else if (FeatureCurrent(dev, kFeatureDvdPlusRw)) {
                c.media_kind = kMediaDvdPlusRw;
            } else {
                c.blank = 0;
            }
        }
        return StateOfKind(d);
    }
    if (FeatureCurrent(dev, kFeatureDvdPlusR)) {
        c.media_kind = kMediaDvdPlusR;
        if (Status s = PlusStateFromDiscInformation(d); Failed(s)) return s;
    }
    if (FeatureCurrent(dev, kFeatureDvdPlusRw)) {
        c.media_kind = kMediaDvdPlusRw;
        if (Status s = PlusStateFromDiscInformation(d); Failed(s)) return s;
    }
    return Status::kOk;
}

}  // namespace rv
