// vdrive's rvvxd.vxd reached as a program reaches the engine's Windows 9x driver: CreateFile of
// "\\.\RvVXD", then DeviceIoControl with its list and execute codes. Wine offers this only in
// Windows 98 SE mode (elsewhere the handle cannot be opened and the tests skip). The library is
// loaded from the build tree first, so that Wine's load of "rvvxd.vxd" finds it.
#include <windows.h>

#include <cstring>

#include "mmc.h"
#include "rvvxd.h"
#include "stand_in_discs.h"

namespace vdrive::test {
namespace {

using namespace vdrive::vxd;

struct Outcome {
    bool accepted = false;  // DeviceIoControl returned TRUE, or pending
    uint32_t completion = 0xFFFFFFFF;
    std::vector<uint8_t> sense;
};

// The driver reads VDRIVE_VXD_DISCS once and keeps its discs for the process: one load for
// the whole suite.
class VdriveVxd : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        discs = new StandInDiscs("vdrive_vxd_suite", "VDRIVE_VXD_DISCS");
        LoadLibraryA(windows_path(VDRIVE_VXD_DLL).c_str());
        device = CreateFileA("\\\\.\\RvVXD", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    }

    static void TearDownTestSuite() {
        EXPECT_EQ(discs->remove(), "");
        delete discs;
        discs = nullptr;
    }

    void SetUp() override {
        if (device == INVALID_HANDLE_VALUE)
            GTEST_SKIP() << "\\\\.\\RvVXD cannot be opened (error " << GetLastError()
                         << "); run under Wine in Windows 98 SE mode";
    }

    // One request block through "execute", overlapped or not; waits for its event.
    Outcome execute(uint8_t target, std::vector<uint8_t> cdb, uint8_t direction,
                    std::vector<uint8_t>* data, bool overlapped = true) {
        uint8_t block[kBlockSize] = {};
        block[kTarget] = target;
        put_le32(block + kTimeoutMs, 10000);
        block[kCdbLength] = uint8_t(cdb.size());
        std::memcpy(block + kCdb, cdb.data(), cdb.size());
        const uint32_t len = data ? uint32_t(data->size()) : 0;
        block[kDirection] = len == 0 ? kDataOut : direction;
        put_le32(block + kDataLength, len);
        put_le32(block + kDataAddress,
                 uint32_t(reinterpret_cast<uintptr_t>(data ? data->data() : nullptr)));
        put_le32(block + kCompletion, 0xFFFFFFFF);
        uint8_t reply[4] = {};
        DWORD got = 0;
        OVERLAPPED ov{};
        ov.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        Outcome o;
        const BOOL done = DeviceIoControl(device, kExecute, block, sizeof block, reply,
                                          sizeof reply, &got, overlapped ? &ov : nullptr);
        if (done) {
            o.accepted = true;
        } else if (overlapped && GetLastError() == ERROR_IO_PENDING) {
            EXPECT_EQ(get_le32(reply), kReplyPending);
            o.accepted = WaitForSingleObject(ov.hEvent, 10000) == WAIT_OBJECT_0;
        }
        CloseHandle(ov.hEvent);
        o.completion = get_le32(block + kCompletion);
        o.sense.assign(block + kSense, block + kSense + kSenseSize);
        return o;
    }

    static inline StandInDiscs* discs = nullptr;
    static inline HANDLE device = INVALID_HANDLE_VALUE;
};

TEST_F(VdriveVxd, ListsTheDrivesWithLetters) {
    uint8_t list[kListSize];
    std::memset(list, 0xAA, sizeof list);
    DWORD got = 0;
    ASSERT_TRUE(DeviceIoControl(device, kListDevices, nullptr, 0, list, sizeof list, &got, nullptr))
        << GetLastError();
    const uint8_t expected[] = {0, 0, 0, 0, 'E', 0, 1, 0, 0, 'F', kListEnd};
    EXPECT_EQ(std::vector<uint8_t>(list, list + sizeof expected),
              std::vector<uint8_t>(expected, expected + sizeof expected));
    EXPECT_EQ(got, 3 * kListEntrySize);
}

TEST_F(VdriveVxd, InquiryAndTestUnitReadyThroughExecute) {
    std::vector<uint8_t> inq(36);
    Outcome o = execute(0, {0x12, 0, 0, 0, 36, 0}, kDataIn, &inq);  // no attention
    ASSERT_TRUE(o.accepted);
    EXPECT_EQ(o.completion, kCompletionGood);
    EXPECT_EQ(inq[0], 0x05);
    EXPECT_EQ(std::string(inq.begin() + 8, inq.begin() + 13), "BRENK");
    // The power-on unit attention comes back as sense in the block, then the drive is ready.
    o = execute(0, {0x00, 0, 0, 0, 0, 0}, kNoData, nullptr);
    ASSERT_TRUE(o.accepted);
    if (o.completion != kCompletionGood) {
        EXPECT_NE(o.completion, kCompletionTimedOut);
        EXPECT_EQ(o.sense[0], 0x70);
        EXPECT_EQ(o.sense[2] & 0x0F, 0x06);
        o = execute(0, {0x00, 0, 0, 0, 0, 0}, kNoData, nullptr);
    }
    EXPECT_EQ(o.completion, kCompletionGood);
    EXPECT_EQ(o.sense[2], 0);
    // Without an overlapped structure the request completes before the call returns.
    inq.assign(36, 0);
    o = execute(0, {0x12, 0, 0, 0, 36, 0}, kDataIn, &inq, false);
    EXPECT_TRUE(o.accepted);
    EXPECT_EQ(o.completion, kCompletionGood);
    EXPECT_EQ(inq[0], 0x05);
    // The empty drive (after its power-on attention): "no medium".
    for (int i = 0; i < 2; ++i) o = execute(1, {0x00, 0, 0, 0, 0, 0}, kNoData, nullptr);
    EXPECT_NE(o.completion, kCompletionGood);
    EXPECT_NE(o.completion, kCompletionTimedOut);
    EXPECT_EQ(o.sense[2] & 0x0F, 0x02);
    EXPECT_EQ(o.sense[12], 0x3A);
    // No drive at this target: a failure without sense.
    o = execute(5, {0x00, 0, 0, 0, 0, 0}, kNoData, nullptr);
    EXPECT_NE(o.completion, kCompletionGood);
    EXPECT_EQ(o.sense[2], 0);
}

TEST_F(VdriveVxd, ExclusiveOnAndOff) {
    uint8_t address[kAddressSize] = {0, 0, 0, 0, 0};
    DWORD got = 0;
    EXPECT_TRUE(
        DeviceIoControl(device, kExclusiveOn, address, sizeof address, nullptr, 0, &got, nullptr));
    EXPECT_TRUE(
        DeviceIoControl(device, kExclusiveOff, address, sizeof address, nullptr, 0, &got, nullptr));
    address[1] = 7;
    EXPECT_FALSE(
        DeviceIoControl(device, kExclusiveOn, address, sizeof address, nullptr, 0, &got, nullptr));
}

}  // namespace
}  // namespace vdrive::test
