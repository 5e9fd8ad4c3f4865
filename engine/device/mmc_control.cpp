#include "device/mmc_control.h"

#include "device/mmc_send.h"
#include "platform/bytes.h"

namespace rv::mmc {

namespace {

constexpr Cdb kTestUnitReady = {0x00};
constexpr Cdb kStartStopUnit = {0x1B};
constexpr Cdb kPreventAllow = {0x1E};
constexpr Cdb kSynchronizeCache = {0x35};
constexpr Cdb kReadBufferCapacity = {0x5C};
constexpr Cdb kSetCdSpeed = {0xBB};
constexpr Cdb kSetStreaming = {0xB6};
constexpr Cdb kPlayAudio10 = {0x45};
constexpr Cdb kStopPlayScan = {0x4E};

}  // namespace

CommandResult TestUnitReady(const Device& device) {
    Cdb cdb = kTestUnitReady;
    return Send(device, cdb, 6, kNoData, nullptr, 0, 15);
}

CommandResult StartStopUnit(const Device& device, bool immed, bool load_eject, bool start) {
    Cdb cdb = kStartStopUnit;
    cdb[1] = immed ? 1 : 0;
    cdb[4] = static_cast<uint8_t>((load_eject ? 2 : 0) | (start ? 1 : 0));
    return Send(device, cdb, 6, kNoData, nullptr, 0, 25);
}

CommandResult PreventAllowMediumRemoval(const Device& device, bool prevent) {
    Cdb cdb = kPreventAllow;
    cdb[4] = prevent ? 1 : 0;
    return Send(device, cdb, 6, kNoData, nullptr, 0, 10);
}

CommandResult SynchronizeCache(const Device& device, bool immed) {
    Cdb cdb = kSynchronizeCache;
    cdb[1] = immed ? 2 : 0;
    return Send(device, cdb, 10, kNoData, nullptr, 0, immed ? 150 : 180);
}

CommandResult ReadBufferCapacity(const Device& device, uint8_t out[kBufferCapacityLength]) {
    Cdb cdb = kReadBufferCapacity;
    PutBe16(&cdb[7], kBufferCapacityLength);
    return Send(device, cdb, 10, kDataIn, out, kBufferCapacityLength, 10);
}

CommandResult SetCdSpeed(const Device& device, uint16_t read_kbs, uint16_t write_kbs) {
    Cdb cdb = kSetCdSpeed;
    PutBe16(&cdb[2], read_kbs);
    PutBe16(&cdb[4], write_kbs);
    return Send(device, cdb, 12, kNoData, nullptr, 0, 65);
}

CommandResult SetStreaming(const Device& device,
                           const uint8_t descriptor[kStreamingDescriptorLength]) {
    Cdb cdb = kSetStreaming;
    PutBe16(&cdb[9], kStreamingDescriptorLength);
    uint8_t list[kStreamingDescriptorLength];
    for (uint32_t i = 0; i < kStreamingDescriptorLength; ++i) list[i] = descriptor[i];
    return Send(device, cdb, 12, kDataOut, list, kStreamingDescriptorLength, 8);
}

CommandResult PlayAudio10(const Device& device, int32_t lba, uint16_t length) {
    Cdb cdb = kPlayAudio10;
    PutBe32(&cdb[2], static_cast<uint32_t>(lba));
    PutBe16(&cdb[7], length);
    return Send(device, cdb, 10, kNoData, nullptr, 0, 5);
}

CommandResult StopPlayScan(const Device& device) {
    Cdb cdb = kStopPlayScan;
    return Send(device, cdb, 10, kNoData, nullptr, 0, 5);
}

}  // namespace rv::mmc
