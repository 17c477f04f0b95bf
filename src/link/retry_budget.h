#pragma once

#include "link/clock.h"

namespace kelvaro::link {

// The one retry rule of a block: it may fail this many times in a row, or
// go on failing for this long, before the operation gives up. A block that
// goes through gives the next block the whole budget again, so a long
// transfer on a line that spoils one try per block still completes.
class RetryBudget {
public:
    RetryBudget(int maxFailures, Clock::duration maxTime) : maxFailures_(maxFailures), maxTime_(maxTime) {}

    // Before each try: the first try of a block starts its time.
    void beginTry(Clock::time_point now) {
        if (failures_ == 0) started_ = now;
    }
    // A failed try. True when the block has used up its budget.
    bool failed(Clock::time_point now) {
        ++failures_;
        return failures_ >= maxFailures_ || now - started_ >= maxTime_;
    }
    // The block went through, or a new operation starts.
    void reset() { failures_ = 0; }
    // Failed tries of the current block.
    int failures() const { return failures_; }

private:
    int maxFailures_;
    Clock::duration maxTime_;
    int failures_ = 0;
    Clock::time_point started_{};
};

}  // namespace kelvaro::link
