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

namespace {

std::string LeftOutReason(int status, bool dvd) {
    char text[96];
    switch (status) {
        case rvclient::kLeftOutNameTooLong:
            std::snprintf(
                text, sizeof text, "the name is longer than %u characters (the limit on %s)",
                static_cast<unsigned>(dvd ? rvclient::kDvdNameLimit : rvclient::kCdNameLimit),
                dvd ? "DVDs" : "CDs");
            return text;
        case rvclient::kLeftOutPathTooLong:
            return "the path is longer than 511 bytes (the limit of the engine)";
        case rvclient::kLeftOutLoop:
            return "the folder is one of the folders it lies in (a link back up the tree)";
        default:
            return StatusText(0, status);
    }
}

}  // namespace

bool ListLeftOut(const rvclient::SkippedList& skipped, bool dvd) {
    if (skipped.count() == 0) return false;
    for (const auto& item : skipped.items()) {
        std::fprintf(stderr, "rvkit: left out: %s: %s\n", item.path.c_str(),
                     LeftOutReason(item.status, dvd).c_str());
    }
    std::fprintf(stderr, "rvkit: %u source%s left out\n", static_cast<unsigned>(skipped.count()),
                 skipped.count() == 1 ? " was" : "s were");
    return true;
}
