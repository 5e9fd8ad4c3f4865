/*
 * Builds the command blocks for recording. Each function copies a constant 12-byte template that
 * starts with the operation code, patches the fields it needs in big-endian order and hands the
 * copy to Send. Template bytes that are neither listed nor patched go out as zero.
 */
#include "device/mmc_write.h"

#include "device/mmc_send.h"
#include "platform/bytes.h"

namespace rv::mmc {

namespace {

constexpr Cdb kWrite10 = {0x2A};
constexpr Cdb kReserveTrack = {0x53};
constexpr Cdb kCloseTrackSession = {0x5B};
constexpr Cdb kFormatUnit = {0x04};
constexpr Cdb kSendDiscStructure = {0xBF};
constexpr Cdb kSendOpc = {0x54, 0x01};
constexpr Cdb kSendCueSheet = {0x5D};

}  // namespace

CommandResult Write10(const Device& device, int32_t lba, uint32_t count, const uint8_t* data,
                      uint32_t length) {
    Cdb cdb = kWrite10;
    // The cast keeps the bits of a negative address: lba -150 goes out as FF FF FF 6A.
    PutBe32(&cdb[2], static_cast<uint32_t>(lba));
    // The field is two bytes, so count must not exceed 65535; the caller keeps length in step with
    // it.
    PutBe16(&cdb[7], count);
    return Send(device, cdb, 10, kDataOut, const_cast<uint8_t*>(data), length, 160);
}

CommandResult ReserveTrack(const Device& device, uint32_t sectors) {
    Cdb cdb = kReserveTrack;
    PutBe32(&cdb[5], sectors);
    return Send(device, cdb, 10, kNoData, nullptr, 0, 30);
}

CommandResult CloseTrackSession(const Device& device, bool immed, uint8_t function, uint16_t track,
                                uint32_t timeout_s) {
    Cdb cdb = kCloseTrackSession;
    cdb[1] = immed ? 1 : 0;
    cdb[2] = function;
    PutBe16(&cdb[4], track);
    return Send(device, cdb, 10, kNoData, nullptr, 0, timeout_s);
}

CommandResult FormatUnit(const Device& device, uint8_t byte1,
                         const uint8_t params[kFormatListLength]) {
    Cdb cdb = kFormatUnit;
    cdb[1] = byte1;
    uint8_t list[kFormatListLength];
    // The local copy gives Send the writable pointer it takes, and sizeof list is 12, whereas
    // sizeof params would be the size of a pointer.
    for (uint32_t i = 0; i < kFormatListLength; ++i) list[i] = params[i];
    return Send(device, cdb, 6, kDataOut, list, sizeof list, 50);
}

CommandResult SendDiscStructure(const Device& device, uint8_t format, const uint8_t* params,
                                uint16_t length, uint32_t timeout_s) {
    Cdb cdb = kSendDiscStructure;
    cdb[7] = format;
    PutBe16(&cdb[8], length);
    return Send(device, cdb, 12, kDataOut, const_cast<uint8_t*>(params), length, timeout_s);
}

CommandResult SendOpcInformation(const Device& device) {
    Cdb cdb = kSendOpc;
    return Send(device, cdb, 10, kNoData, nullptr, 0, 35);
}

CommandResult SendCueSheet(const Device& device, const uint8_t* data, uint32_t length) {
    Cdb cdb = kSendCueSheet;
    // Three bytes, 6 to 8: a length of 0x120 is stored as 00 01 20.
    PutBe24(&cdb[6], length);
    return Send(device, cdb, 10, kDataOut, const_cast<uint8_t*>(data), length, 5);
}

}  // namespace rv::mmc
