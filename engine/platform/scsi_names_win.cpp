// Drive letters of SCSI devices on Windows: the registry's device enumeration and
// mounted devices, the CD-ROM device interfaces (Setup API) and the SCSI address of each
// CD-ROM drive letter. The registry and Setup API are loaded at run time, so the program
// still starts on systems that lack parts of them.
#include <windows.h>
// After windows.h, which they build on.
#include <ntddscsi.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/scsi_names.h"

namespace rv::os {

namespace {

// Run-time entry points of one library.
class Library {
  public:
    // A failed load leaves a null module: get() then returns null for each name, and the
    // destructor has nothing to free.
    explicit Library(const char* name) : module_(LoadLibraryA(name)) {}
    ~Library() {
        if (module_) FreeLibrary(module_);
    }
    // Copying is barred because two owners would each call FreeLibrary for one load.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    // Null when the library did not load or has no such export, so callers test the pointer before
    // using it. The pointer is good only while this Library lives. `Fn` must match the export's
    // real signature and calling convention, since the cast checks neither.
    template <typename Fn>
    Fn get(const char* name) const {
        return module_
                   ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)))
                   : nullptr;
    }

  private:
    HMODULE module_;
};

using RegOpenKeyExFn = LONG(WINAPI*)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);
using RegEnumKeyExFn = LONG(WINAPI*)(HKEY, DWORD, LPSTR, LPDWORD, LPDWORD, LPSTR, LPDWORD,
                                     PFILETIME);
using RegEnumValueFn = LONG(WINAPI*)(HKEY, DWORD, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE,
                                     LPDWORD);
using RegQueryValueExFn = LONG(WINAPI*)(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD);
using RegCloseKeyFn = LONG(WINAPI*)(HKEY);
using VolumeNameFn = BOOL(WINAPI*)(LPCSTR, LPSTR, DWORD);

// SP_DEVICE_INTERFACE_DATA and the detail's header, as the Setup API defines them.
struct InterfaceData {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
};
// Laid over a larger buffer, never used by itself: the path runs on past the one declared
// character.
struct InterfaceDetail {
    DWORD cbSize;
    CHAR DevicePath[1];
};
using GetClassDevsFn = HANDLE(WINAPI*)(const GUID*, PCSTR, HWND, DWORD);
using EnumInterfacesFn = BOOL(WINAPI*)(HANDLE, void*, const GUID*, DWORD, InterfaceData*);
using InterfaceDetailFn = BOOL(WINAPI*)(HANDLE, InterfaceData*, InterfaceDetail*, DWORD, PDWORD,
                                        void*);
