#include "link/boot_wire.h"

#include <algorithm>

namespace kelvaro::link {

namespace {

using Bytes = core::mbus_wire::Bytes;

// An acknowledgement, also when the end of the previous reply (its line
// end, sent after a pause) arrived after the purge and stands before it.
bool acknowledged(std::string_view reply) {
    if (isAcknowledgement(reply)) return true;
    const auto start = reply.find_first_not_of("\r\n");
    return start != 0 && start != std::string_view::npos && isAcknowledgement(reply.substr(start));
}

bool lineEndsOnly(std::string_view reply) { return reply.find_first_not_of("\r\n") == std::string_view::npos; }

constexpr std::chrono::milliseconds kWaitSlice{100};

}  // namespace

core::Result<void> BootWire::send(std::string_view frame) {
    port_.flush();
    input_.clear();
    return port_.write(Bytes(frame.begin(), frame.end()));
}

core::Result<bool> BootWire::receive(TimePoint deadline) {
    auto bytes = port_.read(deadline);
    if (!bytes) return std::unexpected(bytes.error());
    input_.append(bytes->begin(), bytes->end());
    return !bytes->empty();
}

core::Result<bool> BootWire::receiveSlice(TimePoint deadline) {
    return receive(std::min(deadline, port_.now() + kWaitSlice));
}

std::string BootWire::take(std::size_t count) {
    std::string taken = input_.substr(0, count);
    input_.erase(0, taken.size());
    return taken;
}

core::Result<DataReply> BootWire::receiveDataAnswer() {
    const auto deadline = port_.now() + kDataAnswerTimeout;
    DataReply reply;
    while (input_.size() < kDataAnswerLength && port_.now() < deadline && !cancelled()) {
        if (auto got = receiveSlice(deadline); !got) return std::unexpected(got.error());
    }
    reply.silent = input_.empty();
    if (input_.size() >= kDataAnswerLength) reply.answer = decodeDataAnswer(take(kDataAnswerBufferSize));
    // Whatever else came is not part of this answer.
    for (;;) {
        input_.clear();
        auto more = receive(port_.now());
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
    }
    input_.clear();
    return reply;
}

core::Result<AckReply> BootWire::waitAcknowledge() {
    switched_ = AckTimingFault::None;
    const auto deadline = port_.now() + kAckFirstByteTimeout;
    auto came = waitFirstByte(deadline);
    if (!came) return std::unexpected(came.error());
    bool ok = false;
    if (*came) {
        auto taken = collectAcknowledgement(deadline);
        if (!taken) return std::unexpected(taken.error());
        ok = *taken;
    }
    return AckReply{ok, switched_};
}

core::Result<bool> BootWire::waitFirstByte(TimePoint deadline) {
    // Nothing at all within the time-out: no acknowledgement.
    while (input_.empty()) {
        if (cancelled()) return false;
        if (port_.now() >= deadline) {
            timingFailed(AckTimingFault::NoReply);
            return false;
        }
        if (auto got = receiveSlice(deadline); !got) return std::unexpected(got.error());
    }
    return true;
}

// The reply is taken as it comes. Its first seven characters decide: once
// "O.K." stands at offsets 3 to 6 nothing that follows can change the
// outcome, so the reply ends there while the device has shown that it sends
// its replies in one go; anything else ends after one quiet period without a
// new character, as a reply that is still arriving may yet complete. Line
// ends alone are what the previous reply left behind: the reply itself is
// still to come, within the time-out.
core::Result<bool> BootWire::collectAcknowledgement(TimePoint deadline) {
    std::string reply;
    for (;;) {
        reply += take(kAckBufferSize - reply.size());
        // The end of the previous reply came after that reply was taken.
        if (!reply.empty() && reply.find_first_not_of("\r\n") != 0) timingFailed(AckTimingFault::LateTail);
        if (!quietAcks_ && acknowledged(reply)) break;
        if (reply.size() >= kAckBufferSize) return ackDecided(reply);
        const bool leftoverOnly = lineEndsOnly(reply);
        auto waitEnd = port_.now() + kAckQuietTime;
        if (leftoverOnly) {
            if (cancelled()) return false;
            if (port_.now() >= deadline) {
                timingFailed(AckTimingFault::NoReply);
                return false;
            }
            waitEnd = std::min(deadline, port_.now() + kWaitSlice);
        }
        const auto waitStarted = port_.now();
        auto arrived = receive(waitEnd);
        if (!arrived) return std::unexpected(arrived.error());
        if (!*arrived && !leftoverOnly) return ackDecided(reply);
        // A device that stops inside its reply may stop as long after its
        // "O.K.", where the drain would no longer wait for it.
        if (*arrived && !leftoverOnly && port_.now() - waitStarted > kAckDrainTime) {
            timingFailed(AckTimingFault::Paused);
        }
    }
    return drainReply();
}

bool BootWire::ackDecided(std::string_view reply) {
    if (acknowledged(reply)) return true;
    timingFailed(AckTimingFault::NoOk);
    return false;
}

void BootWire::timingFailed(AckTimingFault fault) {
    if (quietAcks_) return;
    quietAcks_ = true;
    switched_ = fault;
}

// What the device sends after its "O.K." (a line end, more text) is taken
// while it keeps coming without a pause; later characters are dropped
// before the next request.
core::Result<bool> BootWire::drainReply() {
    const auto limit = port_.now() + kAckDrainLimit;
    for (;;) {
        input_.clear();
        if (port_.now() >= limit) return true;
        auto arrived = receive(port_.now() + kAckDrainTime);
        if (!arrived) return std::unexpected(arrived.error());
        if (!*arrived) return true;
    }
}

}  // namespace kelvaro::link
