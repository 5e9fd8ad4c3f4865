// Fakes below the transport's seams: a driver device speaking the NT, 9x or helper
// driver's protocol, a pass-through port, an ASPI library and the drive-name look-ups,
// each backed by units. They decode what the engine sends by the byte offsets of the
// protocols, written here apart from the engine's own code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/driver_route.h"
#include "device/transport.h"
#include "fake_units.h"
#include "platform/scsi_aspi.h"
#include "platform/scsi_names.h"
#include "platform/scsi_passthrough.h"

namespace rv::test {

// One device behind a fake driver or ASPI adapter.
struct FakeDevice {
    Unit* unit = nullptr;
    uint8_t host = 0, target = 0, lun = 0;
    char letter = 'E';       // 9x and helper lists
    bool usable = true;      // helper list: 'U'
    std::string bus;         // NT describe: bus name ("" = not present)
    std::string driver_key;  // NT describe: driver key ("" = not present)
};

struct ControlCall {
    uint32_t code = 0;
    std::vector<uint8_t> input;
    uint32_t wait_ms = 0;
};

class FakeDriverDevice : public os::DriverDevice {
  public:
    explicit FakeDriverDevice(DriverKind kind) : kind_(kind) {}

    std::vector<FakeDevice> devices;
    // How "execute" and the other requests end at the seam.
    os::ControlResult execute_result = os::ControlResult::Completed;
    os::ControlResult other_result = os::ControlResult::Completed;
    std::vector<ControlCall> calls;
    // Stands for the engine's own in-process recorders instead of a kernel driver.
    bool serves_in_process = false;

    bool in_process() const override { return serves_in_process; }
    os::ControlResult control(uint32_t code, void* in, size_t in_len, void* out, size_t out_len,
                              void* data, uint32_t wait_ms) override;
    size_t CallsOf(uint32_t code) const;

  private:
    void List(uint8_t* out, size_t out_len);
    void Describe(uint8_t* block, size_t len);
    void Execute(uint8_t* block, void* data);

    DriverKind kind_;
};

// A pass-through port whose drives are units; handles are numbers it hands out.
class FakePort : public os::PassThroughPort {
  public:
    struct Drive {
        std::string name;
        Unit* unit = nullptr;
        uint32_t alignment_mask = 0;
        bool opens = true;
    };
    std::vector<Drive> drives;
    bool send_fails = false;
    bool reopen_fails = false;
    bool mcn_fails = false;
    std::vector<intptr_t> open_handles;
    std::vector<std::pair<intptr_t, bool>> mcn_calls;
    std::vector<uintptr_t> data_addresses;

    std::vector<os::PassThroughDrive> OpenDrives() override;
    bool Send(intptr_t command_handle, const os::PassThroughRequest& request,
              os::PassThroughReply* reply) override;
    bool MediaChangeControl(intptr_t attribute_handle, bool prevent) override;
    intptr_t Reopen(const char* name, bool exclusive) override;
    void Close(intptr_t handle) override;

  private:
    Unit* UnitOf(intptr_t handle);
    intptr_t next_ = 100;
    std::vector<std::pair<intptr_t, Unit*>> command_units_;
};

class FakeAspi : public os::AspiLibrary {
  public:
    struct Adapter {
        bool answers = true;  // SC_HA_INQUIRY completes with status 1
        std::vector<FakeDevice> devices;
    };
    std::vector<Adapter> adapters;
    // Status an error completion reports instead of SS_ERR (0x04).
    uint8_t error_status = 0x04;
    std::vector<os::SrbExecScsiCmd> commands;
    std::vector<void*> aborted;

    uint32_t SupportInfo() override;
    uint32_t SendCommand(void* srb) override;
};

// Drive letters by SCSI address and by driver key, from a table.
class FakeNames : public os::DriveNames {
  public:
    struct Letter {
        int port = 0, target = 0;
        std::string bus, driver_key, name;
        bool by_interface = false;  // found only through the device interfaces
    };
    std::vector<Letter> letters;

    std::string FromUtf16(const uint8_t* text, size_t max_units) override;
    std::string ByDriverKey(const std::string& bus, const std::string& driver_key,
                            const std::function<bool(const std::string&)>& taken) override;
    std::string ByDeviceInterface(const std::string& bus, const std::string& driver_key) override;
    std::string ByScsiAddress(int port, int target) override;
};

// The system as the transport start sees it: an operating-system code and one route.
class FakeSystem : public RouteSystem {
  public:
    int os_code = 2100;
    std::unique_ptr<Route> route;
    int open_status = 0;  // 21: the route does not open
    int OsCode() override { return os_code; }
    std::unique_ptr<Route> Open(int code, int os, Status* status) override;
};

}  // namespace rv::test
