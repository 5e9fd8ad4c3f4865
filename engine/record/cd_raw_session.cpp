#include "record/cd_raw_session.h"

#include <cstring>

#include "core/block_sizes.h"

namespace rv {

namespace {

constexpr int32_t kLeadInOfLaterSession = 4500;
constexpr int32_t kFlaggedBeforeLeadOut = 150;
constexpr int kRepeats = 3;  // Red Book: every lead-in item is sent in three frames running

void PutBcdMsf(uint8_t* at, int32_t address) {
    const Msf m = MsfOfAddress(address);
    at[0] = ToBcd(m.minute);
    at[1] = ToBcd(m.second);
    at[2] = ToBcd(m.frame);
}

TocItem Item(uint8_t adr, uint8_t point) {
    TocItem t;
    t.adr = adr;
    t.point = point;
    return t;
}

// Within each 60 blocks of the track, the block whose Q carries the media catalogue number
// and the one whose Q carries the ISRC (the others give the position).
constexpr int32_t kQCycle = 60;
constexpr int32_t kCatalogueInCycle = 29;
constexpr int32_t kIsrcInCycle = 59;

int32_t Modulo(int32_t a, int32_t n) {
    const int32_t m = a % n;
    return m < 0 ? m + n : m;
}

}  // namespace

std::vector<TocItem> LeadInItems(const RawSessionPlan& plan) {
    std::vector<TocItem> items;
    // Q bytes 7 to 9 are bytes[4] to bytes[6] of an item.
    TocItem a0 = Item(1, 0xA0);
    a0.bytes[4] = ToBcd(plan.track_number);  // first track
    a0.bytes[5] = plan.disc_type;
    items.push_back(a0);
    TocItem a1 = Item(1, 0xA1);
    a1.bytes[4] = ToBcd(plan.track_number);  // last track
    items.push_back(a1);
    TocItem a2 = Item(1, 0xA2);
    PutBcdMsf(&a2.bytes[4], plan.lead_out_start());
    items.push_back(a2);
    TocItem track = Item(1, ToBcd(plan.track_number));
    PutBcdMsf(&track.bytes[4], plan.track_start);
    items.push_back(track);
    if (plan.multisession) {
        // Orange Book: the next possible program area (after this lead-out and the next
        // session's lead-in), the number of ADR 5 points in this lead-in, and the last
        // possible lead-out start of the disc.
        TocItem b0 = Item(5, 0xB0);
        b0.fixed_time = true;
        PutBcdMsf(&b0.bytes[0], plan.end() + kLeadInOfLaterSession);
        b0.bytes[3] = plan.first_session ? 3 : 1;
        PutBcdMsf(&b0.bytes[4], plan.last_lead_out);
        items.push_back(b0);
    }
    if (plan.first_session) {
        // C0: the start of the disc's first lead-in (the ATIP values of bytes 3 to 5 are
        // left zero); C1: the additional ATIP information, zero.
        TocItem c0 = Item(5, 0xC0);
        c0.fixed_time = true;
        PutBcdMsf(&c0.bytes[4], plan.first_lead_in);
        items.push_back(c0);
        TocItem c1 = Item(5, 0xC1);
        c1.fixed_time = true;
        items.push_back(c1);
    }
    return items;
}

SubCode SubCodeAt(const RawSessionPlan& plan, const std::vector<TocItem>& items, int32_t lba) {
    SubCode sc;
    if (lba < plan.pregap_start) {
        if (items.empty()) return sc;
        // Orange Book: with ADR 5 points the lead-in alternates three frames of the ADR 1
        // cycle and three of the ADR 5 cycle.
        size_t adr1 = 0;
        while (adr1 < items.size() && items[adr1].adr == 1) ++adr1;
        const auto group = static_cast<size_t>((lba - plan.lead_in_start) / kRepeats);
        const size_t adr5 = items.size() - adr1;
        const TocItem& t = adr5 == 0        ? items[group % adr1]
                           : group % 2 == 0 ? items[group / 2 % adr1]
                                            : items[adr1 + group / 2 % adr5];
        QFrame& q = sc.q;
        q[0] = static_cast<uint8_t>(plan.control << 4 | t.adr);
        q[1] = 0;
        q[2] = t.point;
        std::memcpy(&q[3], t.bytes, 7);
        // The running time of the lead-in: the block's own absolute time.
        if (!t.fixed_time) PutBcdMsf(&q[3], lba);
        SetQCrc(q);
        return sc;
    }
    if (lba < plan.track_start) {
        // Pre-gap: index 0, the relative time counting down to the track's start.
        sc.q = QPosition(plan.control, plan.track_number, 0, lba - plan.track_start, lba);
        sc.p = true;
        return sc;
    }
    if (lba < plan.lead_out_start()) {
        const int32_t relative = lba - plan.track_start;
        const int32_t m = Modulo(lba, kQCycle);
        if (!(m == kCatalogueInCycle &&
              QCatalogue(plan.control, plan.catalogue.c_str(), lba, &sc.q)) &&
            !(m == kIsrcInCycle && QIsrc(plan.control, plan.isrc.c_str(), lba, &sc.q)))
            sc.q = QPosition(plan.control, plan.track_number, 1, relative, lba);
        sc.p = relative == 0 || lba >= plan.lead_out_start() - kFlaggedBeforeLeadOut;
        return sc;
    }
    // Lead-out: the P flag alternates at 2 Hz (Red Book).
    const int32_t relative = lba - plan.lead_out_start();
    sc.q = QPosition(plan.control, kLeadOutTrack, 1, relative, lba);
    sc.p = (relative * 4 / 75) % 2 == 0;
    return sc;
}

void EncodeRawBlock(const EdcTable& edc, const RawSessionPlan& plan,
                    const std::vector<TocItem>& items, int32_t lba, const uint8_t* payload,
                    uint8_t* out) {
    static const uint8_t kZero[kMode2SectorBytes] = {};
    const bool track = lba >= plan.track_start && lba < plan.lead_out_start();
    const bool pregap = lba >= plan.pregap_start && lba < plan.track_start;
    if (track)
        EncodeRawSector(edc, plan.kind, lba, payload, out);
    else if (pregap)
        EncodeRawSector(edc, plan.kind, lba, kZero, out);
    else
        EncodeRawSector(edc, RawSectorKind::Mode0, lba, nullptr, out);
    const SubCode sc = SubCodeAt(plan, items, lba);
    if (plan.pw) {
        const auto pw = PackPw(sc.q, sc.p);
        std::memcpy(out + kRawSectorBytes, pw.data(), pw.size());
    } else {
        const auto pq = PackPq(sc.q, sc.p);
        std::memcpy(out + kRawSectorBytes, pq.data(), pq.size());
    }
}

}  // namespace rv
