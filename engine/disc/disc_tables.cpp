// MMC-5 6.27 READ TRACK INFORMATION per track, with the ISO 9660 volume size (ECMA-119
// 8.4) for the used part of overwritable media and MMC-5 6.20 physical format
// information for pressed DVDs whose drive answers no track information.
#include "disc/disc_tables.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/block_sizes.h"
#include "device/mmc_commands.h"
#include "device/scsi_status.h"
#include "disc/disc_cache.h"
#include "disc/disc_probes.h"
#include "disc/disc_reader.h"
#include "disc/drive_speeds.h"
#include "disc/next_writable.h"
#include "platform/bytes.h"

namespace rv {

namespace {

constexpr uint32_t kDataAreaStart = 0x30000;  // first physical sector of a DVD's data area
constexpr uint16_t kPhysicalFormatAllocation = 2052;

struct TrackInformation {
    uint8_t raw[kTrackInformationAllocation];
    int session() const { return raw[3]; }
    int layer_jump_status() const { return raw[5] >> 6; }
    bool damage() const { return (raw[5] & 0x20) != 0; }
    int track_mode() const { return raw[5] & 0x0F; }
    int rt_blank() const { return raw[6] >> 6; }  // RT and Blank bits
    bool packet() const { return (raw[6] & 0x20) != 0; }
    // MMC-5 6.27.3: FP, fixed packets (a DVD-RW in restricted overwrite).
    bool fixed_packets() const { return (raw[6] & 0x10) != 0; }
    int data_mode() const { return raw[6] & 0x0F; }
    int32_t start() const { return static_cast<int32_t>(Be32(raw + 8)); }
    int32_t next_writable() const { return static_cast<int32_t>(Be32(raw + 12)); }
    int32_t size() const { return static_cast<int32_t>(Be32(raw + 24)); }
    int32_t last_recorded() const { return static_cast<int32_t>(Be32(raw + 28)); }
};

// One sector of a data track, read as the recognition reads the disc's own sectors.
bool ReadTrackSector(DiscDrive& d, uint32_t lba, uint8_t (&out)[kBlockBytes]) {
    const Status s = IsCdKind(Disc(d).media_kind)
                         ? mmc::ReadCd(d.device, 0, lba, 1, 0x10, 0, out, sizeof out)
                         : mmc::Read10(d.device, lba, 1, out, sizeof out);
    return Ok(s);
}

// Sectors from 16 on that may hold ISO 9660 descriptors and the volume recognition
// sequence after them.
constexpr uint32_t kRecognitionSectors = 32;

bool Blank(const uint8_t (&sector)[kBlockBytes]) {
    return std::all_of(std::begin(sector), std::end(sector), [](uint8_t b) { return b == 0; });
}

// ECMA-167 3/10.2: an anchor volume descriptor pointer (tag identifier 2).
bool UdfAnchor(const uint8_t (&sector)[kBlockBytes]) {
    return Le16(sector) == 2;
}

// ECMA-167 2/9.1: whether the volume recognition sequence that follows the ISO 9660
// descriptors (from sector 17 on, up to its terminating descriptor) names a UDF volume
// ("NSR02" or "NSR03").
bool NamesUdf(DiscDrive& d, uint32_t start) {
    uint8_t sector[kBlockBytes] = {};
    for (uint32_t at = start + 17; at < start + 16 + kRecognitionSectors; ++at) {
        if (!ReadTrackSector(d, at, sector)) return false;
        if (std::memcmp(sector + 1, "NSR02", 5) == 0 || std::memcmp(sector + 1, "NSR03", 5) == 0)
            return true;
        if (std::memcmp(sector + 1, "TEA01", 5) == 0) return false;
    }
    return false;
}

// Whether a recording that failed or was stopped left the track's file system without the
// blocks it names, so that the session does not read back whole and is no previous
// session to build on. Told by what the failed recording could not have written:
// - ECMA-119 8.4: the primary volume descriptor at the track's sector 16 gives a Volume
//   Space Size beyond the track's end;
// - a write-once track that its drive closed at its reserved size (padding what was not
//   written with zeros): sector 16 is blank, so nothing of the recording's volume reached
//   the disc; or the volume names UDF but holds no closing anchor (ECMA-167 3/8.4.2.1:
//   the volume's last sector, or 256 before it) and its last sector is blank, so the
//   recording ended before its last sectors. Only on a DVD-R (`padded`), where the
//   recording reserves its track: elsewhere these are also signs of a foreign session
//   without a file system, which is refused rather than recorded after or over.
// False when the track holds no such sign or a sector cannot be read.
bool FileSystemCutShort(DiscDrive& d, const DiscTrack& track, bool padded) {
    if (track.flags == -1 || (track.flags & (kTrackEmpty | kTrackAudio))) return false;
    if (track.start < 0 || track.size <= 16) return false;
    const auto start = static_cast<uint32_t>(track.start);
    const auto size = static_cast<uint32_t>(track.size);
    uint8_t pvd[kBlockBytes] = {};
    if (!ReadTrackSector(d, start + 16, pvd)) return false;
    if (Blank(pvd)) return padded;
    if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0) return false;
    const uint32_t volume_end = Le32(pvd + 80);
    // The size counts from the disc's start when it reaches the track (as ECMA-119 and
    // this engine record it), else from the track's start (as some writers record it).
    const uint32_t end = volume_end >= start ? volume_end : start + volume_end;
    if (int64_t{end} > int64_t{start} + size) return true;
    if (!padded || end - start <= 512) return false;
    if (!NamesUdf(d, start)) return false;
    uint8_t last[kBlockBytes] = {}, before[kBlockBytes] = {};
    if (!ReadTrackSector(d, end - 1, last) || !ReadTrackSector(d, end - 257, before)) return false;
    return Blank(last) && !UdfAnchor(before);
}

constexpr int kBlankNotReserved = 1;  // RT = 0, Blank = 1
constexpr int kReservedBlank = 3;     // RT = 1, Blank = 1

Status ReadTrack(const Device& device, uint32_t number, TrackInformation* out) {
    std::memset(out->raw, 0, sizeof out->raw);
    return mmc::ReadTrackInformation(device, 1, number, kTrackInformationAllocation, 45, out->raw);
}

// Used size of an overwritable medium's track: the volume space size of an ISO 9660
// primary volume descriptor at start + 16 (which also gives the next writable address),
// else what the drive reports; rounded up past the next multiple of 16.
int32_t OverwritableSize(DiscDrive& d, const TrackInformation& ti) {
    const int32_t reported = ti.next_writable() != 0 ? ti.next_writable() : ti.size();
    const int32_t kind = OrUnknown(Disc(d).media_kind);
    if (kind == -1) return ti.next_writable();
    disc::DiscReader reader(d, kind, kReadMode1, kSpeedMaximum, 0);
    std::vector<uint8_t> sector(kBlockBytes, 0);
    int32_t size = reported;
    static constexpr uint8_t kPvd[6] = {0x01, 'C', 'D', '0', '0', '1'};
    if (Ok(reader.Read(sector.data(), static_cast<uint32_t>(ti.start()) + 16, 1)) &&
        std::memcmp(sector.data(), kPvd, sizeof kPvd) == 0) {
        size = static_cast<int32_t>(Le32(&sector[80]));
        Disc(d).next_writable = KnownUnlessMinusOne(size);
    }
    reader.Close();
    return size - size % 16 + 16;
}

int32_t TrackFlags(const DiscInfo& c, const TrackInformation& ti) {
    int32_t flags = ti.rt_blank() == kReservedBlank ? kTrackReserved : 0;
    if (IsDvdKind(c.media_kind)) return flags | kTrackMode1;
    if (!(ti.track_mode() & 0x4)) {
        flags |= kTrackAudio;
        if (ti.track_mode() & 0x1) flags |= kTrackPreEmphasis;
        return flags;
    }
    flags |= ti.data_mode() == 1 ? kTrackMode1 : kTrackMode2;
    if (ti.damage()) flags |= kTrackDamaged;
    return flags;
}

void MarkOpen(DiscSession& s) {
    s.flags = (s.flags & ~kSessionLast) | kSessionOpen;
}

// A pressed DVD whose drive answers no track information: one track over the data area
// of the physical format information.
void PressedDvdFallback(DiscDrive& d) {
    std::vector<uint8_t> r(kPhysicalFormatAllocation, 0);
    if (Failed(mmc::ReadDvdStructure(d.device, 0, 0x00, kPhysicalFormatAllocation, r.data()))) {
        return;
    }
    DiscInfo& c = Disc(d);
    const uint32_t first = Be32(&r[8]), last = Be32(&r[12]);
    DiscTrack& t = c.tracks[0];
    t.flags = kTrackMode1;
    t.start = static_cast<int32_t>(first - kDataAreaStart);
    t.size = static_cast<int32_t>(last - first + 1);
    t.pre_gap = 0;
    c.sessions[0].first_track = 0;
    c.sessions[0].track_count = 1;
    c.sessions[0].flags = 0x1220;
}

void FillBlank(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    c.sessions[0].first_track = 0;
    c.sessions[0].track_count = 1;
    c.sessions[0].flags = kSessionOpen;
    c.tracks[0].flags = kTrackEmpty;
    DiscInformation di;
    if (IsCdKind(c.media_kind) && Ok(ReadDiscInfo(d.device, &di))) {
        c.lead_in_length = KnownUnlessMinusOne(LeadInLength(di.raw[17], di.raw[18], di.raw[19]));
    }
}

}  // namespace

