/*
 * Turns requests into upper-case hexadecimal text and back, and decodes the data answers and
 * acknowledgements that come in return. A frame is a 14-character header (area, address, command,
 * length), for writes also the data and an XOR checksum, and a closing CR. The builders and
 * parseRequest both rely on this layout, so a field's width or order has to change on both sides
 * together. No function keeps state between calls: parseRequest reads from the front of the buffer
 * each time and reports how much a finished or broken frame consumed.
 */
#include "link/protocol.h"

#include <algorithm>

namespace kelvaro::link {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// The highest digit comes first, padded with zeros; bits above `width` digits are lost. 0x80 at
// width 4 gives "0080".
void appendHex(std::string& out, std::uint64_t value, int width) {
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(kDigits[(value >> shift) & 0x0F]);
    }
}

// Lower-case letters give -1 too, so parseHexField refuses them and decodeDataAnswer skips them
// among the data.
int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The address field: the first six digits of the address in hexadecimal.
// Every address of the memory map fits in six digits.
void appendAddress(std::string& out, std::uint32_t address) {
    std::string digits;
    appendHex(digits, address, 8);
    const auto first = digits.find_first_not_of('0');
    // Address 0 has no non-zero digit, so one "0" is kept and padded to "000000"; 0x1234 becomes
    // "001234".
    std::string significant = first == std::string::npos ? std::string("0") : digits.substr(first);
    if (significant.size() < 6) significant.insert(0, 6 - significant.size(), '0');
    out.append(significant, 0, 6);
}

void appendHeader(std::string& out, std::uint8_t area, std::uint32_t address,
                  std::uint8_t command, std::uint16_t length) {
    appendHex(out, area, 2);
    appendAddress(out, address);
    appendHex(out, command, 2);
    appendHex(out, length, 4);
}

// Parses `width` upper-case hex digits at `text`; nothing when one is not.
std::optional<std::uint32_t> parseHexField(std::string_view text, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const int n = nibble(text[i]);
        if (n < 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(n);
    }
    return value;
}

}  // namespace

std::optional<Region> programRegion(int index) {
    if (index < 0 || index >= static_cast<int>(kProgramRegions.size())) return std::nullopt;
    return kProgramRegions[static_cast<std::size_t>(index)];
}

std::optional<Region> externalRegion(int index) {
    if (index < 0 || index >= static_cast<int>(kExternalRegions.size())) return std::nullopt;
    return kExternalRegions[static_cast<std::size_t>(index)];
}

std::uint8_t xorChecksum(std::span<const std::uint8_t> bytes) {
    std::uint8_t sum = 0;
    for (auto b : bytes) sum ^= b;
    return sum;
}

std::string buildRequest(std::uint8_t area, std::uint32_t address, std::uint8_t command,
                         std::uint16_t length) {
    std::string frame;
    frame.reserve(kRequestLength);
    appendHeader(frame, area, address, command, length);
    frame.push_back(kFrameEnd);
    return frame;
}

std::string buildWriteRequest(std::uint8_t area, std::uint32_t address,
                              std::span<const std::uint8_t> data) {
    std::string frame;
    frame.reserve(writeRequestLength(data.size()));
    // The length field counts data bytes, not characters, and the checksum leaves the header out.
    // Bytes 12 34 go out as length 0002, data 1234, checksum 26.
    appendHeader(frame, area, address, kCommandWrite, static_cast<std::uint16_t>(data.size()));
    std::uint8_t sum = 0;
    for (auto b : data) {
        appendHex(frame, b, 2);
        sum ^= b;
    }
    appendHex(frame, sum, 2);
    frame.push_back(kFrameEnd);
    return frame;
}

// The last two characters are taken as the checksum, so the text must end right there; hex pairs
// before them are data. "123426" yields bytes 12 and 34, whose XOR 26 matches, so the answer is
// good.
DataAnswer decodeDataAnswer(std::string_view text) {
    DataAnswer answer;
    if (text.size() < 2) return answer;
    const std::string_view data = text.substr(0, text.size() - 2);
    std::uint8_t sum = 0;
    std::size_t digits = 0;
    std::size_t bytes = 0;
    std::uint8_t current = 0;
    for (char c : data) {
        const int n = nibble(c);
        // A skipped character does not count as a digit, so a line end among the data leaves the
        // pairing intact.
        if (n < 0) continue;
        if (digits % 2 == 0) {
            current = static_cast<std::uint8_t>(n << 4);
        } else {
            current = static_cast<std::uint8_t>(current | n);
            sum ^= current;
            if (bytes < kBlockSize) {
                answer.bytes[bytes] = current;
            } else {
                answer.overflow = true;  // never written past one block
            }
            ++bytes;
        }
        ++digits;
    }
    // `bytes` goes on counting past a full block, so the count is capped to what was stored.
    answer.count = std::min(bytes, kBlockSize);
    const int high = nibble(text[text.size() - 2]);
    const int low = nibble(text[text.size() - 1]);
    answer.checksumDigitsValid = high >= 0 && low >= 0;
    if (answer.checksumDigitsValid) {
        answer.checksum = static_cast<std::uint8_t>((high << 4) | low);
    }
    answer.good = answer.checksumDigitsValid && !answer.overflow && answer.checksum == sum;
    return answer;
}

std::string encodeDataAnswer(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(2 * bytes.size() + 2);
    for (auto b : bytes) appendHex(text, b, 2);
    appendHex(text, xorChecksum(bytes), 2);
    return text;
}

bool isAcknowledgement(std::string_view reply) {
    // The length test comes first because substr throws when its offset lies beyond the end. The
    // three characters before "O.K." may be anything.
    return reply.size() >= kAckMinLength && reply.substr(3, 4) == "O.K.";
}

