#include "device/mmc_identify.h"

#include "device/mmc_send.h"
#include "platform/bytes.h"

namespace rv::mmc {

namespace {

constexpr Cdb kInquiry = {0x12, 0, 0, 0, 0x24, 0};
constexpr Cdb kGetConfiguration = {0x46};

}  // namespace

CommandResult Inquiry(const Device& device, uint8_t out[kInquiryTransfer]) {
    Cdb cdb = kInquiry;
    return Send(device, cdb, 6, kDataIn, out, kInquiryTransfer, 3);
}

CommandResult GetConfiguration(const Device& device, uint8_t request_type, uint16_t feature,
                               uint8_t out[kConfigurationTransfer], uint32_t timeout_s) {
    Cdb cdb = kGetConfiguration;
    cdb[1] = request_type;
    PutBe16(&cdb[2], feature);
    PutBe16(&cdb[7], kConfigurationTransfer);
    return Send(device, cdb, 10, kDataIn, out, kConfigurationTransfer, timeout_s);
}

}  // namespace rv::mmc
