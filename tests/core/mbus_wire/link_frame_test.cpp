/*
 * Checks the M-Bus link layer without a line. The builders must give exact bytes, and
 * parseWholeFrame must take a frame apart again or name its fault. Several parser checks take
 * their input from a builder, so a change there can fail them too. A secondary address passes from
 * text through SecondaryMask to its selection bytes and on into a select frame. The tests share no
 * state and may run in any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/mbus_wire/link_frame.h"

using namespace kelvaro::core::mbus_wire;
using kelvaro::core::ErrorKind;

TEST(LinkFrame, ShortFramesCarryControlAddressAndChecksum) {
    EXPECT_EQ(buildSndNke(5), (Bytes{0x10, 0x40, 0x05, 0x45, 0x16}));
    // The checksum is the sum of control and address modulo 256: 0x40 + 0xFD = 0x13D, so 0x3D is
    // sent.
    EXPECT_EQ(buildSndNke(253), (Bytes{0x10, 0x40, 0xFD, 0x3D, 0x16}));
    // REQ_UD2 with and without the frame count bit.
    EXPECT_EQ(buildReqUd2(1, true), (Bytes{0x10, 0x7B, 0x01, 0x7C, 0x16}));
    // Without the frame count bit (0x20) the control byte is 0x5B instead of 0x7B, and the
    // checksum falls by the same 0x20.
    EXPECT_EQ(buildReqUd2(1, false), (Bytes{0x10, 0x5B, 0x01, 0x5C, 0x16}));
    EXPECT_EQ(buildReqUd2(250, true), (Bytes{0x10, 0x7B, 0xFA, 0x75, 0x16}));
    auto parsed = parseWholeFrame(buildReqUd2(7, true));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->kind, FrameKind::Short);
    EXPECT_EQ(parsed->control, 0x7B);
    EXPECT_EQ(parsed->address, 7);
}

TEST(LinkFrame, SecondarySelectionMasks) {
    struct Case {
        const char* text;
        Bytes data;  // the selection bytes in wire order
    };
    // The text reads most significant digit first, while the identification and the manufacturer
    // travel low byte first: 12345678 becomes 78 56 34 12 and 1000 becomes 00 10. Version and
    // medium are single bytes and keep their place. Eight digits alone leave the other four bytes
    // at 0xFF, and lower case is accepted.
    const Case cases[] = {
        {"1234567810005404", {0x78, 0x56, 0x34, 0x12, 0x00, 0x10, 0x54, 0x04}},
        {"FFFFFFFFFFFFFFFF", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"3FFFFFFFFFFFFFFF", {0xFF, 0xFF, 0xFF, 0x3F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"06855817", {0x17, 0x58, 0x85, 0x06, 0xFF, 0xFF, 0xFF, 0xFF}},  // identification alone
        {"068558172d2c0804", {0x17, 0x58, 0x85, 0x06, 0x2C, 0x2D, 0x08, 0x04}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto mask = SecondaryMask::parse(c.text);
        ASSERT_TRUE(mask.has_value());
        EXPECT_EQ(mask->selectionBytes(), c.data);
        Bytes expected{0x68, 0x0B, 0x0B, 0x68, 0x53, 0xFD, 0x52};
        expected.insert(expected.end(), c.data.begin(), c.data.end());
        // The sum starts after the second 0x68 and covers control, address, CI and the eight
        // selection bytes: 11, the 0x0B of both length bytes.
        expected.push_back(checksum(expected.data() + 4, 11));
        expected.push_back(0x16);
        EXPECT_EQ(buildSelect(*mask), expected);
    }
    // Refused are the empty text, too few digits, 17 digits and a character that is not
    // hexadecimal.
    for (const char* bad : {"", "1234", "12345678901234567", "1234567G"})
        EXPECT_FALSE(SecondaryMask::parse(bad).has_value()) << bad;

    // An F matches whatever digit stands there. The fifth digit is masked, so 06855817 and
    // 06850817 both match, while 06865817 differs in the fourth digit, which is not.
    const auto mask = *SecondaryMask::parse("0685F817FFFFFFFF");
    EXPECT_TRUE(mask.matches(0x06855817, 0x2C2D, 8, 4));
    EXPECT_TRUE(mask.matches(0x06850817, 0x1111, 1, 7));
    EXPECT_FALSE(mask.matches(0x06865817, 0x2C2D, 8, 4));
    EXPECT_EQ(SecondaryMask::of(0x06855817, 0x2C2D, 8, 4).digits, "068558172C2D0804");
}

TEST(LinkFrame, ParsingFindsEveryFault) {
    // The frame has 12 bytes: four of start and length, control, address, CI, three of data, the
    // checksum at offset 10 and the stop byte at 11. The offsets expected below follow from this
    // layout.
    const Bytes good = buildLongFrame(0x08, 0x05, 0x72, {0x01, 0x02, 0x03});
    ASSERT_TRUE(parseWholeFrame(good).has_value());
    EXPECT_EQ(parseWholeFrame(good)->userData, (Bytes{0x01, 0x02, 0x03}));
    EXPECT_EQ(parseWholeFrame(Bytes{0xE5})->kind, FrameKind::Ack);

    struct Case {
        Bytes bytes;
        const char* message;
        ErrorKind kind;  // CutShort: more bytes may complete the frame
        std::size_t offset;
    };
    // Each copy gets one fault, so that the offset reported can belong to that byte alone.
    Bytes badSum = good, badStop = good, badSecondStart = good, badLength = good;
    badSum[good.size() - 2] ^= 1;
    badStop.back() = 0x17;
    badSecondStart[3] = 0x69;
    badLength[2] = 0x07;
    Bytes trailing = good;
    trailing.push_back(0xE5);
    constexpr ErrorKind bad = ErrorKind::NotWellFormed, cut = ErrorKind::CutShort;
    // CutShort is kept for input that is a proper beginning of a frame, the empty input included.
    // With three bytes of a long frame only the four-byte start can be demanded; with eight, the
    // length is known and all 12 are.
    const Case cases[] = {
        {badSum, "offset 10: bad checksum", bad, 10},
        {badStop, "offset 11: the stop byte is 0x17", bad, 11},
        {badSecondStart, "offset 3: the second start byte", bad, 3},
        {badLength, "offset 2: the two length bytes differ", bad, 2},
        {Bytes(good.begin(), good.begin() + 8), "offset 8: the frame is cut short: 12 bytes expected, 8 present", cut,
         8},
        {Bytes(good.begin(), good.begin() + 3), "offset 3: the frame is cut short: 4 bytes expected", cut, 3},
        {{0x10, 0x40, 0x05}, "offset 3: the frame is cut short: 5 bytes expected", cut, 3},
        {trailing, "offset 12: 1 bytes follow", bad, 12},
        {{0x10, 0x40, 0x05, 0x46, 0x16}, "offset 3: bad checksum: 0x46 received, 0x45 computed", bad, 3},
        {{0x42}, "offset 0: 0x42 does not start a frame", bad, 0},
        {{}, "offset 0: no bytes", cut, 0},
    };
    for (const Case& c : cases) {
        auto parsed = parseWholeFrame(c.bytes);
        ASSERT_FALSE(parsed.has_value()) << c.message;
        EXPECT_THAT(parsed.error().message, testing::StartsWith(c.message));
        EXPECT_EQ(parsed.error().kind, c.kind) << c.message;
        EXPECT_EQ(parsed.error().where.offset, c.offset) << c.message;
    }
}

TEST(LinkFrame, HexTextWithAndWithoutBlanks) {
    EXPECT_EQ(*parseHexText("68 0a\r\n0A68"), (Bytes{0x68, 0x0A, 0x0A, 0x68}));
    EXPECT_EQ(*parseHexText("e5"), (Bytes{0xE5}));
    EXPECT_THAT(parseHexText("68 0").error().message, testing::HasSubstr("odd number"));
    // The offset counts characters of the text, blanks included, so the x of "68 0x" stands at 4.
    EXPECT_THAT(parseHexText("68 0x").error().message, testing::StartsWith("offset 4: character \"x\""));
    EXPECT_FALSE(parseHexText("  \n").has_value());
}

TEST(LinkFrame, SettingsAMeterTakes) {
    // The bus address record (DIF 0x01, VIF 0x7A) in a data send (CI 0x51),
    // to a primary address and, with the frame count bit, to the selected meter.
    EXPECT_EQ(buildSetPrimaryAddress(0, 5), (Bytes{0x68, 0x06, 0x06, 0x68, 0x53, 0x00, 0x51, 0x01, 0x7A, 0x05, 0x24, 0x16}));
    EXPECT_EQ(buildSetPrimaryAddress(253, 10, true),
              (Bytes{0x68, 0x06, 0x06, 0x68, 0x73, 0xFD, 0x51, 0x01, 0x7A, 0x0A, 0x46, 0x16}));
    // A rate change is a control frame whose CI names the rate.
    EXPECT_EQ(buildSetBaud(1, 9600), (Bytes{0x68, 0x03, 0x03, 0x68, 0x53, 0x01, 0xBD, 0x11, 0x16}));
    EXPECT_EQ(buildSetBaud(253, 300), (Bytes{0x68, 0x03, 0x03, 0x68, 0x53, 0xFD, 0xB8, 0x08, 0x16}));
    const std::uint32_t rates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
    // The CI is 0xB8 plus the index in this list: 9600 has index 5 and gives 0xBD. The order of
    // the rates therefore matters.
    for (std::size_t i = 0; i < std::size(rates); ++i) {
        EXPECT_EQ(baudCi(rates[i]), 0xB8 + i);
        EXPECT_EQ(baudOfCi(static_cast<std::uint8_t>(0xB8 + i)), rates[i]);
    }
    // Zero means "no such rate" in both directions; 0xB7 and 0xC0 are the neighbours just outside
    // the range.
    EXPECT_EQ(baudCi(115200), 0);
    EXPECT_EQ(baudOfCi(0xB7), 0u);
    EXPECT_EQ(baudOfCi(0xC0), 0u);
    EXPECT_EQ(parseWholeFrame(buildSetBaud(1, 2400))->kind, FrameKind::Control);
}
