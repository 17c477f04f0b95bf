#pragma once

// The boot loader's wire protocol: request frames, data answers,
// acknowledgements, the memory map and the transfer arithmetic. Plain C++
// without Qt, shared by the link and the device simulator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvaro::link {

// One block: the unit of every read and write.
inline constexpr std::size_t kBlockSize = 128;

// Request commands.
inline constexpr std::uint8_t kCommandWrite = 0x02;
inline constexpr std::uint8_t kCommandRead = 0x03;
inline constexpr std::uint8_t kCommandErase = 0x04;

// Memory area codes.
inline constexpr std::uint8_t kAreaProgram = 0x00;
inline constexpr std::uint8_t kAreaExternal = 0x01;

// Frame sizes.
inline constexpr std::size_t kHeaderLength = 14;         // area, address, command, length
inline constexpr std::size_t kRequestLength = 15;        // header + CR
inline constexpr std::size_t kTxFrameSize = 328;         // transmit buffer
inline constexpr std::size_t kDataAnswerLength = 258;    // 256 data digits + 2 checksum digits
inline constexpr std::size_t kDataAnswerBufferSize = 321;  // most characters taken for one answer
inline constexpr std::size_t kAckMinLength = 7;
inline constexpr std::size_t kAckBufferSize = 256;       // most characters taken for one acknowledgement
inline constexpr char kFrameEnd = '\r';

// Characters of a write request carrying `length` data bytes.
constexpr std::size_t writeRequestLength(std::size_t length) { return 17 + 2 * length; }

// A region of device memory, addresses inclusive.
struct Region {
    std::uint8_t area;
    std::uint32_t first;
    std::uint32_t last;
    constexpr std::uint32_t size() const { return last - first + 1; }
};

inline constexpr std::array<Region, 3> kProgramRegions{{
    {kAreaProgram, 0x004000, 0x023FFF},  // firmware image
    {kAreaProgram, 0x024000, 0x027FFF},  // project image (bank.bin)
    {kAreaProgram, 0x028000, 0x03BFFF},
}};
inline constexpr std::array<Region, 2> kExternalRegions{{
    {kAreaExternal, 0x000000, 0x00FFFF},  // "PG"
    {kAreaExternal, 0x010000, 0x01FFFF},  // "Var"
}};
inline constexpr Region kProtectionBlock{kAreaProgram, 0x03F000, 0x03F07F};
inline constexpr std::uint32_t kEraseAddress = 0x000000;

// Region by index; nothing for an index outside the table.
std::optional<Region> programRegion(int index);
std::optional<Region> externalRegion(int index);

// Exclusive-or of all bytes.
std::uint8_t xorChecksum(std::span<const std::uint8_t> bytes);

// Header-only request: area (2 digits), address (6), command (2), length (4), CR.
// 15 characters.
std::string buildRequest(std::uint8_t area, std::uint32_t address, std::uint8_t command,
                         std::uint16_t length);

// Write request: the header with the data length, every data byte as two
// digits, the checksum as two digits, CR. 17 + 2 x length characters.
std::string buildWriteRequest(std::uint8_t area, std::uint32_t address,
                              std::span<const std::uint8_t> data);

// Upper-case hexadecimal digit ("0"-"9", "A"-"F").
constexpr bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// A decoded data answer.
struct DataAnswer {
    std::array<std::uint8_t, kBlockSize> bytes{};  // zeros past `count`
    std::size_t count = 0;          // bytes decoded, at most kBlockSize
    bool overflow = false;          // the answer held more than one block of data
    bool checksumDigitsValid = false;  // the last two characters are hex digits
    std::uint8_t checksum = 0;      // the checksum the answer carries
    bool good = false;              // checksum digits valid, checksum holds, no overflow
};

// Decodes a data answer: every character but the last two that is a hex
// digit gives a nibble (high first), every other character is skipped; the
// last two characters are the checksum. At most kBlockSize bytes are kept;
// an answer with more data than that is not good.
DataAnswer decodeDataAnswer(std::string_view text);

// Encodes bytes as a data answer: two digits per byte, then the checksum.
std::string encodeDataAnswer(std::span<const std::uint8_t> bytes);

// An acknowledgement: at least seven characters with "O.K." at offsets 3 to 6.
bool isAcknowledgement(std::string_view reply);

// The protection word: the first four bytes of the protection block,
// first byte most significant.
std::uint32_t protectionWordFromBlock(std::span<const std::uint8_t> block);

// Accepted when it comes from a good answer and equals the expected value or 0.
bool protectionAccepted(bool goodAnswer, std::uint32_t word, std::uint32_t expected);

// Transfer arithmetic. A transfer of `length` bytes starting at `start`
// moves ceil(length / 128) blocks and ends at start + length - 1.
constexpr std::uint32_t blocksFor(std::uint64_t length) {
    return static_cast<std::uint32_t>((length + kBlockSize - 1) / kBlockSize);
}
constexpr std::uint32_t endAddressFor(std::uint32_t start, std::uint32_t length) {
    return start + length - 1;
}

// Progress in percent: (address - start) / (end - start) x 100, truncated,
// clamped to 0..100; 0 when either difference is 0.
int progressPercent(std::uint32_t address, std::uint32_t start, std::uint32_t end);

// A request as the device receives it.
struct Request {
    std::uint8_t area = 0;
    std::uint32_t address = 0;
    std::uint8_t command = 0;
    std::uint16_t length = 0;
    std::vector<std::uint8_t> data;  // write requests only
    std::uint8_t checksum = 0;       // write requests only: the checksum sent
};

enum class ParseStatus {
    Incomplete,  // more characters are needed
    Complete,    // `request` holds one request, `consumed` characters long
    Invalid,     // not a request; `consumed` characters are to be dropped, `error` says why
};

struct ParseResult {
    ParseStatus status = ParseStatus::Incomplete;
    std::size_t consumed = 0;
    Request request;
    std::string error;
};

// Parses the request at the start of `buffer`, checking it strictly:
// upper-case hex digits in their fixed widths, a known command, the data
// of a write with its checksum, and the CR at its end. A write request
// longer than a block is invalid.
ParseResult parseRequest(std::string_view buffer);

}  // namespace kelvaro::link
