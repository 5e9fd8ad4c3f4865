#include <cstring>

#include "core/table_locks.h"
#include "device/scsi_status.h"
#include "device_test_support.h"

namespace rv::test {
namespace {

using Transport = DeviceTest;

TEST(TransportStatus, PacksSenseAndOperationCode) {
    struct Case {
        Status status;
        unsigned key, asc, ascq, op;
        unsigned value;
    } cases[] = {
        {SenseStatus(2, 0x3A, 0x00, 0x00), 2, 0x3A, 0x00, 0x00, 0x823A0000u},
        {SenseStatus(5, 0x24, 0x00, 0x35), 5, 0x24, 0x00, 0x35, 0x85240035u},
        {SenseStatus(3, 0x0C, 0x09, 0x2A), 3, 0x0C, 0x09, 0x2A, 0x830C092Au},
        {TimeoutStatus(0x28), 0xD, 0, 0, 0x28, 0x8D000028u},
        {NoSenseStatus(0x12), 0xC, 0, 0, 0x12, 0x8C000012u},
        // Only the low 4 bits of sense byte 2 are the key.
        {SenseStatus(0x26, 0x28, 0x00, 0x00), 6, 0x28, 0, 0, 0x86280000u},
    };
    for (const Case& c : cases) {
        const int code = Code(c.status);
        EXPECT_EQ(static_cast<unsigned>(code), c.value);
        EXPECT_LT(code, 0);
        EXPECT_TRUE(IsSense(c.status));
        EXPECT_EQ(RV_SENSE_KEY(code), c.key);
        EXPECT_EQ(RV_ASC(code), c.asc);
        EXPECT_EQ(RV_ASCQ(code), c.ascq);
        EXPECT_EQ(RV_OPCODE(code), c.op);
        EXPECT_EQ(SenseKeyOf(c.status), c.key);
        EXPECT_EQ(OpcodeOf(c.status), c.op);
    }
}

TEST_F(Transport, StartChecksTheCodeAgainstTheOperatingSystem) {
    struct Case {
        int code, os_code, expected;
    } cases[] = {
        {RV_TRANSPORT_PASS_THROUGH, 1500, 22},
        {RV_TRANSPORT_PASS_THROUGH, 1100, 22},
        {RV_TRANSPORT_PASS_THROUGH, 2000, 0},
        {RV_TRANSPORT_9X_DRIVER, 2100, 22},
        {RV_TRANSPORT_9X_DRIVER, 2000, 22},
        {RV_TRANSPORT_9X_DRIVER, 1100, 0},
        {RV_TRANSPORT_9X_DRIVER, 1099, 0},
        {RV_TRANSPORT_NT_DRIVER, 1099, 0},
        {RV_TRANSPORT_ASPI, 2100, 0},
        {RV_TRANSPORT_HELPER, 1500, 0},
        {10, 2100, 22},
        {0, 2100, 22},
    };
    for (const Case& c : cases) {
        auto device = std::make_unique<FakeDriverDevice>(DriverKind::Helper);
        EXPECT_EQ(
            Start(c.code,
                  std::make_unique<DriverRoute>(DriverKind::Helper, std::move(device), nullptr),
                  c.os_code),
            c.expected)
            << c.code << " on " << c.os_code;
        EXPECT_EQ(EngineStarted(), c.expected == 0);
        // The table locks live with the transport: none after a refused start.
        EXPECT_EQ(FileTableLock() != nullptr, c.expected == 0);
        EXPECT_EQ(EventTableLock() != nullptr, c.expected == 0);
        Stop();
        EXPECT_EQ(FileTableLock(), nullptr);
        EXPECT_EQ(EventTableLock(), nullptr);
    }
}

TEST_F(Transport, ARouteThatDoesNotOpenLeavesNoTransport) {
    auto system = std::make_unique<FakeSystem>();
    system->open_status = 21;
    SetRouteSystem(std::move(system));
    EXPECT_EQ(RvInit(RV_TRANSPORT_NT_DRIVER, nullptr), 21);
    EXPECT_FALSE(TransportOpen());
    EXPECT_EQ(Code(ExecuteCommand("E:", nullptr, 6, 3, nullptr, 0, 15)), 23);
}

TEST_F(Transport, CommandsNeedATransportAndAKnownName) {
    const uint8_t tur[6] = {};
    EXPECT_EQ(Code(ExecuteCommand("E:", tur, 6, kNoData, nullptr, 0, 15)), 23);
    EXPECT_EQ(Code(DeviceTableEntry(0, nullptr, nullptr, nullptr, nullptr, nullptr)), 23);
    EXPECT_EQ(Code(ExclusiveAccess("E:", 1)), 23);

    ScriptedUnit unit;
    StartHelper({{'E', &unit}});
    EXPECT_EQ(Code(ExecuteCommand("E:", tur, 6, kNoData, nullptr, 0, 15)), 0);
    for (const char* name : {"F:", "e:", "E", "E: ", ""}) {
        EXPECT_EQ(Code(ExecuteCommand(name, tur, 6, kNoData, nullptr, 0, 15)), 24) << name;
        EXPECT_EQ(Code(ExclusiveAccess(name, 1)), 24) << name;
    }
}

TEST_F(Transport, DeviceTableEntriesAreCopiedOutByIndex) {
    ScriptedUnit d, e;
    StartHelper({{'E', &e}, {'D', &d}});
    char name[8];
    int32_t host = -1, target = -1, lun = -1, bus = -1;
    ASSERT_EQ(Code(DeviceTableEntry(0, name, &host, &target, &lun, &bus)), 0);
    EXPECT_STREQ(name, "D:");
    EXPECT_EQ(target, 1);
    EXPECT_EQ(bus, 0) << "the helper driver does not tell the bus";
    ASSERT_EQ(Code(DeviceTableEntry(1, name, nullptr, nullptr, nullptr, nullptr)), 0);
    EXPECT_STREQ(name, "E:");
    for (int index : {-1, 2, 22, 23, 24}) {
        EXPECT_EQ(Code(DeviceTableEntry(index, name, nullptr, nullptr, nullptr, nullptr)), 24)
            << index;
    }
}

}  // namespace
}  // namespace rv::test
