#pragma once

// The time a converter adds to every answer beyond the line itself, which
// the master allows for (MasterOptions::latency): a network converter's
// round trip and buffering by default, or what the user says.

#include <chrono>
#include <optional>
#include <string_view>

#include "core/util/tcp_address.h"

namespace kelvaro::core::mbus_wire {

// A transparent serial-to-Ethernet converter: the network's round trip and
// the converter's packing of characters into segments.
inline constexpr std::chrono::milliseconds kNetworkAllowance{100};

// The allowance on `port`: the user's when given, else kNetworkAllowance
// for a network port ("tcp://HOST:PORT") and none for a serial one.
inline std::chrono::microseconds lineAllowance(std::string_view port,
                                               std::optional<std::chrono::milliseconds> given = std::nullopt) {
    if (given) return *given;
    return util::isTcpPortName(port) ? std::chrono::microseconds(kNetworkAllowance) : std::chrono::microseconds{};
}

}  // namespace kelvaro::core::mbus_wire
