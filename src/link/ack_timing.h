#pragma once

// How the link ends an acknowledgement. It starts by ending one as soon as
// "O.K." stands at its offsets 3 to 6 (and a short drain of what follows at
// once); a reply that shows the device does not fit that — garbled, late or
// missing — puts the link back on a quiet period of 10 ms after every reply
// for as long as it lives.

#include <cstdint>

namespace kelvaro::link {

enum class AckTimingFault : std::int32_t {
    None = 0,
    NoOk = 1,      // a reply without "O.K." at its offsets 3 to 6 (garbled or refused)
    NoReply = 2,   // nothing came back within the time-out
    Paused = 3,    // the reply stopped for longer than the drain inside itself
    LateTail = 4,  // characters of a reply came after it had been taken
};

// Where the link went back to the quiet period; fault None while it has not.
struct AckTimingFallback {
    AckTimingFault fault = AckTimingFault::None;
    std::int32_t block = 0;     // 1-based block of the operation whose reply showed it
    std::uint32_t address = 0;  // that block's address
    friend bool operator==(const AckTimingFallback&, const AckTimingFallback&) = default;
};

}  // namespace kelvaro::link