using DestroyListFn = BOOL(WINAPI*)(HANDLE);
constexpr DWORD kDigcfPresent = 0x2, kDigcfDeviceInterface = 0x10;
constexpr GUID kCdRomInterface = {
    0x53F56308, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
// Upper bound on the interfaces looked at, in case the enumeration does not end by itself earlier.
constexpr size_t kMaxInterfaces = 50;

// An empty part counts as not contained. A plain find would report it at position 0, and an empty
// instance or bus name would then match every drive.
bool Contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

// `letter` becomes a root path such as "E:\", the form GetDriveType takes.
bool IsCdDrive(char letter) {
    const char root[4] = {letter, ':', '\\', 0};
    return GetDriveTypeA(root) == DRIVE_CDROM;
}

// Read-only access to HKEY_LOCAL_MACHINE through entry points fetched at construction. The other
// methods call these pointers unchecked, so ready() must be true first. Keys that cannot be opened
// read as empty, and each method closes the key it opened.
class Registry {
  public:
    Registry() : lib_("ADVAPI32.DLL") {
        open_ = lib_.get<RegOpenKeyExFn>("RegOpenKeyExA");
        enum_key_ = lib_.get<RegEnumKeyExFn>("RegEnumKeyExA");
        enum_value_ = lib_.get<RegEnumValueFn>("RegEnumValueA");
        query_ = lib_.get<RegQueryValueExFn>("RegQueryValueExA");
        close_ = lib_.get<RegCloseKeyFn>("RegCloseKey");
    }
    bool ready() const { return open_ && enum_key_ && enum_value_ && query_ && close_; }

    // Subkey names of HKLM\path.
    std::vector<std::string> Subkeys(const std::string& path) {
        std::vector<std::string> out;
        HKEY key;
        // A missing key gives an empty list, the same as a key without subkeys.
        if (open_(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
        for (DWORD i = 0;; ++i) {
            char name[256];
            // The call takes the buffer size in `len` and overwrites it with the name's length, so
            // it has to be set anew for each subkey. 256 characters hold the longest key name the
            // registry permits, 255, and its terminator.
            DWORD len = sizeof name;
            if (enum_key_(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            out.emplace_back(name, len);
        }
        close_(key);
        return out;
    }

    // The text of one value under HKLM\path. It is empty when the key or value is missing, the
    // value is not REG_SZ, or its data does not fit.
    std::string Text(const std::string& path, const char* value) {
        HKEY key;
        if (open_(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
        char data[512] = {};
        // One byte less than the zeroed buffer: registry strings may be stored without a
        // terminator, and the last byte then still ends the text.
        DWORD len = sizeof data - 1, type = 0;
        const bool ok = query_(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &len) ==
                            ERROR_SUCCESS &&
                        type == REG_SZ;
        close_(key);
        return ok ? std::string(data) : std::string();
    }

    // Values of HKLM\path: (name, data).
    std::vector<std::pair<std::string, std::vector<BYTE>>> Values(const std::string& path) {
        std::vector<std::pair<std::string, std::vector<BYTE>>> out;
        HKEY key;
        if (open_(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return out;
        for (DWORD i = 0;; ++i) {
            char name[512];
            BYTE data[1024];
            // Both are in-out sizes and are reset for each value. Afterwards `name_len` counts
            // characters without the terminator and `data_len` counts bytes, so the pair below is
            // built by length and binary data keeps its zeros.
            DWORD name_len = sizeof name, data_len = sizeof data;
            if (enum_value_(key, i, name, &name_len, nullptr, nullptr, data, &data_len) !=
                ERROR_SUCCESS)
                break;
            out.push_back({std::string(name, name_len), std::vector<BYTE>(data, data + data_len)});
        }
        close_(key);
        return out;
    }

  private:
    // Owns the module that the pointers below lead into, so they stay valid as long as this
    // object.
    Library lib_;
    RegOpenKeyExFn open_;
    RegEnumKeyExFn enum_key_;
    RegEnumValueFn enum_value_;
    RegQueryValueExFn query_;
    RegCloseKeyFn close_;
};

// Two ways lead from a driver key to a letter, and both start with Instances(): one matches the
// instance name against MountedDevices data, the other against device interface paths.
// ByScsiAddress() needs neither the registry nor the Setup API and asks the drives themselves.
class WindowsDriveNames : public DriveNames {
  public:
    std::string FromUtf16(const uint8_t* text, size_t max_units) override {
        // One unit more than can be copied, all zero, so the text is terminated even when
        // `max_units` units hold no zero.
        std::vector<wchar_t> wide(max_units + 1, 0);
        for (size_t i = 0; i < max_units; ++i) {
            // Low byte first: 0x45 0x00 gives 0x0045, "E". Joining bytes also avoids reading
            // `text` as wchar_t, for which it may not be aligned.
            wide[i] = static_cast<wchar_t>(text[2 * i] | text[2 * i + 1] << 8);
            if (!wide[i]) break;
        }
        char out[512] = {};
        WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, out, sizeof out - 1, nullptr, nullptr);
        return out;
    }

    std::string ByDriverKey(const std::string& bus, const std::string& driver_key,
                            const std::function<bool(const std::string&)>& taken) override {
        // When the registry functions are missing Instances() returns nothing, so Values() below
        // is not reached with null pointers.
        for (const std::string& instance : Instances(bus, driver_key)) {
            const std::string wanted = ToUpper(instance);
            for (const auto& [name, data] : registry_.Values("SYSTEM\\MountedDevices")) {
                if (!Contains(name, "DosDevices") || name.size() < 2) continue;
                // A value named "\DosDevices\E:" yields "E:". Volume entries in the same key lack
                // "DosDevices" and were passed over above.
                const std::string drive = name.substr(name.size() - 2);
                if (drive[1] != ':' || !IsCdDrive(drive[0]) || taken(drive)) continue;
                // For a CD-ROM drive the data is the device path in UTF-16, hence half as many
                // units as bytes. Both sides are upper-cased because the case of the instance name
                // may differ between the two registry places.
                const std::string text = ToUpper(FromUtf16(data.data(), data.size() / 2));
                if (Contains(text, wanted)) return drive;
            }
        }
        return {};
    }

    std::string ByDeviceInterface(const std::string& bus, const std::string& driver_key) override {
        // Fetched once, before the loop, since building the list queries every interface and
        // compares volumes letter by letter.
        const std::vector<std::pair<std::string, char>> interfaces = CdRomInterfaces();
        for (const std::string& instance : Instances(bus, driver_key)) {
            const std::string wanted = ToUpper(instance);
            for (const auto& [path, letter] : interfaces) {
                // The paths are upper-cased but `bus` is compared as it stands, so it has to come
                // in capitals. Interfaces without a letter cannot name a drive and are skipped.
                if (letter && Contains(path, bus) && Contains(path, wanted)) {
                    return std::string(1, letter) + ":";
                }
            }
        }
        return {};
    }

    std::string ByScsiAddress(int port, int target) override {
        for (char letter = 'D'; letter <= 'Z'; ++letter) {
            if (!IsCdDrive(letter)) continue;
            const char path[7] = {'\\', '\\', '.', '\\', letter, ':', 0};
            HANDLE h =
                CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
            // A drive that cannot be opened is passed over and the search goes on with the next
            // letter.
            if (h == INVALID_HANDLE_VALUE) continue;
            SCSI_ADDRESS address{};
            DWORD got = 0;
            const bool ok = DeviceIoControl(h, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address,
                                            sizeof address, &got, nullptr) != 0;
            CloseHandle(h);
            // Only port and target are compared; of several drives that share both, the lowest
            // letter wins.
            if (ok && address.PortNumber == port && address.TargetId == target) {
                return std::string(1, letter) + ":";
            }
        }
        return {};
    }

  private:
    // Instance keys under Enum\<bus> whose "Driver" value is `driver_key`.
    std::vector<std::string> Instances(const std::string& bus, const std::string& driver_key) {
        std::vector<std::string> out;
        if (!registry_.ready()) return out;
        const std::string root = "SYSTEM\\CurrentControlSet\\Enum\\" + bus;
        // Two levels lie below the bus: device keys, then one key per instance of that device,
        // which holds the "Driver" value.
        for (const std::string& device : registry_.Subkeys(root)) {
            for (const std::string& instance : registry_.Subkeys(root + "\\" + device)) {
                const std::string path = root + "\\" + device + "\\" + instance;
                // Only the registry's side is upper-cased, so `driver_key` must already be in
                // capitals or nothing matches.
                if (ToUpper(registry_.Text(path, "Driver")) == driver_key) out.push_back(instance);
            }
        }
        return out;
    }

    // Device paths (upper-cased) of the CD-ROM interfaces with their drive letters (0 when
    // none has the same volume).
    std::vector<std::pair<std::string, char>> CdRomInterfaces() {
        std::vector<std::pair<std::string, char>> out;
        // Both libraries are locals, so the pointers taken from them are valid until this function
        // returns.
        Library setup("SETUPAPI.DLL");
        auto get_devs = setup.get<GetClassDevsFn>("SetupDiGetClassDevsA");
        auto enum_ifs = setup.get<EnumInterfacesFn>("SetupDiEnumDeviceInterfaces");
        auto detail = setup.get<InterfaceDetailFn>("SetupDiGetDeviceInterfaceDetailA");
        auto destroy = setup.get<DestroyListFn>("SetupDiDestroyDeviceInfoList");
        Library kernel("KERNEL32.DLL");
        auto volume = kernel.get<VolumeNameFn>("GetVolumeNameForVolumeMountPointA");
        if (!get_devs || !enum_ifs || !detail || !destroy || !volume) return out;
        HANDLE list =
            get_devs(&kCdRomInterface, nullptr, nullptr, kDigcfPresent | kDigcfDeviceInterface);
        if (list == INVALID_HANDLE_VALUE) return out;
        for (DWORD i = 0; i < kMaxInterfaces; ++i) {
            InterfaceData data{};
            // The Setup API checks this size and refuses the structure when it is not set.
            data.cbSize = sizeof data;
            if (!enum_ifs(list, nullptr, &kCdRomInterface, i, &data)) break;
            alignas(8) char buffer[1024] = {};
            auto* d = reinterpret_cast<InterfaceDetail*>(buffer);
            // The size of the fixed part, 4 + 1 = 5 bytes, and not of the buffer.
            // sizeof(InterfaceDetail) would give 8 because of padding.
            d->cbSize = sizeof(DWORD) + sizeof(CHAR);
            if (!detail(list, &data, d, sizeof buffer, nullptr, nullptr)) continue;
            const std::string path = ToUpper(d->DevicePath);
            char name[MAX_PATH] = {};
            char letter = 0;
            // The volume call wants a trailing backslash, which the device path lacks. It returns
            // the volume's unique name; the letter whose root has the same name belongs to this
            // interface.
            if (volume((std::string(d->DevicePath) + "\\").c_str(), name, sizeof name)) {
                for (char l = 'A'; l <= 'Z' && !letter; ++l) {
                    const char root[4] = {l, ':', '\\', 0};
                    char other[MAX_PATH] = {};
                    if (volume(root, other, sizeof other) && std::strcmp(name, other) == 0) {
                        letter = l;
                    }
                }
            }
            // Added even with letter 0; ByDeviceInterface() filters those out.
            out.push_back({path, letter});
        }
        destroy(list);
        return out;
    }

    Registry registry_;
};

}  // namespace

std::unique_ptr<DriveNames> SystemDriveNames() {
    return std::make_unique<WindowsDriveNames>();
}

}  // namespace rv::os
