// vdrive's WNASPI32.DLL loaded as an application loads an ASPI layer (LoadLibrary,
// GetProcAddress): the host adapter, its targets, and commands completed by polling, by
// event and through a post routine. Run under Wine with WINEDLLOVERRIDES=wnaspi32=n (Wine's
// own ASPI layer is taken otherwise, and the tests skip).
#include <windows.h>

#include <atomic>
#include <cstring>

#include "aspi.h"
#include "mmc.h"
#include "stand_in_discs.h"

namespace vdrive::test {
namespace {

using namespace vdrive::aspi;
using SupportInfo = DWORD(__cdecl*)();
using SendCommand = DWORD(__cdecl*)(void*);

std::atomic<int> posted{0};
void __cdecl post_routine(void* srb) {
    if (static_cast<SrbExecScsiCmd*>(srb)->h.SRB_Status != kPending) ++posted;
}

// The layer reads VDRIVE_ASPI_DISCS once and keeps its discs open for the process, as an ASPI
// layer keeps its devices: one load for the whole suite.
class VdriveAspi : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        discs = new StandInDiscs("vdrive_aspi_suite", "VDRIVE_ASPI_DISCS");
        dll = new std::string(windows_path(VDRIVE_ASPI_DLL));
        module = LoadLibraryA(dll->c_str());
    }

    static void TearDownTestSuite() {
        EXPECT_EQ(discs->remove(), "");
        delete discs;
        discs = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(module, nullptr) << *dll;
        support = reinterpret_cast<SupportInfo>(
            reinterpret_cast<void*>(GetProcAddress(module, "GetASPI32SupportInfo")));
        send = reinterpret_cast<SendCommand>(
            reinterpret_cast<void*>(GetProcAddress(module, "SendASPI32Command")));
        ASSERT_NE(support, nullptr);
        ASSERT_NE(send, nullptr);
        // Wine answers a load of this path with its own layer unless told otherwise.
        SrbHaInquiry ha{};
        ha.h.SRB_Cmd = kHaInquiry;
        send(&ha);
        if (std::memcmp(ha.HA_Identifier, "VDRIVE", 6) != 0)
            GTEST_SKIP() << "another ASPI layer was loaded; run with WINEDLLOVERRIDES=wnaspi32=n";
    }

    // Runs a command and waits for it on an event; returns the completed SRB.
    SrbExecScsiCmd exec(uint8_t target, std::vector<uint8_t> cdb, BYTE direction = 0,
                        std::vector<uint8_t>* data = nullptr) {
        SrbExecScsiCmd s{};
        s.h.SRB_Cmd = kExecScsiCmd;
        s.h.SRB_Flags = BYTE(direction | kEventNotify | kEnableResidualCount);
        s.SRB_Target = target;
        s.SRB_BufLen = data ? DWORD(data->size()) : 0;
        s.SRB_BufPointer = data ? data->data() : nullptr;
        s.SRB_SenseLen = kSenseLen;
        s.SRB_CDBLen = BYTE(cdb.size());
        std::copy(cdb.begin(), cdb.end(), s.CDBByte);
        HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        s.SRB_PostProc = done;
        const DWORD r = send(&s);
        EXPECT_TRUE(r == kPending || r == kComp || r == kErr) << r;
        EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
        CloseHandle(done);
        return s;
    }

    static inline StandInDiscs* discs = nullptr;
    static inline HMODULE module = nullptr;
    static inline std::string* dll = nullptr;
    SupportInfo support = nullptr;
    SendCommand send = nullptr;
};

TEST_F(VdriveAspi, HostAdapterAndTargets) {
    const DWORD info = support();
    EXPECT_EQ(info >> 8 & 0xFF, kComp);
    EXPECT_EQ(info & 0xFF, 1u);  // one host adapter
    SrbHaInquiry ha{};
    ha.h.SRB_Cmd = kHaInquiry;
    EXPECT_EQ(send(&ha), kComp);
    EXPECT_EQ(ha.HA_Count, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ha.HA_Identifier), 6), "VDRIVE");
    ha.h.SRB_HaId = 1;
    EXPECT_EQ(send(&ha), kInvalidHa);
    for (BYTE target : {0, 1, 2}) {
        SrbGDevBlock dev{};
        dev.h.SRB_Cmd = kGetDevType;
        dev.SRB_Target = target;
        EXPECT_EQ(send(&dev), target < 2 ? kComp : kNoDevice) << int(target);
        if (target < 2) {
            EXPECT_EQ(dev.SRB_DeviceType, 0x05);
        }
    }
    SrbHeader bad{0x7F, 0, 0, 0, 0};
    EXPECT_EQ(send(&bad), kInvalidCmd);
}

