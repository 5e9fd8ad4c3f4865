/*
 * Checks that a buffer begins at the requested alignment or a stricter minimum, that its whole
 * size can be written, that moves and swaps hand over the same memory without copying, and that
 * requests which cannot be met throw.
 */
#include "core/aligned_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace rv {
namespace {

TEST(AlignedBuffer, StartsAtTheAlignmentAndHoldsItsSize) {
    const struct {
        size_t size;
        size_t alignment;
        size_t expected;
    } cases[] = {
        {1, 1, AlignedBuffer::kCopyAlignment},     // below a cache line: a cache line
        {2048, 0, AlignedBuffer::kCopyAlignment},  // 0: no alignment asked
        {300000, 64, 64},                          // a block the allocator maps on its own
        {131072, 4096, 4096},                      // an adapter's page alignment
        {5, 65536, 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        AlignedBuffer b(c.size, c.alignment);
        ASSERT_TRUE(b);
        EXPECT_EQ(b.size(), c.size);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.get()) % c.expected, 0u);
        std::memset(b.get(), 0x5A, b.size());  // the whole size is the buffer's (ASan)
        EXPECT_EQ(b.get()[c.size - 1], 0x5A);
    }
}

TEST(AlignedBuffer, MovesAndSwapsKeepTheBytesAndLeaveTheSourceEmpty) {
    AlignedBuffer a(100);
    a.get()[99] = 7;
    uint8_t* const bytes = a.get();
    AlignedBuffer b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(b.get(), bytes);
    AlignedBuffer c(10);
    // Before the swap b holds the 100 bytes and c its own 10; afterwards it is the reverse, so b
    // still owns memory when it is next assigned to.
    c.swap(b);
    EXPECT_EQ(c.get(), bytes);
    EXPECT_EQ(c.get()[99], 7);
    EXPECT_EQ(b.size(), 10u);
    b = std::move(c);
    EXPECT_EQ(b.get(), bytes);
    EXPECT_EQ(b.size(), 100u);
    EXPECT_FALSE(c);
}

TEST(AlignedBuffer, ImpossibleRequestsThrowBadAlloc) {
    // Ten is all that can be added to this size before size_t wraps, so the alignment no longer
    // fits.
    EXPECT_THROW(AlignedBuffer(SIZE_MAX - 10), std::bad_alloc) << "size plus alignment overflows";
    // 96 is 64 + 32, so two bits are set.
    EXPECT_THROW(AlignedBuffer(16, 96), std::bad_alloc) << "not a power of two";
}

}  // namespace
}  // namespace rv
