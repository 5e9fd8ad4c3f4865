// Helpers the engine offers to the application: system version, waits, date stamp.
#include <cstdio>
#include <cstring>

#include "api/export.h"
#include "core/date_stamp.h"
#include "core/os_version.h"
#include "platform/platform.h"
#include "rvkit.h"

using namespace rv;

extern "C" int RvGetOsVersion(int* code, char* text) {
    return api::Untraced([&] {
        std::string t;
        const Status status = StatusOf(QueryOsVersion(code, text ? &t : nullptr));
        if (Ok(status) && text) std::strcpy(text, t.c_str());
        return status;
    });
}

extern "C" void RvSleep(unsigned milliseconds) {
    os::Event never(true, false);
    never.wait(milliseconds);
}

extern "C" void RvPumpWait(unsigned milliseconds) {
    os::PumpWait(milliseconds);
}

extern "C" void RvDateStamp(char* text) {
    std::memset(text, 0, 30);
    // No exception leaves the interface: without memory the text stays empty.
    try {
        const std::string s = FormatDateStamp(os::UtcNow(), os::LocalOffsetSeconds());
        std::memcpy(text, s.c_str(), s.size() < 29 ? s.size() : 29);
    } catch (...) {
    }
}
