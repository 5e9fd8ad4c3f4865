// Drive enumeration: candidates of each driver's list, the INQUIRY filter, sorting and the
// layout checksum, through RvScanDrives.
#include <cstring>
#include <deque>

#include "device_test_support.h"

namespace rv::test {
namespace {

using DeviceEnumeration = DeviceTest;

// The -1 values are neither a status nor a count that a scan gives, so an output that was not
// written stands out.
struct Scan {
    int status = -1;
    int count = -1;
    std::vector<std::string> names;
};

Scan ScanNow() {
    Scan s;
    char list[23 * 8 + 1];
    // The fill is not zero, so a list without its closing zero cannot pass by luck.
    std::memset(list, 0x55, sizeof list);
    s.status = RvScanDrives(&s.count, list);
    // 0 and 1 both mean a finished scan. After other statuses the list may still hold the fill,
    // and walking it would run past the end.
    if (s.status == 0 || s.status == 1) {
        // The names lie one after another with a zero after each; an empty name ends the list.
        for (const char* p = list; *p; p += std::strlen(p) + 1) s.names.emplace_back(p);
    }
    return s;
}

// Device type 0 is a disk and drops out. A vendor that begins with "VOBID" drops out too, while
// "XVOBID" stays, so the match is at the start of the field. One failed INQUIRY is enough to leave
// a drive out.
TEST_F(DeviceEnumeration, OnlyCdDvdDevicesThatAnswerInquiryAreListed) {
    ScriptedUnit good, disk, vobid, silent, vobid_later;
    disk.device_type = 0;
    vobid.vendor = "VOBIDxx";
    vobid_later.vendor = "XVOBID";
    silent.Queue(0x12, Answer::Check(4, 0x44, 0));
    StartDriver(DriverKind::Helper, {{&good, 0, 0, 0, 'E'},
                                     {&disk, 0, 1, 0, 'F'},
                                     {&vobid, 0, 2, 0, 'G'},
                                     {&silent, 0, 3, 0, 'H'},
                                     {&vobid_later, 0, 4, 0, 'I'}});
    const Scan s = ScanNow();
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.names, (std::vector<std::string>{"E:", "I:"}));
}

TEST_F(DeviceEnumeration, HelperEntriesMustBeUsableAndNotDriveC) {
    ScriptedUnit a, b, c;
    FakeDevice unusable{&b, 0, 1, 0, 'F'};
    unusable.usable = false;
    // The unit behind 'C' would pass the INQUIRY filter, so it is the letter that keeps it out.
    StartDriver(DriverKind::Helper, {{&a, 0, 0, 0, 'E'}, unusable, {&c, 0, 2, 0, 'C'}});
    EXPECT_EQ(ScanNow().names, (std::vector<std::string>{"E:"}));
}

// The driver lists h1t0, E:, h1t2 and D: in this order, so the expected order can come from
// sorting alone. The letters carry port 0 while the devices are on host 1, so they are matched by
// bus and key.
TEST_F(DeviceEnumeration, NamesAreSortedLettersFirst) {
    ScriptedUnit u[4];
    auto names = std::make_unique<FakeNames>();
    names->letters.push_back({0, 1, "SCSI", "K1", "E:"});
    names->letters.push_back({0, 3, "SCSI", "K3", "D:"});
    std::vector<FakeDevice> devices;
    for (uint8_t i = 0; i < 4; ++i) {
        FakeDevice d{&u[i], 1, i, 0};
        d.bus = "SCSI";
        d.driver_key = "K" + std::to_string(i);
        devices.push_back(d);
    }
    StartDriver(DriverKind::Nt, devices, std::move(names));
    EXPECT_EQ(ScanNow().names, (std::vector<std::string>{"D:", "E:", "h1t0", "h1t2"}));
}

// A known bus with a foreign key keeps its kind but gets the name h4t5, made from host 4 and
// target 5. An empty bus or key gives kind 0, and the drive is still listed; an unknown bus such
// as PCI removes it.
TEST_F(DeviceEnumeration, NtDriverBusNamesGiveBusKindsAndUnknownBusesAreSkipped) {
    struct Case {
        const char* bus;
        const char* key;
        int32_t kind;  // -1: skipped
        const char* name;
    } cases[] = {
        {"SCSI", "K", 's', "E:"},      {"ide", "K", 'a', "E:"},    {"USBSTOR", "K", 'u', "E:"},
        {"SBP2", "K", 'f', "E:"},      {"DVDRAM", "K", 'x', "E:"}, {"PCI", "K", -1, nullptr},
        {"IDE", "OTHER", 'a', "h4t5"}, {"", "K", 0, "h4t5"},       {"IDE", "", 0, "h4t5"},
    };
    for (const Case& c : cases) {
        ScriptedUnit unit;
        FakeDevice d{&unit, 4, 5, 0};
        d.bus = c.bus;
        d.driver_key = c.key;
        auto names = std::make_unique<FakeNames>();
        // The letter is stored under the upper-case bus name, so the "ide" row finds it only if
        // the engine converts the name before it asks.
        names->letters.push_back({0, 0, os::ToUpper(c.bus), "K", "E:"});
        StartDriver(DriverKind::Nt, {d}, std::move(names));
        const Scan s = ScanNow();
        if (c.kind < 0) {
            EXPECT_EQ(s.count, 0) << c.bus;
        } else {
            ASSERT_EQ(s.names, std::vector<std::string>{c.name}) << c.bus << " " << c.key;
            int32_t bus = -1;
            ASSERT_EQ(Code(DeviceTableEntry(0, nullptr, nullptr, nullptr, nullptr, &bus)), 0);
            EXPECT_EQ(bus, c.kind) << c.bus;
        }
        // The unit lives for one turn of the loop, so the engine has to stop before it goes away
        // and before the next driver starts.
        Stop();
    }
}

TEST_F(DeviceEnumeration, NtDriverLettersComeFromTheRegistryThenTheDeviceInterfaces) {
    ScriptedUnit a, b, c;
    auto names = std::make_unique<FakeNames>();
    names->letters.push_back({0, 0, "IDE", "KA", "F:"});
    // The final true makes this letter visible to the device interface lookup alone. KC has no
    // letter in either place and falls back to h1t0.
    names->letters.push_back({0, 0, "IDE", "KB", "G:", true});
    std::vector<FakeDevice> devices = {{&a, 0, 0, 0}, {&b, 0, 1, 0}, {&c, 1, 0, 0}};
    devices[0].bus = devices[1].bus = devices[2].bus = "IDE";
    devices[0].driver_key = "KA";
    devices[1].driver_key = "KB";
    devices[2].driver_key = "KC";
    StartDriver(DriverKind::Nt, devices, std::move(names));
    EXPECT_EQ(ScanNow().names, (std::vector<std::string>{"F:", "G:", "h1t0"}));
}

TEST_F(DeviceEnumeration, NineXDriverListGivesLetters) {
    ScriptedUnit a, b;
    StartDriver(DriverKind::Win9x, {{&a, 0, 1, 0, 'R'}, {&b, 1, 0, 0, 'E'}});
    EXPECT_EQ(ScanNow().names, (std::vector<std::string>{"E:", "R:"}));
    int32_t host = -1, target = -1;
    // Index 1 is R: because the table is sorted by name, although the driver listed that drive
    // first.
    ASSERT_EQ(Code(DeviceTableEntry(1, nullptr, &host, &target, nullptr, nullptr)), 0);
    EXPECT_EQ(host, 0);
    EXPECT_EQ(target, 1);
}

TEST_F(DeviceEnumeration, AtMostTwentyThreeDevicesAreKept) {
    std::deque<ScriptedUnit> units(30);
    std::vector<FakeDevice> devices;
    for (uint8_t i = 0; i < 30; ++i) devices.push_back({&units[i], 0, i, 0, char('A' + (i % 26))});
    // The modulo above would give the last four drives the letters A to D again; small letters
    // keep the names distinct. C: is not listed, which still leaves more than 23 candidates.
    for (uint8_t i = 26; i < 30; ++i) devices[i].letter = static_cast<char>('a' + i - 26);
    StartDriver(DriverKind::Helper, devices);
    const Scan s = ScanNow();
    EXPECT_EQ(s.count, 23);
    EXPECT_EQ(s.names.size(), 23u);
}

// Status 1 means that the set of devices differs from the one the last scan saw, and 0 that it is
// the same. A removal counts like an addition, and the status falls back to 0 once a scan has seen
// the change.
TEST_F(DeviceEnumeration, LayoutChecksumTellsWhenTheDeviceSetChanged) {
    ScriptedUnit a, b;
    FakeDriverDevice* device = StartDriver(DriverKind::Helper, {{&a, 0, 0, 0, 'E'}});
    EXPECT_EQ(ScanNow().status, 1) << "first scan after start";
    EXPECT_EQ(ScanNow().status, 0);
    // Changes the list under the running engine, so the difference comes from the devices and not
    // from a restart.
    device->devices.push_back({&b, 0, 1, 0, 'F'});
    EXPECT_EQ(ScanNow().status, 1) << "a drive was added";
    EXPECT_EQ(ScanNow().status, 0);
    device->devices.erase(device->devices.begin());
    const Scan s = ScanNow();
    EXPECT_EQ(s.status, 1) << "a drive was removed";
    EXPECT_EQ(s.names, std::vector<std::string>{"F:"});
    // A new engine life starts from the initial checksum again.
    Stop();
    StartDriver(DriverKind::Helper, {{&a, 0, 0, 0, 'E'}});
    EXPECT_EQ(ScanNow().status, 1);
}

TEST_F(DeviceEnumeration, NoDrivesGivesAnEmptyList) {
    StartDriver(DriverKind::Helper, {});
    char list[23 * 8 + 1];
    std::memset(list, 0x55, sizeof list);
    int count = -1;
    const int s = RvScanDrives(&count, list);
    // Both finished statuses are accepted, since the test is about the contents of the list.
    EXPECT_TRUE(s == 0 || s == 1) << s;
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list[0], 0);
    EXPECT_EQ(static_cast<uint8_t>(list[1]), 0x55) << "one zero byte only";
}

// Nothing is started here, so the call gives 23 and leaves the count alone.
TEST_F(DeviceEnumeration, ScanBeforeStartIsASequenceError) {
    int count = -1;
    EXPECT_EQ(RvScanDrives(&count, nullptr), 23);
    EXPECT_EQ(count, -1);
}

}  // namespace
}  // namespace rv::test
