/*
 * Plays an M-Bus line in simulated time: no call sleeps, and the clock moves only in read. write
 * works out the echo and the meters' answer at once and queues each byte with the moment it is
 * due; read jumps to the next due byte, or to the deadline, and hands over what has arrived by
 * then. Bytes a misbehaving peer sends by itself are not queued: nextBackground computes them from
 * the moment of the last ones delivered or flushed.
 */
#include "devsim/mbus_sim_line.h"

#include <algorithm>

namespace kelvaro::devsim {

namespace wire = core::mbus_wire;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using Clock = wire::BytePort::Clock;

namespace {

constexpr auto kFullSpeedInterval = microseconds(50);
constexpr std::size_t kFullSpeedChunk = 64;

// The first slot of `period` (counted from the clock's start) after `after`.
Clock::time_point nextSlot(Clock::time_point after, Clock::duration period) {
    // The division truncates, so the slot is strictly later than `after` and none comes twice:
    // with a 20 ms period, 39 ms gives 40 and 40 gives 60.
    const auto since = after.time_since_epoch();
    return Clock::time_point((since / period + 1) * period);
}

}  // namespace

SimulatedLine::SimulatedLine(MBusBus& bus, LinePeer peer, bool echo) : bus_(bus), peer_(peer), echo_(echo) {}

Clock::duration SimulatedLine::charTime() const { return microseconds(11'000'000LL / baud_); }

core::Result<void> SimulatedLine::setLine(std::uint32_t baud, wire::LineParity) {
    // Counts for requests written from now on; bytes already queued keep their moments.
    baud_ = baud;
    return {};
}

core::Result<void> SimulatedLine::write(const Bytes& bytes) {
    if (closed_) return core::fail(core::ErrorKind::Io, "simulated port: Input/output error");
    ++requests_;
    // The request that goes over the limit still succeeds; the next read or write fails. With
    // closeAfter_ 0 that is the first request.
    if (peer_ == LinePeer::Closes && requests_ > closeAfter_) closed_ = true;
    lastRequest_ = bytes;
    lastRequestAt_ = now_;
    const Clock::duration c = charTime();
    if (echo_)
        for (std::size_t i = 0; i < bytes.size(); ++i) queue_.emplace_back(now_ + static_cast<long>(i + 1) * c, bytes[i]);
    Bytes answer = bus_.answer(bytes, baud_);
    // A one-byte answer stays whole; one of 9 bytes is cut to 4.
    if (peer_ == LinePeer::HalfFrame && answer.size() > 1) answer.resize(answer.size() / 2);
    // The request's line time, then 33 bit times before the meter starts.
    const Clock::time_point begin = now_ + static_cast<long>(bytes.size()) * c + 3 * c + answerDelay_;
    for (std::size_t i = 0; i < answer.size(); ++i) queue_.emplace_back(begin + static_cast<long>(i + 1) * c, answer[i]);
    // read takes bytes from the front only, and bytes left from an earlier request may be due
    // after the new ones.
    std::sort(queue_.begin(), queue_.end());
    return {};
}

bool SimulatedLine::nextBackground(Clock::time_point after, Clock::time_point& at, Bytes& bytes) {
    std::uniform_int_distribution<int> byte(0, 255);
    switch (peer_) {
    case LinePeer::EndlessEcho: {
        if (lastRequest_.empty()) return false;
        // Character k of the endless echo arrives k + 1 character times after the request.
        const Clock::duration c = charTime();
        // `after` may lie before the request, hence the lower bound of 0. For a 5-byte request and
        // `after` 7 character times behind it, k is 7: byte 2 arrives at 8 character times.
        const auto k = std::max<long long>((after - lastRequestAt_) / c, 0);
        at = lastRequestAt_ + (k + 1) * c;
        bytes = {lastRequest_[static_cast<std::size_t>(k) % lastRequest_.size()]};
        return true;
    }
    case LinePeer::NoiseAtLineRate:
        at = nextSlot(after, charTime());
        bytes = {static_cast<std::uint8_t>(byte(random_))};
        return true;
    case LinePeer::NoiseFullSpeed:
        at = nextSlot(after, kFullSpeedInterval);
        bytes.resize(kFullSpeedChunk);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(random_));
        return true;
    case LinePeer::AckEvery20ms:
        at = nextSlot(after, milliseconds(20));
        bytes = {wire::kAck};
        return true;
    default: return false;
    }
}

core::Result<Bytes> SimulatedLine::read(Clock::time_point deadline) {
    if (closed_) return core::fail(core::ErrorKind::Io, "simulated port: Input/output error");
    Clock::time_point background{};
    Bytes backgroundBytes;
    const bool hasBackground = nextBackground(backgroundSeen_, background, backgroundBytes);
    Clock::time_point next = Clock::time_point::max();
    if (!queue_.empty()) next = queue_.front().first;
    if (hasBackground) next = std::min(next, background);
    if (next > deadline) {
        // A deadline already past must not turn the clock back.
        now_ = std::max(now_, deadline);
        return Bytes{};
    }
    now_ = std::max(now_, next);
    Bytes out;
    while (!queue_.empty() && queue_.front().first <= now_) {
        out.push_back(queue_.front().second);
        queue_.pop_front();
    }
    if (hasBackground && background <= now_) {
        out.insert(out.end(), backgroundBytes.begin(), backgroundBytes.end());
        // Makes the next read ask for the slot behind this one; when the deadline came first, the
        // same slot is asked for again.
        backgroundSeen_ = background;
    }
    return out;
}

// Drops only what has arrived by now: an answer still on its way stays queued and reaches a later
// read.
void SimulatedLine::flush() {
    while (!queue_.empty() && queue_.front().first <= now_) queue_.pop_front();
    backgroundSeen_ = std::max(backgroundSeen_, now_);
}

}  // namespace kelvaro::devsim
