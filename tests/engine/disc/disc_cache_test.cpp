// The disc information cache at the Rv interface: answers from the cache, the -2
// refresh, free blocks only for the call that fills it, the checks and the trace line.
#include <atomic>
#include <cstring>
#include <stdexcept>

#include "../platform/platform_test_support.h"
#include "core/trace.h"
#include "disc_test_support.h"

namespace rv::test {
namespace {

using vdrive::MediaKind;

// Tests the cache first on its own and then through the Rv calls. The lock tests take the cache's
// lock directly and move its state from filling to filled, as a recognition pass does. The fixture
// tests put a vdrive disc behind the engine, recognise it with Kind, and then look at the returned
// values or at the commands in the recorder's log. A forced refresh, a changed disc and a failed
// readiness test each have to replace or drop what was cached.
class DiscCache : public DiscTest {
  protected:
    std::string Disc(const char* name, MediaKind kind) {
        const std::string path = folder_.File(name);
        vdrive::create_disc(path, kind);
        return path;
    }
};

// A filled cache holding a CD-R, as a recognition pass leaves it.
void Fill(disc::DiscCache& cache) {
    // The lock is held from the first state change to the last, so no other thread can see the
    // record half filled.
    disc::DiscCache::Lock lock(cache);
    lock.set_state(disc::CacheState::kFilling);
    lock->media_kind = kMediaCdR;
    lock->track_count = 1;
    lock.set_state(disc::CacheState::kFilled);
}

TEST(DiscCacheLock, AStaleMarkMadeWhileAPassRunsOutlivesThePass) {
    disc::DiscCache cache;
    {
        disc::DiscCache::Lock lock(cache);
        lock.set_state(disc::CacheState::kFilling);
        lock->media_kind = kMediaDvdPlusR;
        lock->layer0_size = 1000;
        // Another thread forgets the disc while the pass holds the lock: it does not wait.
        ASSERT_TRUE(os::test::RunOnThread([&] { cache.MarkStale(); }));
        // Reaching the filled state does not cancel the mark: the disc was forgotten after the
        // pass began, so what the pass read may belong to the old disc.
        lock.set_state(disc::CacheState::kFilled);
    }
    EXPECT_EQ(cache.Known(), nullptr);
    EXPECT_EQ(cache.KnownMediaKind(), std::nullopt);
    // Known gives null for a stale cache, while Copy still gives a record, with the facts about
    // the disc cleared.
    const auto after = cache.Copy();
    EXPECT_EQ(after->media_kind, std::nullopt);
    EXPECT_EQ(OrUnknown(after->layer0_size), 1000) << "kept by a clearing";
    // A pass that starts after the mark makes the contents valid again.
    Fill(cache);
    EXPECT_EQ(cache.KnownMediaKind(), kMediaCdR);
}

TEST(DiscCacheLock, ContentsWithoutTheLockAreRefused) {
    disc::DiscCache cache;
    // Access without the lock throws instead of handing out contents that another thread may be
    // changing.
    EXPECT_THROW(cache.Held(), std::logic_error);
    disc::DiscCache::Lock lock(cache);
    EXPECT_EQ(cache.Held().media_kind, std::nullopt);
    EXPECT_EQ(cache.Peek([](const DiscInfo& c) { return c.media_kind; }), std::nullopt)
        << "a peek on the holding thread reads directly";
    // A second lock on the same thread would otherwise wait for itself, so it throws.
    EXPECT_THROW(disc::DiscCache::Lock{cache}, std::logic_error) << "taken twice by one thread";
    // The lock belongs to a thread: although it is held here, another thread is still refused.
    ASSERT_TRUE(os::test::RunOnThread([&] { EXPECT_THROW(cache.Held(), std::logic_error); }));
}

// Readers, a pass refilling the cache and stale marks from three threads: every read sees
// either no disc or the whole one (the thread sanitizer checks the rest).
TEST(DiscCacheLock, ThreadsShareTheCacheThroughItsLock) {
    disc::DiscCache cache;
    // Both helper threads loop until this is set, so it has to be set before the joins or they
    // would not return.
    std::atomic<bool> done{false};
    os::test::TestThread marker;
    os::test::TestThread reader;
    ASSERT_TRUE(marker.start([&] {
        while (!done.load()) cache.MarkStale();
    }));
    ASSERT_TRUE(reader.start([&] {
        while (!done.load()) {
            if (const auto c = cache.Known()) {
                // Fill writes a track count of 1 in every pass, so any other value would mean a
                // record seen half filled or cleared.
                EXPECT_EQ(OrUnknown(c->track_count), 1);
            }
            if (const std::optional<int32_t> kind = cache.KnownMediaKind()) {
                EXPECT_EQ(*kind, kMediaCdR);
            }
        }
    }));
    for (int i = 0; i < 2000; ++i) Fill(cache);
    done.store(true);
    EXPECT_TRUE(marker.join());
    EXPECT_TRUE(reader.join());
}

TEST_F(DiscCache, CachedAnswersSendOnlyTheReadinessTest) {
    VdriveUnit unit(Disc("a.vd", MediaKind::CdR));
    const int h = Open({&unit});
    ASSERT_EQ(Kind(h), kMediaCdR);
    // Drops the commands of the recognition, so that the log shows only what the second call
    // sends.
    unit.drive.clear_log();
    int free_blocks = 0;
    EXPECT_EQ(Kind(h, false, &free_blocks), kMediaCdR);
    EXPECT_EQ(unit.Opcodes(), std::vector<uint8_t>{0x00});
    // The filling call did not ask for free blocks: a later one gets -1.
    EXPECT_EQ(free_blocks, -1);
}

TEST_F(DiscCache, WithoutAFreeBlocksPointerTheWriteParametersAreNotTouched) {
    VdriveUnit unit(Disc("a.vd", MediaKind::CdR));
    const int h = Open({&unit});
    unit.drive.clear_log();
    ASSERT_EQ(Kind(h), kMediaCdR);
    // 0x55 is MODE SELECT(10), which would change the drive's write parameters.
    for (uint8_t op : unit.Opcodes()) EXPECT_NE(op, 0x55);
    unit.drive.clear_log();
    int free_blocks = 0;
    // The refresh is needed: an answer from the cache would give -1 for free blocks, as the first
    // call did not ask for them.
    ASSERT_EQ(Kind(h, true, &free_blocks), kMediaCdR);
    EXPECT_GT(free_blocks, 0);
    const auto ops = unit.Opcodes();
    EXPECT_NE(std::find(ops.begin(), ops.end(), 0x55), ops.end());
}

TEST_F(DiscCache, RefreshReadsTheNewDiscAfterAChange) {
    VdriveUnit unit(Disc("a.vd", MediaKind::CdR));
    const int h = Open({&unit});
    ASSERT_EQ(Kind(h), kMediaCdR);
    // The disc is swapped behind the engine's back, so the cache still describes the CD-R at this
    // point.
    unit.drive.load(Disc("b.vd", MediaKind::DvdPlusR));
    // The change is reported once (unit attention), which forgets the cache.
    const int changed = Kind(h);
    // Kind returns the status when the call fails. Only bits 24 to 30 are compared, and all of
    // them must be set.
    EXPECT_EQ(changed & 0x7F000000, 0x7F000000);
    EXPECT_EQ(OrUnknown(CacheOf(h).media_kind), -1);
    // The change has been reported by now, so this call gets through to the new disc.
    EXPECT_EQ(Kind(h), kMediaDvdPlusR);
}

TEST_F(DiscCache, OnlyARefreshSeesWhatWasRecordedMeanwhile) {
    const std::string path = folder_.File("rw.vd");
    vdrive::CreateOptions o;
    o.formatted = true;
    vdrive::create_disc(path, MediaKind::DvdPlusRw, o);
    VdriveUnit unit(path);
    const int h = Open({&unit});
    int blank = 0;
    ASSERT_EQ(Kind(h, false, nullptr, &blank), kMediaDvdPlusRw);
    EXPECT_EQ(blank, 1);
    // The sectors go to the recorder through the unit and not through the engine, so nothing tells
    // the cache that the disc is no longer blank.
    unit.WriteSectors(0, MakeImage(40, 40));
    Kind(h, false, nullptr, &blank);
    EXPECT_EQ(blank, 1);
    Kind(h, true, nullptr, &blank);
    EXPECT_EQ(blank, 0);
}

TEST_F(DiscCache, ReadyStatusFindingNoDiscForgetsTheCache) {
    VdriveUnit unit(Disc("a.vd", MediaKind::CdR));
    const int h = Open({&unit});
    ASSERT_EQ(Kind(h), kMediaCdR);
    unit.drive.eject();
    // The failing status call is what drops the cache; the session query then answers 23, the same
    // as for a disc never recognised.
    EXPECT_NE(RvGetReadyStatus(h), 0);
    int first = 0;
    EXPECT_EQ(RvGetDiscSessionInfo(h, 0, &first, nullptr, nullptr), 23);
}

TEST_F(DiscCache, Checks) {
    int kind = 0;
    // No drive is open yet, so even the first handle value gets 23. Once one is open, a wrong
    // handle gets 22.
    EXPECT_EQ(RvGetDiscBasicInfo(RV_DRIVE_HANDLE_BASE, &kind, nullptr, nullptr, nullptr, nullptr),
              23);
    VdriveUnit unit(Disc("a.vd", MediaKind::CdR));
    const int h = Open({&unit});
    EXPECT_EQ(RvGetDiscBasicInfo(h + 1, &kind, nullptr, nullptr, nullptr, nullptr), 22);
    // The pointer for the kind is required, whereas the session call below accepts null for all
    // its outputs.
    EXPECT_EQ(RvGetDiscBasicInfo(h, nullptr, nullptr, nullptr, nullptr, nullptr), 22);
    EXPECT_EQ(RvGetDiscSessionInfo(h, 0, nullptr, nullptr, nullptr), 23);  // not recognised
    // The state of the record is checked before the cache: the session call gives 29 here although
    // the disc is still not recognised, which alone gave 23.
    for (int32_t state : {0, 1}) {
        Record(h).record_state = state;
        EXPECT_EQ(RvGetDiscBasicInfo(h, &kind, nullptr, nullptr, nullptr, nullptr), 29);
        EXPECT_EQ(RvGetDiscSessionInfo(h, 0, nullptr, nullptr, nullptr), 29);
    }
    Record(h).record_state = 2;
    ASSERT_EQ(Kind(h), kMediaCdR);
    EXPECT_EQ(RvGetDiscSessionInfo(h, 0, nullptr, nullptr, nullptr), 0);
    // Sessions count from 0 and a blank CD-R has one, so both 1 and -1 are out of range.
    EXPECT_EQ(RvGetDiscSessionInfo(h, 1, nullptr, nullptr, nullptr), 22);
    EXPECT_EQ(RvGetDiscSessionInfo(h, -1, nullptr, nullptr, nullptr), 22);
}

TEST_F(DiscCache, TraceLinesCarryTheResultsAndTheDrive) {
    // The callback is a plain function with a context pointer, so Add is static and gets the
    // Capture object through that pointer.
    struct Capture {
        std::string all;
        static void Add(void* c, const char* line) { static_cast<Capture*>(c)->all += line; }
    } capture;
    VdriveUnit unit(Disc("a.vd", MediaKind::CdR));
    const int h = Open({&unit});
    SetTraceCallback(&Capture::Add, &capture);
    SetTrace(2, "");
    int kind = 0, blank = 0, writable = 0, free_blocks = 0;
    char name[10] = {};
    ASSERT_EQ(RvGetDiscBasicInfo(h, &kind, &blank, &writable, &free_blocks, name), 0);
    int first = 0, count = 0, flags = 0;
    ASSERT_EQ(RvGetDiscSessionInfo(h, 0, &first, &count, &flags), 0);
    SetTrace(0, "");
    // The callback points to the local capture, so it has to be removed before the test returns.
    SetTraceCallback(nullptr, nullptr);
    char basic[200], session[200];
    // Free blocks, handle and display name are taken from this run, so the expected line does not
    // depend on their values.
    std::snprintf(basic, sizeof basic,
                  "= RvGetDiscBasicInfo ( x%04X E: , *00000002, *1, *1, *%d, CD-R ) on %s\r\n",
                  static_cast<unsigned>(h), free_blocks, Record(h).display_name);
    std::snprintf(session, sizeof session,
                  "= RvGetDiscSessionInfo ( x%04X E:, 0, *0, *1, *x00000100 ) \r\n",
                  static_cast<unsigned>(h));
    EXPECT_NE(capture.all.find(basic), std::string::npos) << capture.all;
    EXPECT_NE(capture.all.find(session), std::string::npos) << capture.all;
    // The status stands in front of the equals sign, which the two expected lines above leave out.
    EXPECT_NE(capture.all.find("x00000000 = RvGetDiscBasicInfo"), std::string::npos);
}

}  // namespace
}  // namespace rv::test
