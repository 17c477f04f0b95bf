/*
 * Checks UTF-8 to Windows-1252 conversion on known characters and malformed input, then a round
 * trip.
 */
#include "core/util/codepage.h"

#include <gtest/gtest.h>

using namespace kelvaro::core::util;

TEST(Codepage, MapsLatinAndWindowsExtrasAndReplacesTheRest) {
    EXPECT_EQ(utf8ToCp1252("Plant 1"), "Plant 1");
    EXPECT_EQ(utf8ToCp1252("caf\xC3\xA9"), "caf\xE9");            // é
    EXPECT_EQ(utf8ToCp1252("\xE2\x82\xAC"), "\x80");              // €
    EXPECT_EQ(utf8ToCp1252("\xC5\x93"), "\x9C");                  // œ
    EXPECT_EQ(utf8ToCp1252("\xE4\xB8\xAD"), "?");                 // a CJK character
    EXPECT_EQ(utf8ToCp1252("\xF0\x9F\x98\x80x"), "?x");           // outside the BMP
    EXPECT_EQ(utf8ToCp1252("a\xC3"), "a?");                       // truncated sequence
    // The literal is split because b is a hex digit and would otherwise extend the escape.
    EXPECT_EQ(utf8ToCp1252("\xFF" "b"), "?b");                    // invalid lead byte
}

// Includes the five values Windows-1252 leaves unassigned, such as 0x81; these must survive too.
TEST(Codepage, RoundTripsEveryByte) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
}