TEST_F(VdriveAspi, InquiryAndTestUnitReadyByEventPollingAndPostRoutine) {
    std::vector<uint8_t> inq(36);
    SrbExecScsiCmd s = exec(0, {0x12, 0, 0, 0, 36, 0}, kDirIn, &inq);  // no attention
    EXPECT_EQ(s.h.SRB_Status, kComp);
    EXPECT_EQ(s.SRB_TargStat, 0);
    EXPECT_EQ(s.SRB_BufLen, 0u);  // residual
    EXPECT_EQ(inq[0], 0x05);
    EXPECT_EQ(std::string(inq.begin() + 8, inq.begin() + 13), "BRENK");
    // A unit attention (the first command since power-on) comes back as sense in the SRB.
    for (int i = 0; i < 3 && exec(0, {0x00, 0, 0, 0, 0, 0}).h.SRB_Status != kComp; ++i) {
    }
    // Polling: the status leaves SS_PENDING when the command is done.
    SrbExecScsiCmd p{};
    p.h.SRB_Cmd = kExecScsiCmd;
    p.SRB_CDBLen = 6;
    p.SRB_SenseLen = kSenseLen;
    send(&p);
    for (int i = 0; i < 1000 && *static_cast<volatile BYTE*>(&p.h.SRB_Status) == kPending; ++i)
        Sleep(5);
    EXPECT_EQ(p.h.SRB_Status, kComp);
    // A post routine is called once the SRB is complete.
    posted = 0;
    SrbExecScsiCmd q{};
    q.h.SRB_Cmd = kExecScsiCmd;
    q.h.SRB_Flags = kPosting;
    q.SRB_CDBLen = 6;
    q.SRB_SenseLen = kSenseLen;
    q.SRB_PostProc = reinterpret_cast<void*>(&post_routine);
    send(&q);
    for (int i = 0; i < 1000 && posted == 0; ++i) Sleep(5);
    EXPECT_EQ(posted, 1);
    // The empty drive's answer, "no medium" (after its power-on attention), is sense in the
    // SRB with CHECK CONDITION.
    for (int i = 0; i < 2; ++i) s = exec(1, {0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(s.h.SRB_Status, kErr);
    EXPECT_EQ(s.SRB_TargStat, 2);
    EXPECT_EQ(s.SenseArea[0], 0x70);
    EXPECT_EQ(s.SenseArea[2] & 0x0F, 0x02);
    EXPECT_EQ(s.SenseArea[12], 0x3A);
    EXPECT_EQ(s.SenseArea[13], 0x01);
}

// A track recorded through the layer (data out) and its table of contents read back.
TEST_F(VdriveAspi, RecordsATrackAndReadsTheToc) {
    for (int i = 0; i < 3 && exec(0, {0x00, 0, 0, 0, 0, 0}).h.SRB_Status != kComp; ++i) {
    }
    std::vector<uint8_t> page(255);
    SrbExecScsiCmd s = exec(0, {0x5A, 0x08, 0x05, 0, 0, 0, 0, 0, 255, 0}, kDirIn, &page);
    ASSERT_EQ(s.h.SRB_Status, kComp);
    const std::size_t n = 255 - s.SRB_BufLen;
    page.resize(n);
    page[0] = page[1] = 0;
    page[10] = uint8_t((page[10] & 0xE0) | 0x01);  // track at once
    page[11] = 0x04;                               // data track
    page[12] = 0x08;                               // mode 1
    s = exec(0, {0x55, 0x10, 0, 0, 0, 0, 0, 0, uint8_t(n), 0}, kDirOut, &page);
    ASSERT_EQ(s.h.SRB_Status, kComp);
    std::vector<uint8_t> data(300 * 2048, 0x5A);
    for (uint32_t lba = 0; lba < 300; lba += 30) {
        std::vector<uint8_t> part(data.begin() + lba * 2048, data.begin() + (lba + 30) * 2048);
        s = exec(0, {0x2A, 0, 0, 0, uint8_t(lba >> 8), uint8_t(lba), 0, 0, 30, 0}, kDirOut, &part);
        ASSERT_EQ(s.h.SRB_Status, kComp) << lba;
    }
    ASSERT_EQ(exec(0, {0x5B, 0, 0x01, 0, 0, 1, 0, 0, 0, 0}).h.SRB_Status, kComp);
    ASSERT_EQ(exec(0, {0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}).h.SRB_Status, kComp);
    std::vector<uint8_t> toc(20);
    s = exec(0, {0x43, 0, 0, 0, 0, 0, 0, 0, 20, 0}, kDirIn, &toc);
    ASSERT_EQ(s.h.SRB_Status, kComp);
    EXPECT_EQ(toc[2], 1);
    EXPECT_EQ(toc[3], 1);
    EXPECT_EQ(toc[5], 0x14);
    EXPECT_EQ(toc[14], 0xAA);
    EXPECT_EQ(uint32_t(toc[16]) << 24 | toc[17] << 16 | toc[18] << 8 | toc[19], 302u);
}

// Whatever the worker has reached: an abort that succeeds leaves the request SS_ABORTED and
// signalled, one that fails leaves it completing normally.
TEST_F(VdriveAspi, AbortWithdrawsOnlyWaitingRequests) {
    constexpr int kQueued = 64;
    std::vector<SrbExecScsiCmd> srbs(kQueued);
    std::vector<std::vector<uint8_t>> buffers(kQueued, std::vector<uint8_t>(36));
    std::vector<HANDLE> events;
    for (int i = 0; i < kQueued; ++i) {
        SrbExecScsiCmd& s = srbs[std::size_t(i)];
        s = SrbExecScsiCmd{};
        s.h.SRB_Cmd = kExecScsiCmd;
        s.h.SRB_Flags = kDirIn | kEventNotify;
        s.SRB_BufLen = 36;
        s.SRB_BufPointer = buffers[std::size_t(i)].data();
        s.SRB_SenseLen = kSenseLen;
        s.SRB_CDBLen = 6;
        const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
        std::copy(inquiry, inquiry + 6, s.CDBByte);
        events.push_back(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        s.SRB_PostProc = events.back();
        send(&s);
    }
    SrbAbort a{};
    a.h.SRB_Cmd = kAbortSrb;
    a.SRB_ToAbort = &srbs.back();
    const DWORD r = send(&a);
    for (HANDLE e : events) EXPECT_EQ(WaitForSingleObject(e, 10000), WAIT_OBJECT_0);
    for (HANDLE e : events) CloseHandle(e);
    EXPECT_EQ(srbs.back().h.SRB_Status, r == kComp ? kAborted : kComp);
    for (int i = 0; i + 1 < kQueued; ++i)
        EXPECT_NE(srbs[std::size_t(i)].h.SRB_Status, kPending) << i;
}

TEST_F(VdriveAspi, AbortAndReset) {
    SrbExecScsiCmd done = exec(0, {0x00, 0, 0, 0, 0, 0});
    SrbAbort a{};
    a.h.SRB_Cmd = kAbortSrb;
    a.SRB_ToAbort = &done;
    EXPECT_EQ(send(&a), kAbortFail);  // already complete
    SrbBusDeviceReset r{};
    r.h.SRB_Cmd = kResetDev;
    r.SRB_Target = 0;
    EXPECT_EQ(send(&r), kComp);
    r.SRB_Target = 5;
    EXPECT_EQ(send(&r), kNoDevice);
    SrbExecScsiCmd none{};
    none.h.SRB_Cmd = kExecScsiCmd;
    none.SRB_Target = 4;
    none.SRB_CDBLen = 6;
    EXPECT_EQ(send(&none), kNoDevice);
}

}  // namespace
}  // namespace vdrive::test