std::uint32_t protectionWordFromBlock(std::span<const std::uint8_t> block) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The first byte ends up highest and missing bytes count as 0: 12 34 56 78 gives
        // 0x12345678, 12 34 alone 0x12340000.
        word = (word << 8) | (i < block.size() ? block[i] : 0u);
    }
    return word;
}

bool protectionAccepted(bool goodAnswer, std::uint32_t word, std::uint32_t expected) {
    // A word of 0 passes as well, so `goodAnswer` is what keeps a zero that no valid answer
    // delivered from being accepted.
    return goodAnswer && (word == expected || word == 0);
}

int progressPercent(std::uint32_t address, std::uint32_t start, std::uint32_t end) {
    // Signed 64-bit values let an address below `start` go negative and clamp to 0, and keep `done
    // * 100` from overflowing. Start 0x1000, end 0x3000 and address 0x1800 give 2048 * 100 / 8192
    // = 25.
    const std::int64_t done = static_cast<std::int64_t>(address) - start;
    const std::int64_t span = static_cast<std::int64_t>(end) - start;
    if (done == 0 || span == 0) return 0;
    const std::int64_t percent = done * 100 / span;
    return static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

namespace {

ParseResult& invalid(ParseResult& result, std::size_t consumed, std::string error) {
    result.status = ParseStatus::Invalid;
    result.consumed = consumed;
    result.error = std::move(error);
    return result;
}

// A frame that goes wrong is dropped up to and including its CR, so the
// next request is read from its start.
std::size_t dropThroughEnd(std::string_view buffer, std::size_t from) {
    const auto end = buffer.find(kFrameEnd, from);
    return end == std::string_view::npos ? buffer.size() : end + 1;
}

// The data, checksum and CR of a write request whose header is in `result`.
ParseResult& parseWriteBody(std::string_view buffer, ParseResult& result) {
    Request& r = result.request;
    // Tested before the length sizes the frame, so a bad length is refused at once instead of
    // waiting for its body.
    if (r.length == 0 || r.length > kBlockSize) {
        return invalid(result, dropThroughEnd(buffer, kHeaderLength),
                       "write length " + std::string(buffer.substr(10, 4)) + " is not 1 to 128 bytes");
    }
    const std::size_t total = writeRequestLength(r.length);
    // With length 2 the data fills offsets 14 to 17, the checksum 18 and 19, and the CR stands at
    // 20.
    const std::size_t dataEnd = kHeaderLength + 2 * r.length;
    // Checks whatever has arrived, so a bad character is reported before the frame is whole. It
    // also guarantees that the parseHexField results dereferenced below hold a value.
    for (std::size_t i = kHeaderLength; i < std::min(buffer.size(), dataEnd + 2); ++i) {
        if (!isHexDigit(buffer[i])) {
            return invalid(result, dropThroughEnd(buffer, i),
                           "character " + std::to_string(i) + " of the write request is not an upper-case hex digit");
        }
    }
    if (buffer.size() < total) return result;
    r.data.reserve(r.length);
    for (std::size_t i = kHeaderLength; i < dataEnd; i += 2) {
        r.data.push_back(static_cast<std::uint8_t>(*parseHexField(buffer.substr(i, 2), 2)));
    }
    r.checksum = static_cast<std::uint8_t>(*parseHexField(buffer.substr(dataEnd, 2), 2));
    if (buffer[total - 1] != kFrameEnd) {
        return invalid(result, dropThroughEnd(buffer, total - 1), "write request does not end with CR");
    }
    // The frame's end is known here, so exactly this frame is dropped and a request behind it
    // stays in the buffer.
    if (r.checksum != xorChecksum(r.data)) return invalid(result, total, "write request checksum does not match its data");
    result.status = ParseStatus::Complete;
    result.consumed = total;
    return result;
}

}  // namespace

ParseResult parseRequest(std::string_view buffer) {
    ParseResult result;
    // A CR inside the header fails this test and ends the drop itself: "01", CR consumes three
    // characters, and what follows is read as a new request.
    for (std::size_t i = 0; i < std::min(buffer.size(), kHeaderLength); ++i) {
        if (!isHexDigit(buffer[i])) {
            return invalid(result, dropThroughEnd(buffer, i),
                           "character " + std::to_string(i) + " of the header is not an upper-case hex digit");
        }
    }
    if (buffer.size() < kHeaderLength) return result;

    Request& r = result.request;
    r.area = static_cast<std::uint8_t>(*parseHexField(buffer.substr(0, 2), 2));
    r.address = *parseHexField(buffer.substr(2, 6), 6);
    r.command = static_cast<std::uint8_t>(*parseHexField(buffer.substr(8, 2), 2));
    r.length = static_cast<std::uint16_t>(*parseHexField(buffer.substr(10, 4), 4));

    if (r.command != kCommandWrite && r.command != kCommandRead && r.command != kCommandErase) {
        return invalid(result, dropThroughEnd(buffer, kHeaderLength),
                       "unknown command " + std::string(buffer.substr(8, 2)));
    }
    // Branches off before the CR test below, because in a write the character after the header is
    // already data.
    if (r.command == kCommandWrite) return parseWriteBody(buffer, result);
    if (buffer.size() < kRequestLength) return result;
    if (buffer[kHeaderLength] != kFrameEnd) {
        return invalid(result, dropThroughEnd(buffer, kHeaderLength), "request does not end with CR after 14 characters");
    }
    result.status = ParseStatus::Complete;
    result.consumed = kRequestLength;
    return result;
}

}  // namespace kelvaro::link
