#pragma once

// The M-Bus link layer (EN 13757-2): the four frame formats a master sends
// and receives, their checksums, and the requests a master builds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/util/error.h"

namespace kelvaro::core::mbus_wire {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kAck = 0xE5;
inline constexpr std::uint8_t kShortStart = 0x10;
inline constexpr std::uint8_t kLongStart = 0x68;
inline constexpr std::uint8_t kStop = 0x16;

// Control field values.
inline constexpr std::uint8_t kSndNke = 0x40;
inline constexpr std::uint8_t kSndUd = 0x53;
inline constexpr std::uint8_t kReqUd2 = 0x5B;
inline constexpr std::uint8_t kFcb = 0x20;
inline constexpr std::uint8_t kRspUd = 0x08;
inline constexpr std::uint8_t kRspUdMask = 0xCF;  // RSP_UD with ACD and DFC ignored

// Addresses.
inline constexpr std::uint8_t kMaxPrimaryAddress = 250;
inline constexpr std::uint8_t kAddressNetworkLayer = 253;  // the meter selected by secondary address
inline constexpr std::uint8_t kAddressBroadcastAnswer = 254;
inline constexpr std::uint8_t kAddressBroadcast = 255;

// CI fields a master sends.
inline constexpr std::uint8_t kCiSelect = 0x52;
inline constexpr std::uint8_t kCiApplicationReset = 0x50;
inline constexpr std::uint8_t kCiDataSend = 0x51;
inline constexpr std::uint8_t kCiBaud300 = 0xB8;   // 0xB8..0xBF: set the rate 300 .. 38400
inline constexpr std::uint8_t kCiBaud38400 = 0xBF;

// The record of a data send that gives a meter its primary address: one
// byte of data (DIF 0x01) with VIF 0x7A "bus address".
inline constexpr std::uint8_t kDifOneByte = 0x01;
inline constexpr std::uint8_t kVifBusAddress = 0x7A;

enum class FrameKind { Ack, Short, Control, Long };

struct Frame {
    FrameKind kind = FrameKind::Ack;
    std::uint8_t control = 0;
    std::uint8_t address = 0;
    std::uint8_t ci = 0;   // control and long frames
    Bytes userData;        // long frames: the bytes after CI
    std::size_t size = 0;  // bytes the frame took in the input
};

// Sum of the bytes modulo 256, as both frame checksums are.
std::uint8_t checksum(const std::uint8_t* bytes, std::size_t count);

// Parses one frame at the start of `bytes`. An error names the byte offset
// (counted from the start of `bytes`) where it goes wrong, in its text
// ("offset N: ") and in `where.offset`; its kind is CutShort when the bytes
// end before the frame does, so that more of them may complete it. Bytes
// after the frame are not looked at; `Frame::size` says how many the frame
// took.
Result<Frame> parseFrame(const Bytes& bytes);

// As parseFrame, but the frame must fill `bytes` exactly.
Result<Frame> parseWholeFrame(const Bytes& bytes);

// Requests.
Bytes buildShortFrame(std::uint8_t control, std::uint8_t address);
Bytes buildLongFrame(std::uint8_t control, std::uint8_t address, std::uint8_t ci, const Bytes& userData);
Bytes buildSndNke(std::uint8_t address);
Bytes buildReqUd2(std::uint8_t address, bool fcb);

// A secondary address with wildcards: 16 hexadecimal digits, most
// significant first: identification (8), manufacturer (4), version (2),
// medium (2). "F" in any digit matches anything.
struct SecondaryMask {
    std::string digits = "FFFFFFFFFFFFFFFF";

    static Result<SecondaryMask> parse(std::string_view text);
    // The full address of a meter from its answer header.
    static SecondaryMask of(std::uint32_t idBcd, std::uint16_t manufacturer, std::uint8_t version,
                            std::uint8_t medium);
    // The 8 data bytes of a selection, in wire order.
    Bytes selectionBytes() const;
    // Whether a meter with these header fields is selected by the mask.
    bool matches(std::uint32_t idBcd, std::uint16_t manufacturer, std::uint8_t version, std::uint8_t medium) const;
    // The identification digits alone, for display.
    std::string identification() const { return digits.substr(0, 8); }
};

// SND_UD to address 253 with CI 0x52: selects the meters matching the mask.
Bytes buildSelect(const SecondaryMask& mask);

// SND_UD with CI 0x51 and the bus address record: the meter at `address`
// (253: the one selected) takes `newAddress` as its primary address. `fcb`
// is the frame count bit of the exchange.
Bytes buildSetPrimaryAddress(std::uint8_t address, std::uint8_t newAddress, bool fcb = false);
// SND_UD (a control frame) with the CI of `baud`: the meter answers at that
// rate after its acknowledgement. The CI is 0 for a rate M-Bus lacks.
std::uint8_t baudCi(std::uint32_t baud);
Bytes buildSetBaud(std::uint8_t address, std::uint32_t baud, bool fcb = false);
// The rate a CI 0xB8..0xBF sets; 0 for any other CI.
std::uint32_t baudOfCi(std::uint8_t ci);

std::string toHex(const Bytes& bytes, std::string_view separator = " ");
std::string hexByte(std::uint8_t byte);

// Reads hexadecimal text: bytes as pairs of digits, separated by any
// white space or not at all.
Result<Bytes> parseHexText(std::string_view text);

}  // namespace kelvaro::core::mbus_wire