int32_t LeadInLength(int m, int s, int f) {
    return ((100 - m) * 60 - s) * 75 - f;
}

Status FillDiscTables(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    if (c.tracks[0].flags != -1 || !c.media_kind) return Status::kOk;
    if (c.blank == 1) {
        FillBlank(d);
        return Status::kOk;
    }
    const Device& dev = d.device;
    const bool cd = IsCdKind(c.media_kind);
    const bool dvd = IsDvdKind(c.media_kind);
    const int count = std::clamp(OrUnknown(c.track_count), 0, kTrackSlots);
    const bool toc_fills_rest = cd && c.session_count == 1 && c.track_count > 10;
    int current = -1;
    bool restricted_overwrite = false;
    for (int t = 0; t < count; ++t) {
        if (toc_fills_rest && t > 1) continue;
        TrackInformation ti;
        if (const Status s = ReadTrack(dev, static_cast<uint32_t>(t + 1), &ti); Failed(s)) {
            if (IsSense(s, kSenseIllegalRequest, 0x20)) break;
            if (t == 0 && c.track_count == 1) {
                PressedDvdFallback(d);
                return Status::kOk;
            }
            return s;
        }
        DiscTrack& track = c.tracks[t];
        if (ti.layer_jump_status() != 0) {
            if (ti.rt_blank() == kBlankNotReserved) {
                track.flags = kTrackEmpty;
            } else {
                track.start = ti.start();
                track.flags = kTrackMode1;
                TrackInformation next;
                // The distance to the next track's start, when the drive gives one that
                // can be a size (its numbers may be anything).
                const int64_t to_next = Ok(ReadTrack(dev, static_cast<uint32_t>(t + 2), &next))
                                            ? int64_t{next.start()} - track.start
                                            : -1;
                if (to_next >= 0 && to_next <= INT32_MAX) {
                    track.size = static_cast<int32_t>(to_next);
                } else if (c.media_kind == kMediaDvdRDl) {
                    track.size = ti.size();
                } else {
                    break;
                }
            }
        } else if (ti.rt_blank() == kBlankNotReserved) {
            track.flags = kTrackEmpty;
        } else {
            track.start = ti.start();
            if (c.media_kind == kMediaDvdPlusRw || c.media_kind == kMediaDvdRam) {
                track.size = OverwritableSize(d, ti);
            } else if (c.media_kind == kMediaDvdRw && ti.fixed_packets()) {
                // Restricted overwrite: one track over the formatted size, as on a DVD+RW,
                // what is used shows only in the file system. A quick-formatted disc's
                // formatted size ends where it was last written, and it grows only from
                // there: the size is never beyond it.
                track.size = std::min(OverwritableSize(d, ti), ti.size());
                restricted_overwrite = true;
            } else if (c.media_kind == kMediaDvdR && t == 0 && ti.last_recorded() != 0) {
                track.size = ti.last_recorded() + 1;
            } else {
                track.size = ti.size();
            }
            track.flags = TrackFlags(c, ti);
        }
        // Sessions.
        const int s = ti.session() - 1;
        if (s < 0 || s >= kSessionSlots) break;
        if (s != current) {
            if (current >= 0) MarkOpen(c.sessions[current]);
            current = s;
            const bool more =
                c.media_kind == kMediaDvdPlusRw || (c.media_kind == kMediaDvdRw && ti.packet());
            c.sessions[s].flags = kSessionCdDa | (more ? kSessionOpen : kSessionLast);
        }
        DiscSession& session = c.sessions[s];
        if (session.first_track == -1) {
            session.first_track = t;
            session.track_count = 0;
        }
        ++session.track_count;
        if (track.flags & kTrackEmpty) MarkOpen(session);
        // Pre-gaps: none on DVD; 150 sectors before CD data; audio ones are measured.
        if (dvd) {
            track.pre_gap = 0;
        } else if (!(track.flags & kTrackAudio) || (track.flags & kTrackEmpty)) {
            track.pre_gap = 150;
        }
    }
    // Only recordable media take another session on top of a cut-short one (a DVD-R DL's
    // layer jump track holds its file system around a gap, so its size tells nothing).
    const int32_t k = OrUnknown(c.media_kind);
    if (k == kMediaCdR || k == kMediaCdRw || k == kMediaDvdR || k == kMediaDvdRw ||
        k == kMediaDvdPlusR || k == kMediaDvdPlusRDl) {
        for (int t = 0; t < count; ++t) {
            if (FileSystemCutShort(d, c.tracks[t], k == kMediaDvdR))
                c.tracks[t].flags |= kTrackDamaged;
        }
    }
    // A DVD-RW in restricted overwrite holds one tree, rewritten in place from block 0.
    // When that tree is cut short (a first recording that did not complete), nothing on
    // the disc reads back: a recording that does not build on it starts at block 0, over
    // it, not after the size its broken descriptor claims.
    if (restricted_overwrite && (c.tracks[0].flags & kTrackDamaged)) c.next_writable = 0;
    return Status::kOk;
}

}  // namespace rv
