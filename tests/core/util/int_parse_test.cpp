/*
 * Pins which texts the decimal parsers accept: the whole text must be a number in range, otherwise
 * the result is nullopt.
 */
#include "core/util/int_parse.h"

#include <gtest/gtest.h>

using kelvaro::core::util::parseInt;
using kelvaro::core::util::parseUInt32;

TEST(IntParse, AcceptsPlainDecimalWithOptionalSign) {
    struct Case { const char* text; std::optional<std::int32_t> want; };
    const Case cases[] = {
        {"0", 0}, {"42", 42}, {"+7", 7}, {"-15", -15}, {"007", 7},
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"", std::nullopt}, {"-", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
        {"0x10", std::nullopt}, {"$10", std::nullopt}, {"1.0", std::nullopt},
        {"2147483648", std::nullopt}, {"99999999999999999999", std::nullopt}};
    // The quotes make leading and trailing spaces visible in a failure.
    for (const auto& c : cases) EXPECT_EQ(parseInt(c.text), c.want) << '"' << c.text << '"';
}

TEST(IntParse, Unsigned32CoversFullRangeAndRefusesNegatives) {
    // 4294967295 is the largest 32-bit value; one more must be refused, not wrapped to 0.
    EXPECT_EQ(parseUInt32("4294967295"), 4294967295u);
    EXPECT_EQ(parseUInt32("4294967296"), std::nullopt);
    EXPECT_EQ(parseUInt32("-1"), std::nullopt);
    EXPECT_EQ(parseUInt32("+3"), 3u);
}
