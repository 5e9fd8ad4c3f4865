// Shared fixtures for the engine core tests: a stopped engine, tracing captured.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/engine_tables.h"
#include "core/trace.h"
#include "rvkit.h"

namespace rv::test {

// Collects trace lines handed to the callback.
struct TraceCapture {
    std::vector<std::string> lines;
    static void Collect(void* context, const char* line) {
        static_cast<TraceCapture*>(context)->lines.emplace_back(line);
    }
    std::string joined() const {
        std::string all;
        for (const auto& l : lines) all += l;
        return all;
    }
};

// The transport every system can start without a drive: pass-through from Windows 2000
// on and on Linux, ASPI on the 9x family, which has no pass-through.
inline int DrivelessTransport() {
    int os_code = 0;
    RvGetOsVersion(&os_code, nullptr);
    return os_code >= 2000 ? RV_TRANSPORT_PASS_THROUGH : RV_TRANSPORT_ASPI;
}

// Every test starts and ends with the engine stopped and tracing off.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        SetTrace(0, "");
        SetTraceCallback(nullptr, nullptr);
        for (auto& d : Engine().drives) {
            if (d) d->record_state = -1;
        }
        if (EngineStarted()) RvTerminate();
        SetTraceProgramPathForTest(nullptr);
        ResetTraceForTest();
    }

    // Puts a drive record named `name` into `slot`, as opening a drive handle would.
    static int AddDrive(int slot, const char* name) {
        auto record = std::make_unique<DiscDrive>();
        ResetDriveFields(*record);
        std::snprintf(record->device_name, sizeof record->device_name, "%s", name);
        Engine().drives[static_cast<size_t>(slot)] = std::move(record);
        return kDriveHandleBase + slot;
    }

    // The transport the running system starts without a drive: pass-through from
    // Windows 2000 on and on Linux; ASPI on the 9x family, which has no pass-through
    // (Wine brings an ASPI library of its own).
    static int Transport() { return DrivelessTransport(); }
};

}  // namespace rv::test
