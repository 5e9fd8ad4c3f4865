/*
 * Builds the command blocks for reading disc information and sectors, playing audio, and setting
 * modes and speeds. Each function copies a constant template, writes its arguments into the block
 * and passes it to ExecuteCommand with the block length, transfer direction, buffer and time-out.
 * The result of ExecuteCommand is returned unchanged, so interpreting it is left to the caller. No
 * state is kept between calls.
 */
#include "disc/disc_commands.h"

#include <array>
#include <vector>

#include "core/bytes.h"
#include "device/scsi_status.h"
#include "device/transport.h"

namespace rv::disc {

namespace {

using Cdb = std::array<uint8_t, 12>;

// Templates are 12 bytes long to suit the longest block; bytes not listed are zero. The length
// passed to ExecuteCommand, 6, 10 or 12, says how many belong to the command.
constexpr Cdb kReadToc = {0x43};
constexpr Cdb kReadTrackInformation = {0x52};
constexpr Cdb kReadFormatCapacities = {0x23};
constexpr Cdb kReadDvdStructure = {0xAD};
constexpr Cdb kRead12 = {0xA8};
constexpr Cdb kRead10 = {0x28};
constexpr Cdb kReadCd = {0xBE};
constexpr Cdb kGetPerformance = {0xAC};
constexpr Cdb kModeSense6 = {0x1A};
constexpr Cdb kModeSelect6 = {0x15, 0x10};
constexpr Cdb kModeSelect10 = {0x55, 0x10};
constexpr Cdb kReadSubChannel = {0x42, 0, 0x40};
constexpr Cdb kPlayAudio10 = {0x45};
constexpr Cdb kStopPlayScan = {0x4E};
constexpr Cdb kSetCdSpeed = {0xBB};
constexpr Cdb kSetStreaming = {0xB6};

constexpr uint32_t kStreamingDescriptorLength = 28;

}  // namespace

// The allocation goes both into the block and to the transport as the transfer size, so the drive
// and the host agree on the limit. The format keeps its low four bits.
int ReadTocPmaAtip(const char* device, uint8_t format, bool msf, uint8_t track, uint8_t control,
                   uint16_t allocation, uint32_t timeout_s, uint8_t* out) {
    Cdb cdb = kReadToc;
    cdb[1] = msf ? 0x02 : 0x00;
    cdb[2] = format & 0x0F;
    cdb[6] = track;
    PutBe16(&cdb[7], allocation);
    cdb[9] = control;
    return ExecuteCommand(device, cdb.data(), 10, kDataIn, out, allocation, timeout_s);
}

int ReadTrackInformation(const char* device, uint8_t address_type, uint32_t number,
                         uint16_t allocation, uint32_t timeout_s, uint8_t* out) {
    Cdb cdb = kReadTrackInformation;
    // The address type is a two-bit field; it decides how the drive reads number.
    cdb[1] = address_type & 0x03;
    PutBe32(&cdb[2], number);
    PutBe16(&cdb[7], allocation);
    return ExecuteCommand(device, cdb.data(), 10, kDataIn, out, allocation, timeout_s);
}

int ReadFormatCapacities(const char* device, uint16_t allocation, uint8_t* out) {
    Cdb cdb = kReadFormatCapacities;
    PutBe16(&cdb[7], allocation);
    return ExecuteCommand(device, cdb.data(), 10, kDataIn, out, allocation, 8);
}

int ReadDvdStructure(const char* device, uint8_t layer, uint8_t format, uint16_t allocation,
                     uint8_t* out) {
    Cdb cdb = kReadDvdStructure;
    // The address field in bytes 2 to 5 stays zero; layer and format alone choose the structure.
    cdb[6] = layer;
    cdb[7] = format;
    PutBe16(&cdb[8], allocation);
    return ExecuteCommand(device, cdb.data(), 12, kDataIn, out, allocation, 9);
}

// The block counts sectors while length counts bytes, and nothing here compares them: 16 sectors
// of 2048 bytes need a length of 32768.
int Read12(const char* device, uint32_t lba, uint32_t count, uint8_t* out, uint32_t length) {
    Cdb cdb = kRead12;
    PutBe32(&cdb[2], lba);
    PutBe32(&cdb[6], count);
    return ExecuteCommand(device, cdb.data(), 12, kDataIn, out, length, 10);
}

int Read10(const char* device, uint32_t lba, uint32_t count, uint8_t* out, uint32_t length) {
    Cdb cdb = kRead10;
    PutBe32(&cdb[2], lba);
    // This command has a 16-bit sector count, so count must not exceed 65535; 65536 would be sent
    // as 0. Read12 takes a 32-bit count.
    PutBe16(&cdb[7], count);
    return ExecuteCommand(device, cdb.data(), 10, kDataIn, out, length, 10);
}

int ReadCd(const char* device, uint8_t type, uint32_t lba, uint32_t count, uint8_t byte9,
           uint8_t byte10, uint8_t* out, uint32_t length) {
    Cdb cdb = kReadCd;
    // The sector type sits in bits 2 to 4, so type 2 becomes 0x08.
    cdb[1] = static_cast<uint8_t>((type & 0x07) << 2);
    PutBe32(&cdb[2], lba);
    // The count field is three bytes wide, which limits a call to 0xFFFFFF sectors.
    PutBe24(&cdb[6], count);
    cdb[9] = byte9;
    cdb[10] = byte10;
    return ExecuteCommand(device, cdb.data(), 12, kDataIn, out, length, 60);
}

int GetPerformance(const char* device, uint8_t type, uint16_t descriptors, uint32_t allocation,
                   uint32_t timeout_s, uint8_t* out) {
    Cdb cdb = kGetPerformance;
    // The block carries a number of descriptors and no byte length, so allocation only sizes the
    // transfer and must cover the reply header plus that many descriptors.
    PutBe16(&cdb[8], descriptors);
    cdb[10] = type;
    return ExecuteCommand(device, cdb.data(), 12, kDataIn, out, allocation, timeout_s);
}

int ModeSense6(const char* device, uint8_t page, uint8_t allocation, uint8_t* out) {
    Cdb cdb = kModeSense6;
    // The mask keeps the top two bits zero, which selects the current values.
    cdb[2] = page & 0x3F;
    cdb[4] = allocation;
    return ExecuteCommand(device, cdb.data(), 6, kDataIn, out, allocation, 8);
}

// SPC-3 6.7 and 6.8: the mode data length is reserved in MODE SELECT, so it is sent as
// zero whatever the caller's copy of MODE SENSE data holds.
int ModeSelect6(const char* device, const uint8_t* data, uint8_t length) {
    Cdb cdb = kModeSelect6;
    cdb[4] = length;
    // A copy lets the first byte be cleared without changing the caller's data; 255 is the most a
    // one-byte length can ask for, so the array is large enough.
    std::array<uint8_t, 255> list{};
    for (uint32_t i = 0; i < length; ++i) list[i] = data[i];
    if (length > 0) list[0] = 0;
    return ExecuteCommand(device, cdb.data(), 6, kDataOut, list.data(), length, 25);
}

int ModeSelect10(const char* device, const uint8_t* data, uint16_t length) {
    Cdb cdb = kModeSelect10;
    PutBe16(&cdb[7], length);
    std::vector<uint8_t> list(data, data + length);
    // The 10-byte form has a two-byte mode data length, so both bytes are cleared.
    if (length > 1) list[0] = list[1] = 0;
    return ExecuteCommand(device, cdb.data(), 10, kDataOut, list.data(), length, 25);
}

int ReadSubChannel(const char* device, bool msf, uint8_t format, uint8_t track, uint16_t allocation,
                   uint32_t timeout_s, uint8_t* out) {
    Cdb cdb = kReadSubChannel;
    // Selects minutes, seconds and frames for the addresses in the reply; otherwise they are block
    // addresses.
    if (msf) cdb[1] = 0x02;
    cdb[3] = format;
    cdb[6] = track;
    PutBe16(&cdb[7], allocation);
    return ExecuteCommand(device, cdb.data(), 10, kDataIn, out, allocation, timeout_s);
}

int PlayAudio10(const char* device, int32_t lba, uint16_t length) {
    Cdb cdb = kPlayAudio10;
    // The cast keeps the two's complement bits, so a start before sector 0 such as -150 is sent as
    // FF FF FF 6A.
    PutBe32(&cdb[2], static_cast<uint32_t>(lba));
    PutBe16(&cdb[7], length);
    return ExecuteCommand(device, cdb.data(), 10, kNoData, nullptr, 0, 5);
}

int StopPlayScan(const char* device) {
    Cdb cdb = kStopPlayScan;
    return ExecuteCommand(device, cdb.data(), 10, kNoData, nullptr, 0, 5);
}

// Both speeds are sent as 16-bit values: 176 kilobytes per second becomes 00 B0.
int SetCdSpeed(const char* device, uint16_t read_kbs, uint16_t write_kbs) {
    Cdb cdb = kSetCdSpeed;
    PutBe16(&cdb[2], read_kbs);
    PutBe16(&cdb[4], write_kbs);
    return ExecuteCommand(device, cdb.data(), 12, kNoData, nullptr, 0, 65);
}

int SetStreaming(const char* device, const uint8_t descriptor[28]) {
    Cdb cdb = kSetStreaming;
    // The parameter list length is in bytes 9 and 10 and goes out as 00 1C; it must equal the
    // number of bytes sent below.
    PutBe16(&cdb[9], kStreamingDescriptorLength);
    uint8_t list[kStreamingDescriptorLength];
    for (uint32_t i = 0; i < kStreamingDescriptorLength; ++i) list[i] = descriptor[i];
    return ExecuteCommand(device, cdb.data(), 12, kDataOut, list, kStreamingDescriptorLength, 8);
}

}  // namespace rv::disc
