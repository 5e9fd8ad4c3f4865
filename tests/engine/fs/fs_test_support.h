// Shared helpers of the file-system builder tests: a started engine, trees built
// through the interface, images written to memory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/engine_test_support.h"
#include "api/tree_table.h"
#include "core/trace.h"
#include "fs/disc_time.h"
#include "fs/image_writer.h"
#include "platform/platform.h"
#include "rvkit.h"

namespace rv::test {

// Every test runs with the engine started and tracing off.
class FsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetTrace(0, "");
        SetTraceCallback(nullptr, nullptr);
        RvTerminate();  // a failed test may have left the engine started
        ASSERT_EQ(RvInit(DrivelessTransport(), nullptr), 0);
    }
    void TearDown() override {
        SetTrace(0, "");
        SetTraceCallback(nullptr, nullptr);
        RvTerminate();
    }

    static int NewTree() {
        int h = 0;
        EXPECT_EQ(RvFSInit(&h), 0);
        return h;
    }
    static FsTree& Tree(int handle) { return *LookupTree(handle); }

    static int AddFile(int tree, const char* path, uint32_t size = 0, int32_t modified = 1000,
                       const char* source = "", unsigned extra = 0) {
        return RvFSNewFileEx(tree, path, source, 1000, modified, 0, size, 0, 0, nullptr, extra);
    }
    static int AddDir(int tree, const char* path, unsigned extra = 0) {
        return RvFSNewDirEx(tree, path, 1000, 0, nullptr, extra);
    }
};

// Fixed clock and zone so that images are reproducible.
inline uint32_t FixedMicroseconds() {
    return 0x12345678u;
}
inline WriterEnv FixedEnv() {
    static const FixedTimeZone utc(0, false);
    WriterEnv env;
    env.zone = &utc;
    env.microseconds = FixedMicroseconds;
    return env;
}

// Writes the computed tree's whole image into memory.
inline std::vector<uint8_t> WriteToMemory(FsTree& tree, Status* status = nullptr,
                                          WriterEnv env = FixedEnv()) {
    MemorySink sink(tree.layout.sectorSize);
    const Status s = WriteWholeImage(tree, sink, env);
    if (status)
        *status = s;
    else
        EXPECT_EQ(s, Status::kOk);
    return std::move(sink.bytes);
}

inline const uint8_t* SectorAt(const std::vector<uint8_t>& image, uint32_t n,
                               uint32_t size = 2048) {
    return image.data() + static_cast<size_t>(n) * size;
}

// The narrow (ANSI) spelling of a big-endian UCS-2 text, or false when the system's
// code page cannot spell it (a CJK name under a Western code page).
inline bool AnsiOf(const std::string& ucs2be, std::string* ansi) {
    *ansi = os::Ucs2BEToAnsi(ucs2be);
    return os::AnsiToUcs2BE(*ansi) == ucs2be;
}

inline bool AllZero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

}  // namespace rv::test
