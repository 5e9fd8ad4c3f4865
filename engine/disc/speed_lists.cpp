// MMC-5 6.7 GET PERFORMANCE (write speed descriptors) and the speed fields of the
// capabilities page (MMC-3 6.3.11 mode page 2Ah), read back after SET CD SPEED.
#include "disc/speed_lists.h"

#include <algorithm>
#include <cstring>

#include "device/mmc_commands.h"
#include "disc/disc_cache.h"
#include "disc/drive_speeds.h"
#include "platform/bytes.h"

namespace rv {

namespace {

constexpr size_t kMaxCandidates = 32;
constexpr uint32_t kPerformanceAllocation = 520;
constexpr uint8_t kPageCapabilities = 0x2A;
constexpr uint16_t kPageAllocation = 254;

class Candidates {
  public:
    void Add(uint32_t kbs) {
        if (values_.size() < kMaxCandidates &&
            std::find(values_.begin(), values_.end(), kbs) == values_.end()) {
            values_.push_back(kbs);
        }
    }
    void SetFirst(uint32_t kbs) {
        if (values_.empty()) {
            values_.push_back(kbs);
        } else {
            values_[0] = kbs;
        }
    }
    void Clear() { values_.clear(); }
    size_t size() const { return values_.size(); }
    uint32_t last() const { return values_.empty() ? 0 : values_.back(); }
    const std::vector<uint32_t>& values() const { return values_; }

  private:
    std::vector<uint32_t> values_;
};

// The capabilities page: field `offset` (16 bits) of the page, false when not read.
class CapabilitiesPage {
  public:
    bool Read(const Device& device) {
        std::memset(data_, 0, sizeof data_);
        if (Failed(mmc::ModeSense10(device, kPageCapabilities, kPageAllocation, data_)))
            return false;
        page_ = std::min<uint32_t>(8u + Be16(data_ + 6), kPageAllocation);
        return true;
    }
    uint32_t Field(uint32_t offset) const {
        return page_ + offset + 1 < kPageAllocation ? Be16(data_ + page_ + offset) : 0;
    }
    uint8_t Length() const { return page_ + 1 < kPageAllocation ? data_[page_ + 1] : 0; }

