#include "device/mmc_read.h"

#include "device/mmc_send.h"
#include "platform/bytes.h"

namespace rv::mmc {

namespace {

constexpr Cdb kReadDiscInformation = {0x51};
constexpr Cdb kReadToc = {0x43};
constexpr Cdb kReadTrackInformation = {0x52};
constexpr Cdb kReadFormatCapacities = {0x23};
constexpr Cdb kReadDvdStructure = {0xAD};
constexpr Cdb kGetPerformance = {0xAC};
constexpr Cdb kReadSubChannel = {0x42, 0, 0x40};
constexpr Cdb kRead12 = {0xA8};
constexpr Cdb kRead10 = {0x28};
constexpr Cdb kReadCd = {0xBE};

}  // namespace

CommandResult ReadDiscInformation(const Device& device, uint8_t out[kDiscInformationLength]) {
    Cdb cdb = kReadDiscInformation;
    PutBe16(&cdb[7], kDiscInformationLength);
    return Send(device, cdb, 10, kDataIn, out, kDiscInformationLength, 35);
}

CommandResult ReadTocPmaAtip(const Device& device, uint8_t format, bool msf, uint8_t track,
                             uint8_t control, uint16_t allocation, uint32_t timeout_s,
                             uint8_t* out) {
    Cdb cdb = kReadToc;
    cdb[1] = msf ? 0x02 : 0x00;
    cdb[2] = format & 0x0F;
    cdb[6] = track;
    PutBe16(&cdb[7], allocation);
    cdb[9] = control;
    return Send(device, cdb, 10, kDataIn, out, allocation, timeout_s);
}

CommandResult ReadTrackInformation(const Device& device, uint8_t address_type, uint32_t number,
                                   uint16_t allocation, uint32_t timeout_s, uint8_t* out) {
    Cdb cdb = kReadTrackInformation;
    cdb[1] = address_type & 0x03;
    PutBe32(&cdb[2], number);
    PutBe16(&cdb[7], allocation);
    return Send(device, cdb, 10, kDataIn, out, allocation, timeout_s);
}

CommandResult ReadFormatCapacities(const Device& device, uint16_t allocation, uint8_t* out) {
    Cdb cdb = kReadFormatCapacities;
    PutBe16(&cdb[7], allocation);
    return Send(device, cdb, 10, kDataIn, out, allocation, 8);
}

CommandResult ReadDvdStructure(const Device& device, uint8_t layer, uint8_t format,
                               uint16_t allocation, uint8_t* out) {
    Cdb cdb = kReadDvdStructure;
    cdb[6] = layer;
    cdb[7] = format;
    PutBe16(&cdb[8], allocation);
    return Send(device, cdb, 12, kDataIn, out, allocation, 9);
}

CommandResult GetPerformance(const Device& device, uint8_t type, uint16_t descriptors,
                             uint32_t allocation, uint32_t timeout_s, uint8_t* out) {
    Cdb cdb = kGetPerformance;
    PutBe16(&cdb[8], descriptors);
    cdb[10] = type;
    return Send(device, cdb, 12, kDataIn, out, allocation, timeout_s);
}

CommandResult ReadSubChannel(const Device& device, bool msf, uint8_t format, uint8_t track,
                             uint16_t allocation, uint32_t timeout_s, uint8_t* out) {
    Cdb cdb = kReadSubChannel;
    if (msf) cdb[1] = 0x02;
    cdb[3] = format;
    cdb[6] = track;
    PutBe16(&cdb[7], allocation);
    return Send(device, cdb, 10, kDataIn, out, allocation, timeout_s);
}

CommandResult Read12(const Device& device, uint32_t lba, uint32_t count, uint8_t* out,
                     uint32_t length) {
    Cdb cdb = kRead12;
    PutBe32(&cdb[2], lba);
    PutBe32(&cdb[6], count);
    return Send(device, cdb, 12, kDataIn, out, length, 10);
}

CommandResult Read10(const Device& device, uint32_t lba, uint32_t count, uint8_t* out,
                     uint32_t length) {
    Cdb cdb = kRead10;
    PutBe32(&cdb[2], lba);
    PutBe16(&cdb[7], count);
    return Send(device, cdb, 10, kDataIn, out, length, 10);
}

CommandResult ReadCd(const Device& device, uint8_t type, uint32_t lba, uint32_t count,
                     uint8_t byte9, uint8_t byte10, uint8_t* out, uint32_t length) {
    Cdb cdb = kReadCd;
    cdb[1] = static_cast<uint8_t>((type & 0x07) << 2);
    PutBe32(&cdb[2], lba);
    PutBe24(&cdb[6], count);
    cdb[9] = byte9;
    cdb[10] = byte10;
    return Send(device, cdb, 12, kDataIn, out, length, 60);
}

}  // namespace rv::mmc
