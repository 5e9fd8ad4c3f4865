// MMC-5 6.43 TEST UNIT READY, then the recognition steps in order.
#include "disc/basic_info.h"

#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "disc/disc_tables.h"
#include "disc/full_toc.h"
#include "disc/next_writable.h"
#include "disc/recognition_steps.h"
#include "disc/toc_merge.h"

namespace rv {

namespace {

// An unset media kind counts as a possible CD here, because Pass rejects a missing kind only after
// this step.
Status TablesAndToc(DiscDrive& d) {
    DiscInfo& c = Disc(d);
    if (Status s = FillDiscTables(d); Failed(s)) return s;
    const bool cd_or_unknown = !c.media_kind || IsCdKind(c.media_kind);
    if (!c.toc_kind && c.blank != 1 && c.last_session_incomplete != 1 && cd_or_unknown) {
        if (Status s = AnalyseFullToc(d); Failed(s)) return s;
    }
    MergeTocIntoTables(d);
    return Status::kOk;
}

// The steps run in this order because later ones read what earlier ones left in the cache: the CD
// step runs only while the kind is still unset, and the address step needs writable, track_count
// and the skip mark that DetermineFreeBlocks may set.
Status Pass(DiscDrive& d, bool want_free_blocks) {
    DiscInfo& c = Disc(d);
    if (d.capability_mask & kDvdKinds) {
        if (Status s = RecogniseDvd(d); Failed(s)) return s;
    }
    if (!c.media_kind && (d.capability_mask & kCdKinds)) {
        if (Status s = RecogniseCd(d); Failed(s)) return s;
    }
    if (Status s = CountSessionsAndTracks(d); Failed(s)) return s;
    if (Status s = TablesAndToc(d); Failed(s)) return s;
    if (!c.media_kind) return Status::kInvalidDiscFormat;
    bool skip_address = false;
    if (want_free_blocks && !c.free_blocks) {
        if (Status s = DetermineFreeBlocks(d, &skip_address); Failed(s)) return s;
    }
    if (!skip_address && c.writable == 1 && !c.next_writable && !IsReaderDrive(d)) {
        int32_t address = -1;
        const Status s =
            GetNextWritableAddress(d, static_cast<uint32_t>(OrUnknown(c.track_count)), &address);
        // An address still at -1 means none was delivered, so next_writable stays unset and does
        // not hold a false value.
        if (address != -1) c.next_writable = address;
        if (Failed(s)) return s;
    }
    return Status::kOk;
}

}  // namespace

Status RecogniseDisc(DiscDrive& d, disc::DiscCache::Lock& cache, bool refresh,
                     bool want_free_blocks) {
    // The drive is asked before the cache is consulted, so a filled cache does not answer for a
    // drive that fails the test.
    if (Status s = mmc::TestUnitReady(d.device); Failed(s)) {
        cache.Clear();
        return s;
    }
    if (refresh) cache.Clear();
    if (cache.state() == disc::CacheState::kFilled && cache->media_kind) return Status::kOk;
    cache.Clear();
    // While this state holds, KindForReading already hands out a kind found by an earlier step,
    // but Known still returns null.
    cache.set_state(disc::CacheState::kFilling);
    Status s = Status::kOk;
    try {
        s = Pass(d, want_free_blocks);
    } catch (...) {
        // Without this, an exception would leave half-read contents behind in the filling state.
        cache.Clear();
        throw;
    }
    if (Failed(s)) {
        cache.Clear();
        return s;
    }
    cache.set_state(disc::CacheState::kFilled);
    return Status::kOk;
}

}  // namespace rv
