#include "common.h"

#include <cstdio>
#include <cstdlib>

#include "rvkit.h"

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
