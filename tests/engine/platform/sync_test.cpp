// Named mutexes, the in-process lock, events and threads of the platform layer.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "platform/platform.h"
#include "platform_test_support.h"

namespace rv::os {
namespace {

using test::RunOnThread;
using test::TestThread;

// True when another thread obtains `m` within `ms` (and releases it again).
bool OtherThreadObtains(NamedMutex& m, uint32_t ms) {
    bool got = false;
    // The wait has to run on another thread, because the mutex is recursive and its owner would
    // always obtain it. The same thread also releases it, as ownership belongs to the thread.
    // RunOnThread joins before got is read.
    EXPECT_TRUE(RunOnThread([&] {
        got = m.wait(ms);
        if (got) m.release();
    }));
    return got;
}

TEST(PlatformNamedMutex, ObjectsWithOneNameShareTheMutex) {
    NamedMutex a("Rv test shared Mutex");
    NamedMutex b("Rv test shared Mutex");
    NamedMutex other("Rv test other Mutex");
    ASSERT_TRUE(a.valid() && b.valid() && other.valid());

    ASSERT_TRUE(a.wait(0));
    // Held through a, yet refused through b: the name decides which mutex is meant, not the
    // object.
    EXPECT_FALSE(OtherThreadObtains(b, 50));
    EXPECT_TRUE(OtherThreadObtains(other, 0));
    a.release();
    EXPECT_TRUE(OtherThreadObtains(b, 1000));
}

TEST(PlatformNamedMutex, RecursiveForTheOwner) {
    NamedMutex m("Rv test recursive Mutex");
    ASSERT_TRUE(m.wait(0));
    ASSERT_TRUE(m.wait(0));
    m.release();
    EXPECT_FALSE(OtherThreadObtains(m, 20)) << "one release of two waits keeps it owned";
    m.release();
    EXPECT_TRUE(OtherThreadObtains(m, 1000));
}

TEST(PlatformNamedMutex, TimedWaitFailsWhileAnotherThreadHoldsIt) {
    NamedMutex m("Rv test timed Mutex");
    // The two events fix the order: held reports that the lock is taken, and done lets the holder
    // end its scope.
    Event held, done;
    TestThread holder;
    ASSERT_TRUE(holder.start([&] {
        MutexLock lock(m, kInfinite);
        held.set();
        done.wait(kInfinite);
    }));
    // Without this wait the main thread could obtain the mutex before the holder does.
    ASSERT_TRUE(held.wait(5000));

    uint32_t before = TickCount();
    EXPECT_FALSE(m.wait(100));
    // Tick granularity on Windows is about 16 ms.
    EXPECT_GE(TickCount() - before, 80u) << "the wait gave up early";
    {
        // The guard is constructed even when its wait times out, so code that uses a timeout has
        // to ask held() before it relies on the lock.
        MutexLock lock(m, 0);
        EXPECT_FALSE(lock.held());
    }
    done.set();
    ASSERT_TRUE(holder.join());
    MutexLock lock(m, 1000);
    EXPECT_TRUE(lock.held()) << "free again once the holder ended its scope";
}

TEST(PlatformNamedMutex, UnnamedMutexesAreIndependent) {
    // A null name and an empty one both mean an unnamed mutex. If they were treated as a shared
    // name, b would be refused while a is held.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        NamedMutex a(name);
        NamedMutex b(name);
        ASSERT_TRUE(a.wait(0));
        EXPECT_TRUE(OtherThreadObtains(b, 0)) << "name \"" << (name ? name : "(null)") << "\"";
        a.release();
    }
}

TEST(PlatformLock, ExcludesOtherThreadsAndIsRecursive) {
    Lock lock;
    // Deliberately not atomic: if the lock failed to exclude, increments could be lost and the
    // total could miss 2 * 20000 = 40000.
    long counter = 0;
    auto add = [&] {
        for (int i = 0; i < 20000; ++i) {
            std::lock_guard<Lock> outer(lock);
            std::lock_guard<Lock> inner(lock);  // re-entered by the owner
            ++counter;
        }
    };
    TestThread t1, t2;
    ASSERT_TRUE(t1.start(add));
    ASSERT_TRUE(t2.start(add));
    ASSERT_TRUE(t1.join());
    ASSERT_TRUE(t2.join());
    EXPECT_EQ(counter, 40000);
}

// The second wait tells the modes apart: a manual event stays set for both waits, while the first
// wait uses up an automatic one.
struct EventCase {
    const char* name;
    bool manual;
    bool initially_set;
    bool set;
    bool first_wait, second_wait;  // two zero waits in a row
};

TEST(PlatformEvent, ResetModesAndInitialState) {
    const EventCase cases[] = {
        {"manual, set", true, false, true, true, true},
        {"manual, never set", true, false, false, false, false},
        {"manual, initially set", true, true, false, true, true},
        {"auto, set", false, false, true, true, false},
        {"auto, initially set", false, true, false, true, false},
    };
    for (const EventCase& c : cases) {
        Event e(c.manual, c.initially_set);
        ASSERT_TRUE(e.valid());
        if (c.set) e.set();
        EXPECT_EQ(e.wait(0), c.first_wait) << c.name;
        EXPECT_EQ(e.wait(0), c.second_wait) << c.name;
        e.reset();
        EXPECT_FALSE(e.wait(0)) << c.name << " after reset";
    }
}

TEST(PlatformEvent, TimedWaitRunsItsTimeAndSetWakesAnotherThread) {
    Event e;
    uint32_t before = TickCount();
    EXPECT_FALSE(e.wait(60));
    // Less than the 60 ms asked for, since the tick count moves in coarse steps.
    EXPECT_GE(TickCount() - before, 40u);

    Event started;
    std::atomic<bool> woke{false};
    TestThread waiter;
    ASSERT_TRUE(waiter.start([&] {
        started.set();
        woke = e.wait(kInfinite);
    }));
    // The waiter is now running but may not have reached its wait yet. That does no harm, because
    // the event stays set until it gets there.
    ASSERT_TRUE(started.wait(5000));
    e.set();
    ASSERT_TRUE(waiter.join());
    EXPECT_TRUE(woke);
    EXPECT_TRUE(e.wait(0)) << "a manual-reset event stays set after waking a waiter";
}

TEST(PlatformEvent, NativeHandleSignalsTheEvent) {
    Event e;
    ASSERT_NE(e.native(), nullptr);
#ifdef _WIN32
    ASSERT_TRUE(SetEvent(static_cast<HANDLE>(e.native())));
#else
    // Here native() gives a pointer to an Event, whereas on Windows it gives the HANDLE that
    // SetEvent takes.
    static_cast<Event*>(e.native())->set();
#endif
    EXPECT_TRUE(e.wait(0));
}

// Uses a good part of a small stack, so that a stack size passed in the wrong unit fails.
void UseStack(void* arg) {
    // volatile keeps the compiler from dropping the accesses, so the 48 KiB are really touched.
    volatile unsigned char block[48 * 1024];
    for (size_t i = 0; i < sizeof block; i += 512) block[i] = static_cast<unsigned char>(i);
    unsigned sum = 0;
    for (size_t i = 0; i < sizeof block; i += 512) sum += block[i];
    // Every stored byte is 0, because i is a multiple of 512 and only its low byte is kept. The
    // added 1 is what tells a finished run from the initial 0.
    static_cast<std::atomic<unsigned>*>(arg)->store(sum + 1);
}

TEST(PlatformThread, RunsEntryWithSmallStackAtEitherPriority) {
    for (ThreadPriority priority : {ThreadPriority::Normal, ThreadPriority::Highest}) {
        std::atomic<unsigned> result{0};
        Thread t;
        ASSERT_TRUE(t.start(UseStack, &result, 128 * 1024, priority));
        // The entry may have returned by now, so this check relies on a finished thread counting
        // as running until it is joined.
        EXPECT_TRUE(t.running());
        ASSERT_TRUE(t.join(10000));
        EXPECT_NE(result.load(), 0u);
        EXPECT_FALSE(t.running()) << "a joined thread is released";
    }
}

TEST(PlatformThread, JoinTimesOutWhileRunningAndThreadCanBeStartedAgain) {
    Event go;
    TestThread t;
    ASSERT_TRUE(t.start([&] { go.wait(kInfinite); }));
    // A join that times out leaves the thread running and joinable, so it can be repeated once go
    // is set.
    EXPECT_FALSE(t.join(30));
    EXPECT_TRUE(t.thread().running());
    go.set();
    ASSERT_TRUE(t.join());

    std::atomic<int> runs{0};
    // TestThread keeps the function in a member that the thread runs from, so a second start has
    // to come after a successful join.
    ASSERT_TRUE(t.start([&] { ++runs; }));
    ASSERT_TRUE(t.join());
    EXPECT_EQ(runs.load(), 1);
}

TEST(PlatformThread, ThreadIdsDifferBetweenThreadsAndStayFixedWithinOne) {
    uint32_t main_id = CurrentThreadId();
    EXPECT_EQ(CurrentThreadId(), main_id);
    uint32_t first = 0, second = 0;
    ASSERT_TRUE(RunOnThread([&] {
        first = CurrentThreadId();
        second = CurrentThreadId();
    }));
    EXPECT_EQ(first, second);
    // The main thread is still alive, so its id can't have been given to the other thread.
    EXPECT_NE(first, main_id);
}

}  // namespace
}  // namespace rv::os
