#pragma once

#include <cstdint>
#include <string>

namespace kelvaro::link {

// The whole run at a glance: all requested transfers weighted by their
// blocks, and the time left as the transfers so far predict it.
struct OverallProgress {
    int percent = 0;
    int secondsLeft = -1;  // -1 until a transfer has moved a block
    friend bool operator==(const OverallProgress&, const OverallProgress&) = default;
};

// "Overall: 43%, 1 min 05 s left" ("Overall: 43%" while the time is unknown).
std::string overallText(const OverallProgress& overall);

// Counts the blocks of a run's transfers against the blocks planned for
// all of them, and predicts the time left from the pace since the first
// transfer began.
class OverallMeter {
public:
    // The blocks every requested transfer will move, as far as known now.
    void plan(std::uint64_t blocks) { planned_ = blocks; }
    void beginTransfer(std::uint32_t blocks, std::int64_t nowMs);
    // The blocks of the transfer under way count as done.
    void endTransfer();
    // The blocks of the transfer under way; 0 between transfers.
    std::uint32_t currentBlocks() const { return current_; }
    // The figure when `blocksNow` blocks of the transfer under way have
    // moved: 100% with nothing left when nothing was planned; never over
    // 100% when the transfers move more than planned.
    OverallProgress at(std::uint32_t blocksNow, std::int64_t nowMs) const;

private:
    std::uint64_t planned_ = 0;
    std::uint64_t done_ = 0;
    std::uint32_t current_ = 0;
    std::int64_t firstTransferMs_ = -1;
};

}  // namespace kelvaro::link
