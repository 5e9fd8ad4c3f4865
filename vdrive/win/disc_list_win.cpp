#include <windows.h>

#include <string>

#include "disc_list.h"

namespace vdrive::win {

std::vector<std::unique_ptr<Drive>> open_disc_list(const char* variable, std::size_t most) {
    std::vector<std::unique_ptr<Drive>> drives;
    char value[4096];
    const DWORD n = GetEnvironmentVariableA(variable, value, sizeof value);
    const std::string list = n > 0 && n < sizeof value ? std::string(value, n) : std::string();
    std::size_t from = 0;
    while (from < list.size() && drives.size() < most) {
        std::size_t to = list.find(';', from);
        if (to == std::string::npos) to = list.size();
        const std::string item = list.substr(from, to - from);
        from = to + 1;
        if (item.empty()) continue;
        const DiscEntry entry = parse_disc_entry(item);
        try {
            drives.push_back(std::make_unique<Drive>(entry.path, entry.settings));
        } catch (const std::exception&) {
            drives.push_back(std::make_unique<Drive>(entry.settings));
        }
    }
    return drives;
}

}  // namespace vdrive::win
