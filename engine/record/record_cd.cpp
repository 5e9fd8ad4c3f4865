#include "record/record_cd.h"

#include <algorithm>
#include <cstring>

#include "device/mmc_commands.h"
#include "disc/disc_tables.h"
#include "disc/drive_speeds.h"
#include "record/cue_sheet.h"
#include "record/edc.h"
#include "record/input_stream.h"
#include "record/write_params.h"

namespace rv {

namespace {

constexpr int32_t kPregap = 150;
constexpr int32_t kLaterLeadIn = 4500;
constexpr int32_t kFirstLeadOut = 6750;
constexpr int32_t kLaterLeadOut = 2250;
constexpr uint32_t kPregapWrite = 15;  // sectors per write of the host-written pre-gap

// Where a session's lead-in lies and what the disc allows, from READ DISC INFORMATION.
struct SessionPlace {
    bool first = true;
    int32_t lead_in_start = 0;
    int32_t lead_in_length = 0;  // of the disc's first session (0: unknown)
    int32_t last_lead_out = 0;   // the last possible lead-out start
};

int32_t MsfField(const uint8_t* at) {
    return AddressOfMsf({at[1], at[2], at[3]});
}

// MMC-5 6.22.3: a blank disc's bytes 16 to 19 are the first lead-in's start (M:S:F), 20
// to 23 the last possible lead-out start. A first session's lead-in ends 150 sectors
// before the track at 0; a later one is 4500 sectors before its pre-gap (Orange Book).
Status PlaceSession(Recording& r, int32_t track_start, SessionPlace* p) {
    uint8_t info[mmc::kDiscInformationLength] = {};
    if (const Status s = mmc::ReadDiscInformation(r.dev, info); Failed(s)) return s;
    p->first = r.blank;
    const int32_t known =
        r.d.disc_cache.Peek([](const DiscInfo& c) { return OrUnknown(c.lead_in_length); });
    p->lead_in_length = known > 0 ? known : 0;
    if (p->lead_in_length == 0 && (info[2] & 0x03) == 0)
        p->lead_in_length = LeadInLength(info[17], info[18], info[19]);
    p->last_lead_out = MsfField(info + 20);
    if (p->first) {
        if (p->lead_in_length <= 0) return Status::kInvalidDiscFormat;  // no lead-in told
        p->lead_in_start = -(p->lead_in_length + kPregap);
    } else {
        p->lead_in_start = track_start - kPregap - kLaterLeadIn;
    }
    return Status::kOk;
}

CueSession CueFor(const Recording& r, int32_t lead_in, int32_t track_start) {
    CueSession c;
    c.lead_in_address = lead_in;
    c.first_session = r.blank;
    c.catalogue = r.s.catalogue;
    CueTrack t;
    t.number = r.track_number;
    t.data = r.s.track.data_mode != kDataAudio;
    t.data_mode = static_cast<uint32_t>(r.s.track.data_mode);
    t.pregap_address = track_start - kPregap;
    t.start_address = track_start;
    t.isrc = r.s.track.isrc;
    c.tracks.push_back(t);
    c.lead_out_address = track_start + r.read_size;
    return c;
}

// SEND CUE SHEET in the forms the drive may take: as built, without further index
// points, with drive-generated pre-gap and lead-out. The form taken, or -1 and the
// drive's last answer.
Status SendCue(Recording& r, const CueSession& c, CueVariant* taken) {
    static constexpr CueVariant kOrder[] = {CueVariant::Full, CueVariant::WithoutFurtherIndexes,
                                            CueVariant::DriveGeneratedForms};
    std::vector<uint8_t> previous;
    Status s = Status::kInternalError;
    for (CueVariant v : kOrder) {
        const std::vector<uint8_t> sheet = SerialiseCueSheet(BuildCueSheet(c, v));
        if (sheet == previous) continue;  // the same sheet again would be refused again
        previous = sheet;
        s = mmc::SendCueSheet(r.dev, sheet.data(), static_cast<uint32_t>(sheet.size()));
        if (Ok(s)) {
            *taken = v;
            return Status::kOk;
        }
    }
    return s;
}

Status FlushRaw(Recording& r) {
    RawSessionWrite& w = r.raw;
    if (w.pending_count == 0) return Status::kOk;
    const uint32_t n = w.pending_count;
    w.pending_count = 0;
    const Status s =
        WriteWithRetry(r, w.pending_lba, n, w.pending.data(), n * w.plan.block_bytes());
    if (Ok(s)) r.wrote = true;
    return s;
}

Status AddRawBlock(Recording& r, int32_t lba, const uint8_t* payload) {
    RawSessionWrite& w = r.raw;
    if (w.pending_count == 0) w.pending_lba = lba;
    EncodeRawBlock(EngineEdcTable(), w.plan, w.items, lba, payload,
                   w.pending.data() + static_cast<size_t>(w.pending_count) * w.plan.block_bytes());
    if (++w.pending_count < RawSessionWrite::kUnit) return Status::kOk;
    return FlushRaw(r);
}

}  // namespace

void SwitchToTrackAtOnce(Recording& r) {
    r.flags = (r.flags & ~kOpenSao) | kOpenTao;
    const FsLayout& L = r.s.tree->layout;
    const int32_t read = TrackReadSize(r.s.track, r.flags, false,
                                       static_cast<uint32_t>(L.structureSectors + L.dataSectors));
    r.left_to_drive = r.read_size - read;
    r.read_size = read;
}

Status StartSessionAtOnce(Recording& r, int32_t track_start) {
    SessionPlace place;
    if (const Status s = PlaceSession(r, track_start, &place); Failed(s)) return s;
    SetDriveSpeeds(r.d, kSpeedMaximum, r.speed);
    CueSession cue = CueFor(r, place.lead_in_start, track_start);
    CueVariant taken = CueVariant::Full;
    Status s = SendCue(r, cue, &taken);
    if (Failed(s) && r.test_write() && track_start > 0 && place.lead_in_length > 0) {
        // A simulation of a later session that the drive will not describe: simulate it
        // as the disc's first one, from address 0.
        track_start = 0;
        cue = CueFor(r, -(place.lead_in_length + kPregap), track_start);
        s = SendCue(r, cue, &taken);
    }
    if (Failed(s)) return s;
    r.write_address = track_start - kPregap;
    if (taken != CueVariant::DriveGeneratedForms) {
        // The drive records the pre-gap from the host's zero sectors.
        const uint32_t size = WriteSize(r.s.track, r.flags, true);
        std::fill(r.send.begin(), r.send.end(), uint8_t{0});
        for (int32_t done = 0; done < kPregap; done += static_cast<int32_t>(kPregapWrite)) {
            s = WriteWithRetry(r, r.write_address + done, kPregapWrite, r.send.data(),
                               kPregapWrite * size);
            if (Failed(s)) return s;
            r.wrote = true;
        }
    }
    r.write_address = track_start;
    return Status::kOk;
}

Status StartRawSession(Recording& r, int32_t track_start) {
    SessionPlace place;
    if (const Status s = PlaceSession(r, track_start, &place); Failed(s)) return s;
    RawSessionWrite& w = r.raw;
    RawSessionPlan& p = w.plan;
    p.lead_in_start = place.lead_in_start;
    p.pregap_start = track_start - kPregap;
    p.track_start = track_start;
    p.track_size = r.read_size;
    p.lead_out_length = place.first ? kFirstLeadOut : kLaterLeadOut;
    p.track_number = r.track_number;
    p.control = kControlData;
    p.kind = r.s.track.data_mode == kDataMode2 ? RawSectorKind::Mode2 : RawSectorKind::Mode1;
    p.disc_type = SessionFormat(r.flags);
    p.first_session = place.first;
    p.multisession = (r.flags & kOpenMultiSession) != 0;
    p.first_lead_in = place.lead_in_start;
    p.last_lead_out = place.last_lead_out;
    p.pw = (r.s.track.flags & kTrackRawPq) == 0;
    p.catalogue = place.first ? r.s.catalogue : std::string();
    p.isrc = r.s.track.isrc;
    w.items = LeadInItems(p);
    w.pending.assign(static_cast<size_t>(RawSessionWrite::kUnit) * p.block_bytes(), 0);
    w.pending_count = 0;
    // MMC-5 4.3.6.3: raw recording starts at the lead-in; every block up to the track is
    // the host's.
    for (int32_t lba = p.lead_in_start; lba < p.track_start; ++lba) {
        if (const Status s = AddRawBlock(r, lba, nullptr); Failed(s)) return s;
    }
    r.write_address = track_start;
    return Status::kOk;
}

Status WriteRawSectors(Recording& r, int32_t count) {
    const uint32_t in = r.s.track.sector_size;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* sector = r.transfer.data() + static_cast<size_t>(i) * in;
        if (const Status s = AddRawBlock(r, r.write_address + i, sector); Failed(s)) return s;
    }
    return Status::kOk;
}

Status FinishRawSession(Recording& r) {
    const RawSessionPlan& p = r.raw.plan;
    for (int32_t lba = p.lead_out_start(); lba < p.end(); ++lba) {
        if (const Status s = AddRawBlock(r, lba, nullptr); Failed(s)) return s;
    }
    return FlushRaw(r);
}

}  // namespace rv