  private:
    uint8_t data_[kPageAllocation] = {};
    uint32_t page_ = 0;
};

// GET PERFORMANCE write speed descriptors: the field at `offset` of each (8 read speed,
// 12 write speed); false unless 1 to 15 descriptors came back.
bool PerformanceSpeeds(const Device& device, uint32_t offset, Candidates* list) {
    std::vector<uint8_t> r(kPerformanceAllocation, 0);
    if (Failed(mmc::GetPerformance(device, 3, 16, kPerformanceAllocation, 5, r.data()))) {
        return false;
    }
    const int64_t n = (static_cast<int64_t>(Be32(r.data())) - 4) / 16;
    list->Clear();
    if (n < 1 || n > 15) return false;
    for (int64_t i = 0; i < n; ++i) {
        list->Add(Be32(&r[8 + static_cast<size_t>(i) * 16 + offset]));
    }
    return true;
}

// DVD write speeds (in tenths) from 2.2x to 2.6x are 2.4x, not rounded to a whole speed.
constexpr int32_t kDvd2x4 = 24;
constexpr int32_t kDvd2x4Low = 22;
constexpr int32_t kDvd2x4High = 26;

int32_t Tenths176(uint32_t kbs) {
    return static_cast<int32_t>(kbs * 10 / 176);
}

// The capabilities-page measurement: the drive is set to a falling series of speeds and
// the speed it then reports is taken. `field` is the page offset read back; `first`
// gives the starting value from the page; `set` asks the drive for a speed.
template <typename First, typename Set>
void PageSpeeds(DiscDrive& d, uint32_t field, First first, Set set, Candidates* list) {
    CapabilitiesPage page;
    if (!page.Read(d.device)) return;
    const int32_t saved = Tenths176(page.Field(field));
    SetDriveSpeeds(d, kSpeedMaximum, kSpeedMaximum);
    if (!page.Read(d.device)) return;
    list->SetFirst(first(page));
    // At most kMaxCandidates rounds: v falls by 20 each time.
    for (int32_t v = Tenths176(list->values()[0]) - 20; v > 10 && list->size() < kMaxCandidates;
         v -= 20) {
        set(v);
        if (!page.Read(d.device)) break;
        const uint32_t now = page.Field(field);
        if (now != list->last()) list->Add(now);
    }
    set(saved);
}

constexpr uint32_t kMaxReadSpeed = 8, kCurrentReadSpeed = 14;
constexpr uint32_t kMaxWriteSpeed = 18, kCurrentWriteSpeed = 20, kWriteSpeedSelected = 28;

void ReadList(DiscDrive& d, Candidates* list) {
    const DiscInfo& c = Disc(d);
    const bool dvd = IsDvdKind(c.media_kind);
    if (c.blank == 1) return;
    list->Add(dvd ? 1375 : 176);
    if (dvd && PerformanceSpeeds(d.device, 8, list)) return;
    CapabilitiesPage probe;
    if (!probe.Read(d.device) || probe.Field(kMaxReadSpeed) == 0 ||
        probe.Field(kCurrentReadSpeed) == 0) {
        return;
    }
    PageSpeeds(
        d, kCurrentReadSpeed,
        [](const CapabilitiesPage& p) {
            const uint32_t cur = p.Field(kCurrentReadSpeed);
            return cur == 0xFFFF ? p.Field(kMaxReadSpeed) : cur;
        },
        [&d](int32_t v) { SetDriveSpeeds(d, v, kSpeedMaximum); }, list);
}

void WriteList(DiscDrive& d, Candidates* list) {
    const DiscInfo& c = Disc(d);
    const bool dvd = IsDvdKind(c.media_kind);
    if (IsReaderDrive(d) || c.media_kind == kMediaCdRom || c.media_kind == kMediaDvdRom) return;
    list->Add(dvd ? 1375 : 176);
    if (dvd && PerformanceSpeeds(d.device, 12, list)) return;
    CapabilitiesPage probe;
    if (!probe.Read(d.device)) return;
    auto set = [&d](int32_t v) { SetDriveSpeeds(d, kSpeedMaximum, v); };
    const uint8_t length = probe.Length();
    if (length == 0x14 || length == 0x18) {
        if (probe.Field(kMaxWriteSpeed) == 0 || probe.Field(kCurrentWriteSpeed) == 0) return;
        PageSpeeds(
            d, kCurrentWriteSpeed,
            [](const CapabilitiesPage& p) {
                const uint32_t cur = p.Field(kCurrentWriteSpeed);
                return cur == 0xFFFF ? p.Field(kMaxWriteSpeed) : cur;
            },
            set, list);
        return;
    }
    PageSpeeds(
        d, kWriteSpeedSelected,
        [](const CapabilitiesPage& p) {
            return std::max(p.Field(kWriteSpeedSelected), p.Field(kMaxWriteSpeed));
        },
        set, list);
}

}  // namespace

int32_t SpeedTenths(uint32_t kbs, bool dvd, bool write) {
    auto t = static_cast<int64_t>(static_cast<double>(kbs) * 100 * 0.005668934240362812);
    static constexpr int kAdjust[10] = {0, -1, -2, -3, 0, 0, 0, 3, 2, 1};
    t += kAdjust[t % 10];
    auto v = static_cast<int32_t>(std::min<int64_t>(dvd ? t / 78 : t / 10, 0x7FFFFFFF));
    if (write) {
        if (dvd && v >= kDvd2x4Low && v <= kDvd2x4High) return kDvd2x4;
        v = (v + 5) / 10 * 10;
    }
    return v;
}

std::vector<int32_t> SpeedRow(const std::vector<uint32_t>& kbs, bool dvd, bool write) {
    std::vector<int32_t> row;
    for (uint32_t v : kbs) {
        const int32_t t = SpeedTenths(v, dvd, write);
        // A speed of 0 would end the row; the same speed twice says nothing more.
        if (t > 0 && std::find(row.begin(), row.end(), t) == row.end()) row.push_back(t);
    }
    std::sort(row.rbegin(), row.rend());
    if (row.size() > static_cast<size_t>(kSpeedEntries)) row.resize(kSpeedEntries);
    return row;
}

void MeasureSpeeds(DiscDrive& d, bool write) {
    DiscInfo& c = Disc(d);
    const int row = SpeedRowOf(c.media_kind);
    if (row < 0) return;
    int32_t* table = write ? c.write_speeds[row] : c.read_speeds[row];
    if (table[0] != -1) return;
    Candidates list;
    if (write) {
        WriteList(d, &list);
    } else {
        ReadList(d, &list);
    }
    const std::vector<int32_t> speeds = SpeedRow(list.values(), IsDvdKind(c.media_kind), write);
    if (speeds.empty()) return;
    for (int i = 0; i < kSpeedEntries; ++i) {
        table[i] = i < static_cast<int>(speeds.size()) ? speeds[static_cast<size_t>(i)] : 0;
    }
}

void CopySpeeds(const DiscDrive& d, bool write, int* out) {
    const int row = SpeedRowOf(Disc(d).media_kind);
    int n = 0;
    if (row >= 0) {
        const int32_t* table = write ? Disc(d).write_speeds[row] : Disc(d).read_speeds[row];
        for (; n < kSpeedEntries && table[n] != 0 && table[n] != -1; ++n) out[n] = table[n];
    }
    out[n] = 0;
}

}  // namespace rv
