#include <cstring>

#include "core/date_stamp.h"
#include "core/os_version.h"
#include "core/size64.h"
#include "core/source_files.h"
#include "engine_test_support.h"
#include "record/edc.h"

namespace rv::test {
namespace {

using Frame = EngineTest;

TEST_F(Frame, StartsOnceAndStopsOnce) {
    char version[16] = {};
    EXPECT_EQ(RvInit(Transport(), version), 0);
    EXPECT_STREQ(version, "2.0.329");
    EXPECT_EQ(RvInit(Transport(), nullptr), 23);
    EXPECT_EQ(RvTerminate(), 0);
    EXPECT_EQ(RvTerminate(), 23);
    // A second life of the engine in the same process.
    EXPECT_EQ(RvInit(Transport(), nullptr), 0);
    EXPECT_EQ(RvTerminate(), 0);
}

TEST_F(Frame, RejectsTransportCodesThatDoNotExistOrDoNotFit) {
    for (int code : {0, 5, 10, 15, 68, 70, -1}) {
        EXPECT_EQ(RvInit(code, nullptr), 22) << code;
        EXPECT_FALSE(EngineStarted());
    }
    int os_code = 0;
    ASSERT_EQ(RvGetOsVersion(&os_code, nullptr), 0);
    // The 9x driver only fits systems up to 1100.
    if (os_code > 1100) {
        EXPECT_EQ(RvInit(RV_TRANSPORT_9X_DRIVER, nullptr), 22);
    }
}

TEST_F(Frame, RoutesThatCannotBeOpenedLeaveTheEngineStopped) {
    // The engine's NT driver is not installed on the test machines; Wine brings an ASPI
    // library of its own, Linux none.
#ifdef _WIN32
    for (int code : {RV_TRANSPORT_NT_DRIVER}) {
#else
    for (int code : {RV_TRANSPORT_NT_DRIVER, RV_TRANSPORT_ASPI}) {
#endif
        EXPECT_EQ(RvInit(code, nullptr), 21) << code;
        EXPECT_FALSE(EngineStarted());
        EXPECT_EQ(RvInit(Transport(), nullptr), 0) << "a failed start must leave no transport";
        EXPECT_EQ(RvTerminate(), 0);
    }
}

TEST_F(Frame, StartEmptiesTheTablesAndBuildsTheEdcTable) {
    AddDrive(3, "E:");
    EngineFiles().files[2] = std::make_unique<EngineFile>();
    ASSERT_EQ(RvInit(Transport(), nullptr), 0);
    EXPECT_EQ(LookupDrive(kDriveHandleBase + 3), nullptr);
    EXPECT_EQ(EngineFiles().files[2], nullptr) << "the transport's start empties the file table";
    EXPECT_EQ(EngineEdcTable()[1], 0x90910101u);
}

TEST_F(Frame, TerminateIsRefusedOnceARecordingHasRun) {
    ASSERT_EQ(RvInit(Transport(), nullptr), 0);
    int handle = AddDrive(0, "E:");
    LookupDrive(handle)->record_state = 2;
    EXPECT_EQ(RvTerminate(), 23);
    EXPECT_TRUE(EngineStarted());
    EXPECT_NE(LookupDrive(handle), nullptr) << "nothing is freed";
    LookupDrive(handle)->record_state = 0;
    EXPECT_EQ(RvTerminate(), 0);
    EXPECT_EQ(LookupDrive(handle), nullptr);
}

TEST_F(Frame, DriveHandlesAreCheckedByRangeAndSlot) {
    ASSERT_EQ(RvInit(Transport(), nullptr), 0);
    int first = AddDrive(0, "D:");
    int last = AddDrive(kDriveSlots - 1, "h1t2");
    EXPECT_EQ(first, 26985);
    EXPECT_EQ(last, 27112);
    EXPECT_NE(LookupDrive(first), nullptr);
    EXPECT_NE(LookupDrive(last), nullptr);
    for (int bad : {26984, 27113, 26986, 0, -1}) EXPECT_EQ(LookupDrive(bad), nullptr) << bad;
    EXPECT_EQ(DriveHandleOf(LookupDrive(last)), 27112);
    DiscDrive stranger{};
    EXPECT_EQ(DriveHandleOf(&stranger), 27113);
    EXPECT_STREQ(DriveNameForTrace(first), "D:");
    EXPECT_STREQ(DriveNameForTrace(26984), "(NULL)");
}

TEST_F(Frame, EventsNeedTheEngineAndRunOutAfterThirtyTwo) {
    int h = 0;
    EXPECT_EQ(RvEventCreate(&h), 23);
    ASSERT_EQ(RvInit(Transport(), nullptr), 0);
    EXPECT_EQ(RvEventCreate(nullptr), 22);
    std::vector<int> handles;
    for (int i = 0; i < kEventSlots; ++i) {
        ASSERT_EQ(RvEventCreate(&h), 0);
        EXPECT_EQ(h, 201 + i) << "lowest free slot first";
        handles.push_back(h);
    }
    EXPECT_EQ(RvEventCreate(&h), 27);
    ASSERT_EQ(RvEventClose(205), 0);
    ASSERT_EQ(RvEventCreate(&h), 0);
    EXPECT_EQ(h, 205);
    for (int handle : handles) EXPECT_EQ(RvEventClose(handle), 0);
    EXPECT_EQ(RvEventClose(201), 22) << "already closed";
}

TEST_F(Frame, EventsAreManualResetAndWaitsTimeOut) {
    ASSERT_EQ(RvInit(Transport(), nullptr), 0);
    int h = 0;
    ASSERT_EQ(RvEventCreate(&h), 0);
    EXPECT_EQ(RvEventWait(h, 10), 1) << "created not signalled";
    EXPECT_EQ(RvEventSet(h, 1), 0);
    EXPECT_EQ(RvEventWait(h, 10), 0);
    EXPECT_EQ(RvEventWait(h, 10), 0) << "manual reset: stays signalled";
    EXPECT_EQ(RvEventSet(h, 0), 0);
    EXPECT_EQ(RvEventWait(h, 10), 1);
    for (int bad : {200, 233, h + 1}) {
        EXPECT_EQ(RvEventSet(bad, 1), 22) << bad;
        EXPECT_EQ(RvEventWait(bad, 0), 22) << bad;
        EXPECT_EQ(RvEventClose(bad), 22) << bad;
    }
    EXPECT_EQ(RvEventClose(h), 0);
}

TEST(OsVersion, MapsEveryFamilyAndVersion) {
    struct Case {
        os::Platform platform;
        uint32_t major, minor, build;
        const char* service;
        int code;
        const char* text;
    } cases[] = {
        {os::Platform::Win9x, 4, 0, 950, "", 1095, "Windows 95 Ver. 4.0.950"},
        {os::Platform::Win9x, 4, 10, 0x040A08AE, " A ", 1099, "Windows 98SE  A  Ver. 4.10.2222"},
        {os::Platform::Win9x, 4, 10, 1998, "", 1098, "Windows 98 Ver. 4.10.1998"},
        {os::Platform::Win9x, 4, 10, 1998, " B ", 1098, "Windows 98  B  Ver. 4.10.1998"},
        {os::Platform::Win9x, 4, 90, 3000, "", 1100, "Windows ME Ver. 4.90.3000"},
        {os::Platform::WinNT, 4, 0, 1381, "Service Pack 6", 1500,
         "Windows NT 4.0 Service Pack 6 Ver. 4.0.1381"},
        {os::Platform::WinNT, 5, 0, 2195, "Service Pack 4", 2000,
         "Windows 2000 Service Pack 4 Ver. 5.0.2195"},
        {os::Platform::WinNT, 5, 1, 2600, "Service Pack 3", 2100,
         "Windows XP Service Pack 3 Ver. 5.1.2600"},
        {os::Platform::WinNT, 10, 0, 19045, "", 2100, "Windows XP Ver. 10.0.19045"},
        {os::Platform::Posix, 6, 1, 0, "6.1.0-18-amd64", 3000, "Linux 6.1.0-18-amd64 Ver. 6.1.0"},
    };
    for (const auto& c : cases) {
        os::VersionInfo v;
        v.platform = c.platform;
        v.major = c.major;
        v.minor = c.minor;
        v.build = c.build;
        v.service = c.service;
        int code = 0;
        std::string text;
        ASSERT_TRUE(MapOsVersion(v, &code, &text)) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(text, c.text);
    }
    os::VersionInfo unknown;
    EXPECT_FALSE(MapOsVersion(unknown, nullptr, nullptr));
}

TEST(OsVersion, TheRunningSystemHasACodeOfItsFamily) {
    int code = 0;
    char text[256] = {};
    ASSERT_EQ(RvGetOsVersion(&code, text), 0);
    // The 9x family fits the 9x driver (1100 and lower), the others pass-through.
    if (os::QueryVersion().platform == os::Platform::Win9x) {
        EXPECT_LE(code, 1100) << text;
    } else {
        EXPECT_GE(code, 2000) << text;
    }
    EXPECT_NE(std::strstr(text, " Ver. "), nullptr) << text;
    EXPECT_EQ(RvGetOsVersion(nullptr, nullptr), 0);
}

TEST(DateStamp, FormatsUniversalTimeAndTheZoneInQuarterHours) {
    os::CalendarTime t{2006, 3, 29, 8, 26, 13, 512, 3};
    EXPECT_EQ(FormatDateStamp(t, 3600), "2006-03-29 08:26:13:000 +04");
    os::CalendarTime jan{2027, 1, 5, 23, 59, 59, 0, 2};
    EXPECT_EQ(FormatDateStamp(jan, 0), "2027-01-05 23:59:59:000 +00");
    EXPECT_EQ(FormatDateStamp(jan, -5 * 3600), "2027-01-05 23:59:59:000 -20");
    EXPECT_EQ(FormatDateStamp(jan, 5 * 3600 + 1800), "2027-01-05 23:59:59:000 +22");

    char text[30];
    std::memset(text, 'x', sizeof text);
    RvDateStamp(text);
    EXPECT_EQ(std::strlen(text), 27u) << text;
}

TEST(Size64, AddsSubtractsAndDividesAcrossTheHalves) {
    EXPECT_EQ(Add({0, 0xFFFFFFFFu}, 1).value(), 0x100000000ull);
    EXPECT_EQ(Add({1, 5}, 7).value(), 0x10000000Cull);
    EXPECT_EQ(Subtract({1, 0}, 1).value(), 0xFFFFFFFFull);
    EXPECT_EQ(Subtract({0, 9}, 4).value(), 5u);
    EXPECT_EQ(DivideRoundUp(Size64::From(0), 2048), 0u);
    EXPECT_EQ(DivideRoundUp(Size64::From(1), 2048), 1u);
    EXPECT_EQ(DivideRoundUp(Size64::From(2048), 2048), 1u);
    EXPECT_EQ(DivideRoundUp(Size64::From(2049), 2048), 2u);
    EXPECT_EQ(DivideRoundUp(Size64::From(5ull << 30), 2048), 2621440u);
    EXPECT_EQ(DivideRoundUp(Size64::From(12345), 0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace rv::test
