// The wire codec: frames, answers, acknowledgements, transfer arithmetic.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "link/protocol.h"

namespace kelvaro::link {
namespace {

// Neighbouring bytes differ, so a dropped or shifted byte shows up in a comparison; past 0xFF the
// values wrap to 0.
std::vector<std::uint8_t> counting(std::size_t n, std::uint8_t first = 0) {
    std::vector<std::uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(LinkProtocol, HeaderOnlyRequests) {
    struct Case {
        std::uint8_t area;
        std::uint32_t address;
        std::uint8_t command;
        std::uint16_t length;
        const char* frame;
    };
    // A header is hex digits for area (2), address (6), command (2) and length (4), then CR: 01
    // 010080 03 0080 makes 15 characters.
    const Case cases[] = {
        {kAreaExternal, 0x010080, kCommandRead, 0x80, "01010080030080\r"},
        {kAreaProgram, 0x03F000, kCommandRead, 0x80, "0003F000030080\r"},
        {kAreaProgram, 0x004000, kCommandRead, 0x80, "00004000030080\r"},
        {kAreaExternal, 0x000000, kCommandErase, 0, "01000000040000\r"},
        {kAreaExternal, 0x000000, kCommandRead, 0x39, "01000000030039\r"},  // the test request
        {kAreaProgram, 0x0ABCDE, kCommandRead, 0xFFFF, "000ABCDE03FFFF\r"},
    };
    for (const auto& c : cases) {
        const std::string frame = buildRequest(c.area, c.address, c.command, c.length);
        EXPECT_EQ(frame, c.frame);
        EXPECT_EQ(frame.size(), kRequestLength);
    }
}

TEST(LinkProtocol, WriteRequestCarriesDigitsChecksumAndCr) {
    const auto data = counting(128, 0xA0);  // A0 .. FF, 00 .. 1F: lower-case would show
    const std::string frame = buildWriteRequest(kAreaProgram, 0x024080, data);
    // 14 header digits, 2 * 128 data digits, 2 checksum digits and the CR make 273.
    ASSERT_EQ(frame.size(), 273u);
    EXPECT_EQ(frame.substr(0, 14), "00024080020080");
    EXPECT_EQ(frame.substr(14, 6), "A0A1A2");
    // Byte 0x5F of the data is 0xA0 + 0x5F = 0xFF and the next one wraps to 00; each byte takes
    // two digits after the 14 of the header.
    EXPECT_EQ(frame.substr(14 + 2 * 0x5F, 4), "FF00");
    EXPECT_EQ(frame.substr(270, 2), "00");  // 0xA0..0x1F folds to 0 (128 bytes in pairs of 64)
    EXPECT_EQ(frame.back(), '\r');

    const std::vector<std::uint8_t> three{0x12, 0x34, 0xF0};
    // The checksum is the XOR of the data bytes alone, without the header: 12 ^ 34 = 26, and 26 ^
    // F0 = D6.
    EXPECT_EQ(buildWriteRequest(kAreaExternal, 0x80, three), "01000080020003" "1234F0" "D6" "\r");
    EXPECT_EQ(buildWriteRequest(kAreaExternal, 0x80, three).size(), writeRequestLength(3));
}

TEST(LinkProtocol, DataAnswerDecoding) {
    const auto block = counting(128, 0x3C);
    const std::string good = encodeDataAnswer(block);
    ASSERT_EQ(good.size(), kDataAnswerLength);

    // Digit 10 is the high half of byte 5, 0x41, which turns into 0x01; the data then folds to 40
    // while the answer still carries 00.
    std::string changedDigit = good;
    changedDigit[10] = changedDigit[10] == '0' ? '1' : '0';
    // Same length as a good answer but shifted by one: the first checksum digit completes the
    // 128th byte, and the last two characters, a digit and CR, are no checksum.
    std::string endsWithCr = good.substr(1) + "\r";
    std::string noisy = "> " + good.substr(0, 100) + "\r\nxyz" + good.substr(100);  // text around digits
    const std::string checksumNotDigits = good.substr(0, 256) + "x0";
    const auto longer = counting(129, 0x3C);
    const std::string overlong = encodeDataAnswer(longer);

    struct Case {
        const char* name;
        std::string text;
        bool good;
        std::size_t count;
    };
    // The count tells how many bytes were decoded, not that they are right: a bad checksum still
    // leaves 128. A caller has to look at good first.
    const Case cases[] = {
        {"exact answer", good, true, 128},
        {"one data digit changed", changedDigit, false, 128},
        {"ends with CR", endsWithCr, false, 128},
        {"non-digits skipped", noisy, true, 128},
        {"checksum not two digits", checksumNotDigits, false, 128},
        {"more than one block", overlong, false, 128},
        {"too short", "1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DataAnswer answer = decodeDataAnswer(c.text);
        EXPECT_EQ(answer.good, c.good);
        EXPECT_EQ(answer.count, c.count);
        if (c.good) {
            EXPECT_TRUE(std::equal(block.begin(), block.end(), answer.bytes.begin()));
        }
    }
    // Lower-case letters in the data are not digits: they are skipped, so
    // "ab" contributes nothing.
    const DataAnswer skipped = decodeDataAnswer("12ab34" "26");
    // The last two characters are the checksum, here 12 ^ 34 = 26, so the skipped letters take no
    // part in the sum either.
    EXPECT_TRUE(skipped.good);
    EXPECT_EQ(skipped.count, 2u);
    EXPECT_EQ(skipped.bytes[1], 0x34);
    // The bound: bytes past one block never land in the data.
    EXPECT_TRUE(decodeDataAnswer(overlong).overflow);
    // The 129th byte must not replace the last one that fits: slot 127 still holds 0x3C + 127 =
    // 0xBB.
    EXPECT_EQ(decodeDataAnswer(overlong).bytes[127], longer[127]);
}

// O.K. has to follow three leading characters, whether ">>>" or "abc"; with two or none in front
// it is refused. Text after it does no harm, and case and both dots count.
TEST(LinkProtocol, Acknowledgements) {
    EXPECT_TRUE(isAcknowledgement("abcO.K."));
    EXPECT_TRUE(isAcknowledgement(">>>O.K.\r\n"));
    EXPECT_FALSE(isAcknowledgement("O.K."));
    EXPECT_FALSE(isAcknowledgement("abO.K."));
    EXPECT_FALSE(isAcknowledgement("abcOK.."));
    EXPECT_FALSE(isAcknowledgement("abco.k."));
    EXPECT_FALSE(isAcknowledgement(""));
}

TEST(LinkProtocol, ProtectionWord) {
    const std::uint8_t block[] = {0x12, 0x34, 0x56, 0x78, 0xFF};
    // The word is the first four bytes, highest first; the fifth byte is there to show that it is
    // left out.
    EXPECT_EQ(protectionWordFromBlock(block), 0x12345678u);
    const std::uint32_t expected = 0x4B454C56;
    EXPECT_TRUE(protectionAccepted(true, expected, expected));
    // Zero is accepted as well as the expected word, so the first argument must tell a zero that
    // was read from the zeros a failed read leaves behind.
    EXPECT_TRUE(protectionAccepted(true, 0, expected));
    EXPECT_FALSE(protectionAccepted(true, 0xFFFFFFFF, expected));
    EXPECT_FALSE(protectionAccepted(false, 0, expected));         // timed out: zeros, not trusted
    EXPECT_FALSE(protectionAccepted(false, expected, expected));  // bad checksum
}

TEST(LinkProtocol, TransferArithmetic) {
    struct Case {
        std::uint32_t length;
        std::uint32_t blocks;
    };
    // A started block counts as a whole one: 200 bytes need 2 blocks, 256 still need 2, and 257
    // need 3.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{128, 1}, Case{200, 2}, Case{256, 2}, Case{257, 3},
                         Case{131072, 1024}, Case{16384, 128}}) {
        EXPECT_EQ(blocksFor(c.length), c.blocks) << c.length;
    }
    // The end address is the last byte of the transfer, not the one after it: 0x4000 + 200 - 1 =
    // 0x40C7.
    EXPECT_EQ(endAddressFor(0x004000, 200), 0x0040C7u);
    EXPECT_EQ(endAddressFor(0x004000, 131072), 0x023FFFu);

    // A 200-byte transfer at 0x4000: end 0x40C7.
    EXPECT_EQ(progressPercent(0x4000, 0x4000, 0x40C7), 0);
    EXPECT_EQ(progressPercent(0x4080, 0x4000, 0x40C7), 64);   // 128 * 100 / 199, truncated
    EXPECT_EQ(progressPercent(0x4100, 0x4000, 0x40C7), 100);  // past the end: clamped
    // Start and end coincide here, so the span is 0 and must not become a divisor.
    EXPECT_EQ(progressPercent(0x4080, 0x4000, 0x4000), 0);    // one-byte transfer
    // The last block's start is not yet the end: 130944 * 100 / 131071 is 99.9, truncated to 99.
    EXPECT_EQ(progressPercent(0x023F80, 0x004000, 0x023FFF), 99);
}

TEST(LinkProtocol, MemoryMap) {
    ASSERT_TRUE(programRegion(0));
    EXPECT_EQ(programRegion(0)->size(), 131072u);
    EXPECT_EQ(programRegion(1)->first, 0x024000u);
    EXPECT_EQ(programRegion(1)->size(), 16384u);
    EXPECT_EQ(externalRegion(1)->first, 0x010000u);
    // An index outside the map gives an empty result, so callers must test it before using the
    // region.
    EXPECT_FALSE(programRegion(3));
    EXPECT_FALSE(externalRegion(2));  // the panel's "Page" commands
    EXPECT_FALSE(externalRegion(-1));
}

TEST(LinkProtocol, ParsesWhatItBuilds) {
    const auto data = counting(128, 7);
    const std::string write = buildWriteRequest(kAreaExternal, 0x010080, data);
    // The extra digits stand for the start of a following request; consumed stops at 273, so a
    // caller can drop the parsed one and keep the rest.
    auto parsed = parseRequest(write + "0100");
    ASSERT_EQ(parsed.status, ParseStatus::Complete);
    EXPECT_EQ(parsed.consumed, write.size());
    EXPECT_EQ(parsed.request.address, 0x010080u);
    EXPECT_EQ(parsed.request.data, data);

    // Here the header is whole and announces 128 bytes that have not all come: this means wait for
    // more, not an error.
    EXPECT_EQ(parseRequest(write.substr(0, 200)).status, ParseStatus::Incomplete);
    EXPECT_EQ(parseRequest("0003F0000300").status, ParseStatus::Incomplete);
    parsed = parseRequest("0003F000030080\r");
    ASSERT_EQ(parsed.status, ParseStatus::Complete);
    EXPECT_EQ(parsed.request.command, kCommandRead);
}

TEST(LinkProtocol, StrictParsingRejects) {
    std::string badChecksum = buildWriteRequest(kAreaProgram, 0x4000, counting(128));
    // Checksum digits sit at 270 and 271, ahead of the CR at 272, so this spoils the sum and
    // leaves the framing intact.
    badChecksum[271] = badChecksum[271] == '0' ? '1' : '0';
    std::string noCr = buildWriteRequest(kAreaProgram, 0x4000, counting(128));
    noCr.back() = '\n';
    struct Case {
        const char* name;
        std::string text;
        std::size_t consumed;
    };
    // consumed says how much to discard before parsing again. A fault in the header costs its 15
    // characters, one found after the data costs the whole 273, and an early CR ends the request
    // right there, after 5. The length 0x81 is 129, one more than a block, and is refused from the
    // header without waiting for data.
    const Case cases[] = {
        {"lower-case hex", "0003f000030080\r", 15},
        {"unknown command", "00004000050080\r", 15},
        {"no CR", "00004000030080X", 15},
        {"write longer than a block", "00004000020081\r", 15},
        {"bad write checksum", badChecksum, 273},
        {"write without CR", noCr, 273},
        {"CR in the header", "0000\r4000030080\r", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parseRequest(c.text);
        EXPECT_EQ(parsed.status, ParseStatus::Invalid);
        EXPECT_EQ(parsed.consumed, c.consumed);
        EXPECT_FALSE(parsed.error.empty());
    }
}

}  // namespace
}  // namespace kelvaro::link
