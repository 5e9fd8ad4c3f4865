// rvkit: command-line tool over the engine.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rvkit.h"

namespace {

int Usage() {
    std::fputs(
        "usage: rvkit COMMAND [ARGS]\n"
        "  version            engine build and operating system\n"
        "  describe STATUS    text of an engine status or failed drive command\n"
        "                     (decimal, or hexadecimal with 0x)\n",
        stderr);
    return 2;
}

int Version() {
    char build[16] = {};
    int status = RvInit(RV_TRANSPORT_PASS_THROUGH, build);
    if (status != 0) {
        char text[128];
        RvDescribeError(0, status, 1, text);
        std::fprintf(stderr, "rvkit: the engine did not start: %s\n", text);
        return 1;
    }
    int code = 0;
    char os[256] = {};
    RvGetOsVersion(&code, os);
    char stamp[30];
    RvDateStamp(stamp);
    std::printf("RvKit %s\nSystem: %s (code %d)\nTime:   %s\n", build, os, code, stamp);
    RvTerminate();
    return 0;
}

int Describe(const char* arg) {
    char* end = nullptr;
    long long v = std::strtoll(arg, &end, 0);
    if (!end || *end) {
        std::fprintf(stderr, "rvkit: not a status: %s\n", arg);
        return 2;
    }
    int status = static_cast<int>(static_cast<unsigned>(v));
    char text[128] = {};
    int rc = RvDescribeError(0, status, 1, text);
    if (rc != 0) {
        // A failed drive command needs a drive handle; describe the sense triple alone.
        std::printf("Err:%02X-%02X-%02X Cmd:%02X\n", RV_SENSE_KEY(status), RV_ASC(status),
                    RV_ASCQ(status), RV_OPCODE(status));
        return 0;
    }
    std::printf("%s\n", text);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string cmd = argv[1];
    if (cmd == "version") return Version();
    if (cmd == "describe" && argc == 3) return Describe(argv[2]);
    return Usage();
}
