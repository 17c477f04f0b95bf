/*
 * Converts between the bytes on the line and Frame values, and handles secondary addresses.
 * parseFrame picks a parser by the first byte; its errors tell a frame that more bytes may
 * complete (CutShort) from one that is damaged (NotWellFormed). parseWholeFrame also demands that
 * nothing follows. The build functions all end in buildShortFrame or buildLongFrame, which work
 * out the checksum. SecondaryMask keeps an address as 16 hex digits and turns it into the bytes
 * buildSelect sends.
 */
#include "core/mbus_wire/link_frame.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "core/mbus_wire/messages.h"
#include "core/util/text_format.h"

namespace kelvaro::core::mbus_wire {

namespace msg = messages;
using util::formatText;

namespace {

std::unexpected<Error> failAt(ErrorKind kind, std::size_t offset, const std::string& text) {
    ErrorWhere where;
    where.offset = offset;
    // The offset is also stored as a number, which decodeAnswer compares with the offset of its
    // own error.
    return fail(kind, "offset " + std::to_string(offset) + ": " + text, std::move(where));
}

std::unexpected<Error> failAt(std::size_t offset, const std::string& text) {
    return failAt(ErrorKind::NotWellFormed, offset, text);
}

// The bytes end before the frame does: more of them may complete it.
std::unexpected<Error> cutShort(std::size_t present, std::size_t expected) {
    return failAt(ErrorKind::CutShort, present,
                  formatText(msg::kFrameTruncated, {std::to_string(expected), std::to_string(present)}));
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

Result<Frame> parseLong(const Bytes& b) {
    if (b.size() < 4) return cutShort(b.size(), 4);
    // The start and length bytes are checked before the length is used to ask for more, so damage
    // there is reported at once and not as a frame cut short.
    if (b[1] != b[2]) return failAt(2, formatText(msg::kFrameLengthMismatch, {hexByte(b[1]), hexByte(b[2])}));
    if (b[3] != kLongStart) return failAt(3, formatText(msg::kFrameSecondStart, {hexByte(b[3])}));
    if (b[1] < 3) return failAt(1, formatText(msg::kFrameLengthTooSmall, {hexByte(b[1])}));
    // The length counts control, address, CI and user data. The other six bytes are the four in
    // front, the checksum and the stop byte, so length 3 means 9 bytes and no user data.
    const std::size_t total = std::size_t{b[1]} + 6;
    if (b.size() < total) return cutShort(b.size(), total);
    const std::uint8_t sum = checksum(b.data() + 4, b[1]);
    if (b[total - 2] != sum)
        return failAt(total - 2, formatText(msg::kFrameBadChecksum, {hexByte(b[total - 2]), hexByte(sum)}));
    if (b[total - 1] != kStop) return failAt(total - 1, formatText(msg::kFrameBadStop, {hexByte(b[total - 1])}));
    Frame f;
    f.kind = b[1] == 3 ? FrameKind::Control : FrameKind::Long;
    f.control = b[4];
    f.address = b[5];
    f.ci = b[6];
    f.userData.assign(b.begin() + 7, b.begin() + static_cast<std::ptrdiff_t>(total - 2));
    f.size = total;
    return f;
}

Result<Frame> parseShort(const Bytes& b) {
    if (b.size() < 5) return cutShort(b.size(), 5);
    // Covers control and address alone: 0x5B and 0x01 give 0x5C.
    const std::uint8_t sum = checksum(b.data() + 1, 2);
    if (b[3] != sum) return failAt(3, formatText(msg::kFrameBadChecksum, {hexByte(b[3]), hexByte(sum)}));
    if (b[4] != kStop) return failAt(4, formatText(msg::kFrameBadStop, {hexByte(b[4])}));
    Frame f;
    f.kind = FrameKind::Short;
    f.control = b[1];
    f.address = b[2];
    f.size = 5;
    return f;
}

}  // namespace

std::uint8_t checksum(const std::uint8_t* bytes, std::size_t count) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

std::string hexByte(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

std::string toHex(const Bytes& bytes, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += separator;
        out += hexByte(bytes[i]);
    }
    return out;
}

Result<Bytes> parseHexText(std::string_view text) {
    Bytes out;
    // Holds the first digit of a pair, or -1 between pairs. Whitespace is skipped even inside a
    // pair, so "6 8" reads as 0x68, and a digit left over at the end is an error.
    int high = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        const int v = hexValue(c);
        if (v < 0) return failAt(i, formatText(msg::kHexBadCharacter, {"\"" + std::string(1, c) + "\""}));
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) return failAt(text.size(), std::string(msg::kHexOddDigits));
    if (out.empty()) return failAt(0, std::string(msg::kHexEmpty));
    return out;
}

Result<Frame> parseFrame(const Bytes& bytes) {
    if (bytes.empty()) return failAt(ErrorKind::CutShort, 0, std::string(msg::kFrameEmpty));
    switch (bytes[0]) {
    case kAck: return Frame{FrameKind::Ack, 0, 0, 0, {}, 1};
    case kShortStart: return parseShort(bytes);
    case kLongStart: return parseLong(bytes);
    default: return failAt(0, formatText(msg::kFrameUnknownStart, {hexByte(bytes[0])}));
    }
}

Result<Frame> parseWholeFrame(const Bytes& bytes) {
    auto frame = parseFrame(bytes);
    // parseFrame accepts bytes after the frame and gives its end in size; here the first extra
    // byte is the fault.
    if (frame && frame->size != bytes.size())
        return failAt(frame->size, formatText(msg::kFrameTrailing, {std::to_string(bytes.size() - frame->size)}));
    return frame;
}

Bytes buildShortFrame(std::uint8_t control, std::uint8_t address) {
    Bytes f{kShortStart, control, address, 0, kStop};
    f[3] = checksum(f.data() + 1, 2);
    return f;
}

Bytes buildLongFrame(std::uint8_t control, std::uint8_t address, std::uint8_t ci, const Bytes& userData) {
    // User data may hold at most 252 bytes, as 252 + 3 = 255 fills the length byte.
    const auto length = static_cast<std::uint8_t>(userData.size() + 3);
    Bytes f(userData.size() + 9);
    f[0] = f[3] = kLongStart;
    f[1] = f[2] = length;
    f[4] = control;
    f[5] = address;
    f[6] = ci;
    std::copy(userData.begin(), userData.end(), f.begin() + 7);
    f[f.size() - 2] = checksum(f.data() + 4, length);
    f[f.size() - 1] = kStop;
    return f;
}

Bytes buildSndNke(std::uint8_t address) { return buildShortFrame(kSndNke, address); }

Bytes buildReqUd2(std::uint8_t address, bool fcb) {
    return buildShortFrame(static_cast<std::uint8_t>(kReqUd2 | (fcb ? kFcb : 0)), address);
}

Result<SecondaryMask> SecondaryMask::parse(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (hexValue(c) < 0) return fail(ErrorKind::InvalidValue, formatText(msg::kBadAddressText, {text}));
        // matches compares with 'F' and upper-case digits, so lower case must not get into the
        // mask.
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // Eight digits are an identification alone. The added F digits match any manufacturer, version
    // and medium: "06855817" becomes "06855817FFFFFFFF".
    if (digits.size() == 8) digits += "FFFFFFFF";
    if (digits.size() != 16) return fail(ErrorKind::InvalidValue, formatText(msg::kBadAddressText, {text}));
    return SecondaryMask{digits};
}

SecondaryMask SecondaryMask::of(std::uint32_t idBcd, std::uint16_t manufacturer, std::uint8_t version,
                                std::uint8_t medium) {
    std::string d;
    // Goes from the top nibble down, so 0x06855817 gives "06855817".
    for (int shift = 28; shift >= 0; shift -= 4) d += "0123456789ABCDEF"[(idBcd >> shift) & 0xF];
    d += hexByte(static_cast<std::uint8_t>(manufacturer >> 8)) + hexByte(static_cast<std::uint8_t>(manufacturer));
    d += hexByte(version) + hexByte(medium);
    return SecondaryMask{d};
}

Bytes SecondaryMask::selectionBytes() const {
    // Digit pairs from the string, each field least significant byte first.
    auto pair = [this](std::size_t at) {
        return static_cast<std::uint8_t>(hexValue(digits[at]) << 4 | hexValue(digits[at + 1]));
    };
    // Identification and manufacturer go out low byte first, so "06855817" becomes 17 58 85 06;
    // version and medium are one byte each. The mask must hold 16 hex digits, as parse and of
    // produce.
    return Bytes{pair(6), pair(4), pair(2), pair(0), pair(10), pair(8), pair(12), pair(14)};
}

bool SecondaryMask::matches(std::uint32_t idBcd, std::uint16_t manufacturer, std::uint8_t version,
                            std::uint8_t medium) const {
    const std::string actual = of(idBcd, manufacturer, version, medium).digits;
    // An F in the mask matches any digit, while an F in the meter's own address is matched by F
    // alone.
    for (std::size_t i = 0; i < 16; ++i)
        if (digits[i] != 'F' && digits[i] != actual[i]) return false;
    return true;
}

Bytes buildSelect(const SecondaryMask& mask) {
    return buildLongFrame(kSndUd, kAddressNetworkLayer, kCiSelect, mask.selectionBytes());
}

namespace {

// A rate's index is its distance from kCiBaud300: 2400 at index 3 maps to kCiBaud300 + 3. The
// order must stay, and the table must reach as far as kCiBaud38400, since baudOfCi indexes it up
// to there.
constexpr std::uint32_t kCiRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};

std::uint8_t sndUd(bool fcb) { return static_cast<std::uint8_t>(kSndUd | (fcb ? kFcb : 0)); }

}  // namespace

Bytes buildSetPrimaryAddress(std::uint8_t address, std::uint8_t newAddress, bool fcb) {
    // The user data is a single record: DIF, VIF and the new address as its one data byte.
    return buildLongFrame(sndUd(fcb), address, kCiDataSend, Bytes{kDifOneByte, kVifBusAddress, newAddress});
}

std::uint8_t baudCi(std::uint32_t baud) {
    for (std::size_t i = 0; i < std::size(kCiRates); ++i)
        if (kCiRates[i] == baud) return static_cast<std::uint8_t>(kCiBaud300 + i);
    return 0;
}

std::uint32_t baudOfCi(std::uint8_t ci) {
    return ci >= kCiBaud300 && ci <= kCiBaud38400 ? kCiRates[ci - kCiBaud300] : 0;
}

Bytes buildSetBaud(std::uint8_t address, std::uint32_t baud, bool fcb) {
    // The CI field alone carries the command, so there is no user data. baudCi gives 0 for a rate
    // outside kCiRates, so the caller must pass a listed one.
    return buildLongFrame(sndUd(fcb), address, baudCi(baud), {});
}

}  // namespace kelvaro::core::mbus_wire
