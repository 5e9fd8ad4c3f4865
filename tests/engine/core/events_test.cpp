// The engine's events seen from several threads, and before the engine starts.
#include <atomic>

#include "engine_test_support.h"
#include "platform/platform.h"

namespace rv::test {
namespace {

// One wait on an event on a thread of its own.
struct Waiter {
    int handle = 0;
    uint32_t ms = 0;
    std::atomic<bool> started{false};
    std::atomic<int> result{-1};
    os::Thread thread;

    static void Main(void* arg) {
        auto* w = static_cast<Waiter*>(arg);
        w->started.store(true);
        w->result.store(RvEventWait(w->handle, w->ms));
    }
    bool Start(int h, uint32_t wait_ms) {
        handle = h;
        ms = wait_ms;
        return thread.start(Main, this, 64 * 1024, os::ThreadPriority::Normal);
    }
    int Join() {
        thread.join(os::kInfinite);
        return result.load();
    }
};

using Events = EngineTest;

TEST_F(Events, EveryEventCallNeedsTheStartedEngineFirst) {
    // 23 comes before any check of the arguments, as with every other function.
    for (int pass = 0; pass < 2; ++pass) {
        int h = 0;
        EXPECT_EQ(RvEventCreate(&h), 23) << pass;
        EXPECT_EQ(RvEventCreate(nullptr), 23) << pass;
        for (int handle : {201, 0, 233}) {
            EXPECT_EQ(RvEventSet(handle, 1), 23) << handle;
            EXPECT_EQ(RvEventWait(handle, 0), 23) << handle;
            EXPECT_EQ(RvEventClose(handle), 23) << handle;
        }
        // Once more after a life of the engine.
        ASSERT_EQ(RvInit(Transport(), nullptr), 0);
        ASSERT_EQ(RvTerminate(), 0);
    }
}

TEST_F(Events, ClosingAnEventOthersWaitOnLeavesTheirWaitsWhole) {
    ASSERT_EQ(RvInit(Transport(), nullptr), 0);
    // Each round closes the event while a waiter may be inside its wait: the wait ends
    // as a timeout (it had the event) or finds the handle closed, never on a freed event.
    for (int round = 0; round < 20; ++round) {
        int h = 0;
        ASSERT_EQ(RvEventCreate(&h), 0);
        Waiter w;
        ASSERT_TRUE(w.Start(h, 60));
        while (!w.started.load()) os::Sleep(0);
        os::Sleep(static_cast<uint32_t>(10 + round % 5));
        EXPECT_EQ(RvEventClose(h), 0);
        const int waited = w.Join();
        EXPECT_TRUE(waited == 1 || waited == 22) << waited;
        EXPECT_EQ(RvEventSet(h, 1), 22) << "closed";
        EXPECT_EQ(RvEventWait(h, 0), 22) << "closed";
    }
    // A signal given before the close reaches the waiter that holds the event.
    int h = 0;
    ASSERT_EQ(RvEventCreate(&h), 0);
    Waiter w;
    ASSERT_TRUE(w.Start(h, 5000));
    os::Sleep(20);
    ASSERT_EQ(RvEventSet(h, 1), 0);
    ASSERT_EQ(RvEventClose(h), 0);
    const int waited = w.Join();
    EXPECT_TRUE(waited == 0 || waited == 22) << waited;
}

}  // namespace
}  // namespace rv::test
