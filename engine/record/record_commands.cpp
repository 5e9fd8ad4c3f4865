#include "record/record_commands.h"

#include <array>

#include "core/bytes.h"
#include "device/scsi_status.h"
#include "device/transport.h"

namespace rv::rec {

namespace {

using Cdb = std::array<uint8_t, 12>;

constexpr Cdb kWrite10 = {0x2A};
constexpr Cdb kReserveTrack = {0x53};
constexpr Cdb kCloseTrackSession = {0x5B};
constexpr Cdb kFormatUnit = {0x04};
constexpr Cdb kSendDiscStructure = {0xBF};
constexpr Cdb kModeSelect10 = {0x55, 0x10};
constexpr Cdb kSendOpc = {0x54, 0x01};
constexpr Cdb kSendCueSheet = {0x5D};

}  // namespace

int Write10(const char* device, int32_t lba, uint32_t count, const uint8_t* data, uint32_t length) {
    Cdb cdb = kWrite10;
    PutBe32(&cdb[2], static_cast<uint32_t>(lba));
    PutBe16(&cdb[7], count);
    return ExecuteCommand(device, cdb.data(), 10, kDataOut, const_cast<uint8_t*>(data), length,
                          160);
}

int ReserveTrack(const char* device, uint32_t sectors) {
    Cdb cdb = kReserveTrack;
    PutBe32(&cdb[5], sectors);
    return ExecuteCommand(device, cdb.data(), 10, kNoData, nullptr, 0, 30);
}

int CloseTrackSession(const char* device, bool immed, uint8_t function, uint16_t track,
                      uint32_t timeout_s) {
    Cdb cdb = kCloseTrackSession;
    cdb[1] = immed ? 1 : 0;
    cdb[2] = function;
    PutBe16(&cdb[4], track);
    return ExecuteCommand(device, cdb.data(), 10, kNoData, nullptr, 0, timeout_s);
}

int FormatUnit(const char* device, uint8_t byte1, const uint8_t params[12]) {
    Cdb cdb = kFormatUnit;
    cdb[1] = byte1;
    uint8_t list[12];
    for (int i = 0; i < 12; ++i) list[i] = params[i];
    return ExecuteCommand(device, cdb.data(), 6, kDataOut, list, sizeof list, 50);
}

int SendDiscStructure(const char* device, uint8_t format, const uint8_t* params, uint16_t length,
                      uint32_t timeout_s) {
    Cdb cdb = kSendDiscStructure;
    cdb[7] = format;
    PutBe16(&cdb[8], length);
    return ExecuteCommand(device, cdb.data(), 12, kDataOut, const_cast<uint8_t*>(params), length,
                          timeout_s);
}

int ModeSelect10(const char* device, const uint8_t* data, uint16_t length, uint32_t timeout_s) {
    Cdb cdb = kModeSelect10;
    PutBe16(&cdb[7], length);
    return ExecuteCommand(device, cdb.data(), 10, kDataOut, const_cast<uint8_t*>(data), length,
                          timeout_s);
}

int SendOpcInformation(const char* device) {
    Cdb cdb = kSendOpc;
    return ExecuteCommand(device, cdb.data(), 10, kNoData, nullptr, 0, 35);
}

int SendCueSheet(const char* device, const uint8_t* data, uint32_t length) {
    Cdb cdb = kSendCueSheet;
    PutBe24(&cdb[6], length);
    return ExecuteCommand(device, cdb.data(), 10, kDataOut, const_cast<uint8_t*>(data), length, 5);
}

}  // namespace rv::rec
