#include "device/mmc_commands.h"

#include <array>

#include "core/bytes.h"
#include "device/scsi_status.h"
#include "device/transport.h"

namespace rv {

namespace {

using Cdb = std::array<uint8_t, 12>;

constexpr Cdb kInquiry = {0x12, 0, 0, 0, 0x24, 0};
constexpr Cdb kGetConfiguration = {0x46};
constexpr Cdb kModeSense10 = {0x5A};
constexpr Cdb kTestUnitReady = {0x00};
constexpr Cdb kStartStopUnit = {0x1B};
constexpr Cdb kPreventAllow = {0x1E};
constexpr Cdb kSynchronizeCache = {0x35};
constexpr Cdb kReadDiscInformation = {0x51};
constexpr Cdb kReadBufferCapacity = {0x5C};

}  // namespace

int Inquiry(const char* device, uint8_t out[kInquiryTransfer]) {
    Cdb cdb = kInquiry;
    return ExecuteCommand(device, cdb.data(), 6, kDataIn, out, kInquiryTransfer, 3);
}

int GetConfiguration(const char* device, uint8_t request_type, uint16_t feature,
                     uint8_t out[kConfigurationTransfer], uint32_t timeout_s) {
    Cdb cdb = kGetConfiguration;
    cdb[1] = request_type;
    PutBe16(&cdb[2], feature);
    PutBe16(&cdb[7], kConfigurationTransfer);
    return ExecuteCommand(device, cdb.data(), 10, kDataIn, out, kConfigurationTransfer, timeout_s);
}

int ModeSense10(const char* device, uint8_t page, uint16_t allocation, uint8_t* out) {
    Cdb cdb = kModeSense10;
    cdb[2] = page;
    PutBe16(&cdb[7], allocation);
    return ExecuteCommand(device, cdb.data(), 10, kDataIn, out, allocation, 8);
}

int TestUnitReady(const char* device) {
    Cdb cdb = kTestUnitReady;
    return ExecuteCommand(device, cdb.data(), 6, kNoData, nullptr, 0, 15);
}

int StartStopUnit(const char* device, bool immed, bool load_eject, bool start) {
    Cdb cdb = kStartStopUnit;
    cdb[1] = immed ? 1 : 0;
    cdb[4] = static_cast<uint8_t>((load_eject ? 2 : 0) | (start ? 1 : 0));
    return ExecuteCommand(device, cdb.data(), 6, kNoData, nullptr, 0, 25);
}

int PreventAllowMediumRemoval(const char* device, bool prevent) {
    Cdb cdb = kPreventAllow;
    cdb[4] = prevent ? 1 : 0;
    return ExecuteCommand(device, cdb.data(), 6, kNoData, nullptr, 0, 10);
}

int SynchronizeCache(const char* device, bool immed) {
    Cdb cdb = kSynchronizeCache;
    cdb[1] = immed ? 2 : 0;
    return ExecuteCommand(device, cdb.data(), 10, kNoData, nullptr, 0, immed ? 150 : 180);
}

int ReadDiscInformation(const char* device, uint8_t out[kDiscInformationLength]) {
    Cdb cdb = kReadDiscInformation;
    PutBe16(&cdb[7], kDiscInformationLength);
    return ExecuteCommand(device, cdb.data(), 10, kDataIn, out, kDiscInformationLength, 35);
}

int ReadBufferCapacity(const char* device, uint8_t out[kBufferCapacityLength]) {
    Cdb cdb = kReadBufferCapacity;
    PutBe16(&cdb[7], kBufferCapacityLength);
    return ExecuteCommand(device, cdb.data(), 10, kDataIn, out, kBufferCapacityLength, 10);
}

}  // namespace rv
