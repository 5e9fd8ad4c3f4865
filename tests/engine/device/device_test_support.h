// The device tests' fixture: the engine started on a fake route, stopped afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/engine_tables.h"
#include "device/aspi_route.h"
#include "device/driver_route.h"
#include "device/passthrough_route.h"
#include "device/transport.h"
#include "disc/disc_drive.h"
#include "fake_routes.h"
#include "rvkit.h"

namespace rv::test {

inline int CodeOf(DriverKind kind) {
    return kind == DriverKind::Nt      ? RV_TRANSPORT_NT_DRIVER
           : kind == DriverKind::Win9x ? RV_TRANSPORT_9X_DRIVER
                                       : RV_TRANSPORT_HELPER;
}

inline const char* NameOf(DriverKind kind) {
    return kind == DriverKind::Nt ? "Nt" : kind == DriverKind::Win9x ? "Win9x" : "Helper";
}

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override { Stop(); }
    void TearDown() override { Stop(); }

    static void Stop() {
        for (auto& d : Engine().drives) {
            if (d) d->record_state = -1;
        }
        if (EngineStarted()) RvTerminate();
        SetRouteSystem(nullptr);
    }

    // Starts the engine with transport `code` on `route`; the system reports `os_code`.
    static int Start(int code, std::unique_ptr<Route> route, int os_code = 2100) {
        auto system = std::make_unique<FakeSystem>();
        system->os_code = os_code;
        system->route = std::move(route);
        SetRouteSystem(std::move(system));
        return RvInit(code, nullptr);
    }

    // Starts a driver route over a fake device holding `devices`.
    FakeDriverDevice* StartDriver(DriverKind kind, std::vector<FakeDevice> devices,
                                  std::unique_ptr<os::DriveNames> names = nullptr) {
        auto device = std::make_unique<FakeDriverDevice>(kind);
        device->devices = std::move(devices);
        FakeDriverDevice* raw = device.get();
        if (!names) names = std::make_unique<FakeNames>();
        EXPECT_EQ(Start(CodeOf(kind),
                        std::make_unique<DriverRoute>(kind, std::move(device), std::move(names)),
                        kind == DriverKind::Win9x ? 1099 : 2100),
                  0);
        return raw;
    }

    // The helper driver with one unit per letter, scanned.
    FakeDriverDevice* StartHelper(const std::vector<std::pair<char, Unit*>>& units) {
        std::vector<FakeDevice> devices;
        uint8_t target = 0;
        for (const auto& [letter, unit] : units) {
            FakeDevice d;
            d.unit = unit;
            d.letter = letter;
            d.target = target++;
            devices.push_back(d);
        }
        FakeDriverDevice* device = StartDriver(DriverKind::Helper, devices);
        int count = 0;
        const int scanned = RvScanDrives(&count, nullptr);
        EXPECT_TRUE(scanned == 0 || scanned == 1) << scanned;
        return device;
    }

    static std::vector<std::string> Names(const char* list) {
        std::vector<std::string> out;
        for (const char* p = list; *p; p += std::strlen(p) + 1) out.emplace_back(p);
        return out;
    }
};

// Marks a drive's disc information cache filled, as a recognition pass leaves it.
inline void MarkCacheFilled(DiscDrive& d) {
    disc::DiscCache::Lock cache(d.disc_cache);
    cache.set_state(disc::CacheState::kFilled);
}
// Whether the cache still counts as filled (no stale mark since).
inline bool CacheFilled(DiscDrive& d) {
    disc::DiscCache::Lock cache(d.disc_cache);
    return cache.state() == disc::CacheState::kFilled;
}

}  // namespace rv::test
