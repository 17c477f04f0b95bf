/*
 * Weighs blocks moved against blocks planned to give a percentage and an estimate of the seconds
 * left, and words both for display. Ended transfers gather in done_, at() adds the one under way,
 * and the pace runs from the first transfer's start, so pauses between transfers slow it too.
 */
#include "link/update/overall_progress.h"

#include <algorithm>

#include "link/update/messages.h"

namespace kelvaro::link {

namespace {

std::string twoDigit(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

}  // namespace

std::string overallText(const OverallProgress& overall) {
    std::string text = std::string(messages::kOverall) + std::to_string(overall.percent) + "%";
    if (overall.secondsLeft < 0 || overall.percent >= 100) return text;
    const int minutes = overall.secondsLeft / 60;
    const int seconds = overall.secondsLeft % 60;
    text += ", ";
    text += minutes > 0 ? std::to_string(minutes) + " min " + twoDigit(seconds) + " s" : std::to_string(seconds) + " s";
    return text + messages::kTimeLeft;
}

void OverallMeter::beginTransfer(std::uint32_t blocks, std::int64_t nowMs) {
    current_ = blocks;
    if (firstTransferMs_ < 0) firstTransferMs_ = nowMs;
}

void OverallMeter::endTransfer() {
    done_ += current_;
    current_ = 0;
}

OverallProgress OverallMeter::at(std::uint32_t blocksNow, std::int64_t nowMs) const {
    if (planned_ == 0) return {100, 0};
    const std::uint64_t done = done_ + std::min(blocksNow, current_);
    // Raising the plan to what has moved keeps the unsigned `planned - done` below from wrapping.
    const std::uint64_t planned = std::max(planned_, done);
    OverallProgress overall{static_cast<int>(done * 100 / planned), -1};
    if (done > 0 && firstTransferMs_ >= 0) {
        const auto spent = static_cast<std::uint64_t>(std::max<std::int64_t>(0, nowMs - firstTransferMs_));
        // Rounds up to whole seconds: 40 of 100 blocks in 4100 ms leave 4100 * 60 / 40 = 6150 ms,
        // shown as 7 s.
        overall.secondsLeft = static_cast<int>((spent * (planned - done) / done + 999) / 1000);
    }
    return overall;
}

}  // namespace kelvaro::link
