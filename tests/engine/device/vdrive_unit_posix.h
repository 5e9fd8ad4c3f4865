// A unit backed by a vdrive recorder, for the fakes of the transport tests.
#pragma once

#include "fake_units.h"
#include "vdrive/drive.h"

namespace rv::test {

// Passes each command a transport fake receives to a vdrive recorder and turns the recorder's
// result into one of three answers: timed out, good or a check with its sense. The recorder is
// held by reference, so it must outlive the unit.
class RecorderUnit : public Unit {
  public:
    explicit RecorderUnit(vdrive::Drive& drive) : drive_(drive) {}
    Answer Run(const uint8_t* cdb, size_t cdb_length, Dir dir, uint8_t* buf, uint32_t length,
               uint32_t timeout_s) override {
        const vdrive::Direction d = dir == Dir::In    ? vdrive::Direction::In
                                    : dir == Dir::Out ? vdrive::Direction::Out
                                                      : vdrive::Direction::None;
        // A command with no data direction goes out with length 0, whatever length the caller
        // passed.
        const vdrive::CommandResult r = drive_.execute(
            cdb, cdb_length, d, buf, d == vdrive::Direction::None ? 0 : length, timeout_s);
        if (r.timed_out) return Answer::TimedOut();
        if (r.good()) return Answer::Good();
        const vdrive::Sense s = r.sense();
        return Answer::Check(s.key, s.asc, s.ascq);
    }

  private:
    vdrive::Drive& drive_;
};

}  // namespace rv::test
