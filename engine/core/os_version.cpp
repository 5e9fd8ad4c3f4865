/*
 * Turns the system's version numbers into a family code and a readable text. QueryOsVersion feeds
 * the running system's version to MapOsVersion, which writes neither output for an unknown
 * platform.
 */
#include "core/os_version.h"

#include <cstdio>

namespace rv {

bool MapOsVersion(const os::VersionInfo& v, int* code, std::string* text) {
    int c = 0;
    const char* name = nullptr;
    switch (v.platform) {
        case os::Platform::WinNT:
            if (v.major <= 4) {
                c = 1500, name = "Windows NT 4.0";
            } else if (v.major == 5 && v.minor == 0) {
                c = 2000, name = "Windows 2000";
            } else {
                // Every NT version after 5.0 is reported as this one.
                c = 2100, name = "Windows XP";
            }
            break;
        case os::Platform::Win9x:
            if (v.minor == 0) {
                c = 1095, name = "Windows 95";
            } else if (v.minor == 10) {
                // The comparison is exact, including the spaces on both sides of the letter.
                if (v.service == " A ") {
                    c = 1099, name = "Windows 98SE";
                } else {
                    c = 1098, name = "Windows 98";
                }
            } else {
                c = 1100, name = "Windows ME";
            }
            break;
        case os::Platform::Posix:
            c = kPosixOsCode, name = "Linux";
            break;
        case os::Platform::Unknown:
            return false;
    }
    if (code) *code = c;
    if (text) {
        std::string t = name;
        if (!v.service.empty()) t += " " + v.service;
        char ver[48];
        // Windows 9x keeps the major and minor version in the upper half of the build number, so
        // only the low 16 bits are printed: 0x040A08AE gives 2222.
        std::snprintf(ver, sizeof ver, " Ver. %u.%u.%u", v.major, v.minor, v.build & 0xFFFFu);
        *text = t + ver;
    }
    return true;
}

int QueryOsVersion(int* code, std::string* text) {
    return MapOsVersion(os::QueryVersion(), code, text) ? 0 : 21;
}

}  // namespace rv
