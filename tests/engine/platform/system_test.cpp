// Clocks, waits, calendar times, version and process facts, libraries and devices of the
// platform layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform_test_support.h"

namespace rv::os {
namespace {

TEST(PlatformClock, TickAndCounterMoveForwardAcrossSleep) {
    ASSERT_GT(CounterFrequency(), 0u);
    uint32_t tick = TickCount();
    uint64_t counter = CounterValue();
    Sleep(50);
    uint32_t ticks = TickCount() - tick;  // unsigned difference survives the wrap
    uint64_t counts = CounterValue() - counter;
    EXPECT_GE(ticks, 35u);
    EXPECT_LT(ticks, 60000u);
    EXPECT_GE(counts * 1000 / CounterFrequency(), 35u) << "counter and frequency disagree";
    EXPECT_LT(counts * 1000 / CounterFrequency(), 60000u);
}

TEST(PlatformClock, CounterNeverGoesBack) {
    uint64_t last = CounterValue();
    for (int i = 0; i < 10000; ++i) {
        uint64_t now = CounterValue();
        ASSERT_GE(now, last);
        last = now;
    }
    Sleep(0);  // yields and returns
}

TEST(PlatformClock, PumpWaitWaitsItsTime) {
    for (uint32_t ms : {0u, 60u}) {
        uint32_t before = TickCount();
        PumpWait(ms);
        uint32_t took = TickCount() - before;
        EXPECT_GE(took + 20, ms);
        EXPECT_LT(took, ms + 5000);
    }
}

#ifdef _WIN32
TEST(PlatformClock, PumpWaitDispatchesQueuedMessagesAndKeepsQuitForTheCaller) {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes sure the thread has a queue
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER + 7, 0, 0));
    PumpWait(0);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 7, WM_USER + 7, PM_REMOVE))
        << "the posted message was not taken from the queue";

    PostQuitMessage(3);
    PumpWait(0);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}
#endif

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

long long SecondsOf(const CalendarTime& t) {
    return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

void ExpectPlausible(const CalendarTime& t, const char* what) {
    EXPECT_GE(t.year, 2020) << what;
    EXPECT_TRUE(t.month >= 1 && t.month <= 12) << what;
    EXPECT_TRUE(t.day >= 1 && t.day <= 31) << what;
    EXPECT_TRUE(t.hour >= 0 && t.hour <= 23) << what;
    EXPECT_TRUE(t.minute >= 0 && t.minute <= 59) << what;
    EXPECT_TRUE(t.second >= 0 && t.second <= 60) << what;
    EXPECT_TRUE(t.millisecond >= 0 && t.millisecond <= 999) << what;
    // The weekday agrees with the date (1970-01-01 was a Thursday).
    EXPECT_EQ(t.weekday, static_cast<int>((DaysFromCivil(t.year, t.month, t.day) + 4) % 7)) << what;
}

TEST(PlatformCalendar, LocalAndUniversalTimesDifferByTheZoneOffset) {
    CalendarTime utc = UtcNow();
    CalendarTime local = LocalNow();
    long offset = LocalOffsetSeconds();
    ExpectPlausible(utc, "UtcNow");
    ExpectPlausible(local, "LocalNow");
    EXPECT_LE(offset < 0 ? -offset : offset, 14 * 3600);
    long long diff = SecondsOf(local) - SecondsOf(utc);
    EXPECT_NEAR(static_cast<double>(diff), static_cast<double>(offset), 2.0);
}

TEST(PlatformCalendar, LocalTimeTextIsTheCalendarTextOfNow) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Retried when the clock passes a minute between the two readings.
    for (int attempt = 0; attempt < 3; ++attempt) {
        CalendarTime now = LocalNow();
        std::string text = LocalTimeText();
        char expected[32];
        std::snprintf(expected, sizeof expected, "%s %s %02d %02d:%02d", kDays[now.weekday],
                      kMonths[now.month - 1], now.day, now.hour, now.minute);
        if (text.compare(0, 16, expected) != 0 && attempt < 2) continue;
        ASSERT_EQ(text.size(), 24u) << text;
        EXPECT_EQ(text.substr(0, 16), expected);
        EXPECT_EQ(text[16], ':');
        EXPECT_EQ(text[19], ' ');
        EXPECT_EQ(text.substr(20), std::to_string(now.year));
        break;
    }
}

TEST(PlatformSystem, VersionNamesThisPlatform) {
    VersionInfo v = QueryVersion();
#ifdef _WIN32
    EXPECT_TRUE(v.platform == Platform::Win9x || v.platform == Platform::WinNT);
    EXPECT_GE(v.major, 4u);
#else
    EXPECT_EQ(v.platform, Platform::Posix);
    EXPECT_GE(v.major, 2u);
    EXPECT_FALSE(v.service.empty());
#endif
}

TEST(PlatformSystem, ProgramPathNamesThisTestProgram) {
    std::string path = ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(FileExists(path.c_str())) << path;
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    EXPECT_EQ(CompareNoCase(name.substr(0, 12), "engine_tests"), 0) << path;
}

TEST(PlatformSystem, EnvironmentValuesOfAnyLength) {
    EXPECT_EQ(GetEnv("RVKIT_PLATFORM_TEST_NEVER_SET"), "");
    // Longer than a first guess of the buffer size.
    std::string value(700, 'v');
    value += "end";
    test::SetEnv("RVKIT_PLATFORM_TEST_VALUE", value.c_str());
    EXPECT_EQ(GetEnv("RVKIT_PLATFORM_TEST_VALUE"), value);
    EXPECT_FALSE(GetEnv("PATH").empty());
}

TEST(PlatformLibrary, LoadsASystemLibraryAndFindsItsSymbols) {
#ifdef _WIN32
    const char* library = "kernel32.dll";
    const char* symbol = "GetTickCount";
#else
    const char* library = "libc.so.6";
    const char* symbol = "getpid";
#endif
    void* lib = LoadLibrary(library);
    ASSERT_NE(lib, nullptr);
    EXPECT_NE(LibrarySymbol(lib, symbol), nullptr);
    EXPECT_EQ(LibrarySymbol(lib, "RvNoSuchSymbol"), nullptr);
    FreeLibrary(lib);
    EXPECT_EQ(LoadLibrary("rv_no_such_library.dll"), nullptr);
}

TEST(PlatformDevice, MissingDriverDeviceGivesMinusOne) {
#ifdef _WIN32
    const char* device = "\\\\.\\RvNoSuchDevice";
#else
    const char* device = "/dev/rv_no_such_device";
#endif
    EXPECT_EQ(OpenDriverDevice(device), -1);
    CloseDriverDevice(-1);  // closing "none" is harmless
}

}  // namespace
}  // namespace rv::os
