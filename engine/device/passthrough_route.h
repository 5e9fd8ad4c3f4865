// The route through the system's SCSI pass-through (12): each drive opened twice, the
// data carried through a bounce buffer aligned as the adapter asks, the device-table
// lock held for the whole command.
#pragma once

#include <memory>

#include "device/route.h"
#include "platform/scsi_passthrough.h"

namespace rv {

class PassThroughRoute : public Route {
  public:
    explicit PassThroughRoute(std::unique_ptr<os::PassThroughPort> port);

    Status enumerate(CandidateSink& sink) override;
    CommandResult execute(const DeviceEntry& entry, const ScsiCommand& command) override;
    // exclusive() closes and reopens the command handle.
    bool sends_under_table_lock() const override { return true; }
    Status exclusive(DeviceEntry& entry, int mode) override;
    void forget(DeviceEntry& entry) override;

  private:
    std::unique_ptr<os::PassThroughPort> port_;
};

}  // namespace rv
