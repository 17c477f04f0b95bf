#pragma once

// The boot loader's side of the line, one exchange at a time: send a
// request, take a data answer, wait for an acknowledgement. Every call
// returns what came back as a value; an error means the port failed (gone,
// closed, hung up) and carries the system's reason.

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

#include "core/mbus_wire/byte_port.h"
#include "core/util/error.h"
#include "link/ack_timing.h"
#include "link/protocol.h"

namespace kelvaro::link {

// A data answer as it came: decoded, and whether the device sent anything.
struct DataReply {
    DataAnswer answer;    // answer.good: a whole answer whose checksum holds
    bool silent = true;   // not one character came back
};

// How an acknowledgement's wait ended.
struct AckReply {
    bool acknowledged = false;
    // Set when this reply put the wire back on the quiet period (once in
    // the wire's life): the reason.
    AckTimingFault fallback = AckTimingFault::None;
};

class BootWire {
public:
    // Reply time-outs.
    static constexpr std::chrono::milliseconds kDataAnswerTimeout{500};
    static constexpr std::chrono::milliseconds kAckFirstByteTimeout{11000};
    static constexpr std::chrono::milliseconds kAckQuietTime{10};
    // After a complete acknowledgement: how long the line may pause before
    // the rest of the reply counts as ended, and the most time spent on it.
    // A reply that pauses longer than the drain before its "O.K." is whole
    // puts the wire back on the quiet period.
    static constexpr std::chrono::milliseconds kAckDrainTime{1};
    static constexpr std::chrono::milliseconds kAckDrainLimit{20};

    // `cancel`, when set, cuts the reply waits short (the link is closing).
    explicit BootWire(core::mbus_wire::BytePort& port, const std::atomic<bool>* cancel = nullptr)
        : port_(port), cancel_(cancel) {}

    // Drops whatever is waiting (the end of an earlier reply), then sends the
    // frame.
    core::Result<void> send(std::string_view frame);
    // Takes a data answer: once a whole answer's worth of characters is
    // there, or nothing more after the time-out. What follows it is dropped.
    core::Result<DataReply> receiveDataAnswer();
    // Waits for the reply to a write or an erase (timing rules in
    // link/ack_timing.h).
    core::Result<AckReply> waitAcknowledge();
    // Acknowledgements end after the quiet period from now on.
    bool quietAcks() const { return quietAcks_; }

private:
    using TimePoint = core::mbus_wire::BytePort::Clock::time_point;
    // Appends what arrives until `deadline` (nothing waited for when it has
    // passed); true when anything came.
    core::Result<bool> receive(TimePoint deadline);
    // Waits until `deadline` in slices, so that a closing link is not held
    // up by a reply time-out.
    core::Result<bool> receiveSlice(TimePoint deadline);
    // Takes up to `count` of the characters received.
    std::string take(std::size_t count);
    bool cancelled() const { return cancel_ && cancel_->load(); }
    core::Result<bool> waitFirstByte(TimePoint deadline);
    core::Result<bool> collectAcknowledgement(TimePoint deadline);
    core::Result<bool> drainReply();
    bool ackDecided(std::string_view reply);
    void timingFailed(AckTimingFault fault);

    core::mbus_wire::BytePort& port_;
    const std::atomic<bool>* cancel_;
    std::string input_;  // received and not yet taken
    bool quietAcks_ = false;
    AckTimingFault switched_ = AckTimingFault::None;  // of the current wait
};

}  // namespace kelvaro::link
