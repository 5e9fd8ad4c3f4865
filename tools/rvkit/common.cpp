#include "common.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "rvkit.h"

int ShowUsage(const char* usage, bool asked, const std::string& problem) {
    if (asked) {
        std::fputs(usage, stdout);
        return kExitDone;
    }
    if (!problem.empty()) std::fprintf(stderr, "rvkit: %s\n", problem.c_str());
    std::fputs(usage, stderr);
    return kExitUsage;
}

int DriveTransport() {
    if (const char* t = std::getenv("RVKIT_TRANSPORT"); t && *t) return std::atoi(t);
    if (const char* v = std::getenv("RVKIT_VDRIVES"); v && *v) return RV_TRANSPORT_HELPER;
    int code = 0;
    RvGetOsVersion(&code, nullptr);
    return code >= 2000 ? RV_TRANSPORT_PASS_THROUGH : RV_TRANSPORT_ASPI;
}

std::string StatusText(int drive, int status) {
    char text[128] = {};
    if (RvDescribeError(drive, status, 1, text) != 0) {
        std::snprintf(text, sizeof text, "Err:%02X-%02X-%02X Cmd:%02X", RV_SENSE_KEY(status),
                      RV_ASC(status), RV_ASCQ(status), RV_OPCODE(status));
    }
    return text;
}

bool ErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}
