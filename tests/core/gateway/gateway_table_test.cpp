/*
 * Checks the layer the gateway tables share: turning key text into numbers, ordering rows by those
 * numbers, and moving rows between memory, XML and CSV files. sortedOrder returns row positions
 * rather than rows, and a key that is no number makes it fail with the same message parseKey
 * gives.
 */
#include "core/gateway/gateway_table.h"

#include <gtest/gtest.h>

#include "temp_project.h"

namespace gw = kelvaro::core::gateway;

TEST(GatewayKey, ParsesDecimalAndHexadecimal) {
    struct Case {
        const char* text;
        std::int64_t value;
    };
    // A leading zero does not mean octal, and 0xFFFFFFFF stays 4294967295 rather than turning into
    // -1.
    for (const Case& c : {Case{"10", 10}, Case{"-5", -5}, Case{"0x181", 0x181}, Case{"0X1f", 0x1F},
                          Case{"0xFFFFFFFF", 0xFFFFFFFF}, Case{"007", 7}}) {
        const auto value = gw::parseKey(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
    // 0x100000000 is one past the largest 32-bit value, and a leading blank is refused instead of
    // skipped.
    for (const char* bad : {"", "0x", "12a", "0xZZ", " 1", "0x100000000", "$10"}) {
        const auto value = gw::parseKey(bad);
        ASSERT_FALSE(value) << bad;
        EXPECT_EQ(value.error().message, "'" + std::string(bad) + "' is not a valid integer value");
    }
}

TEST(GatewaySortedOrder, EqualKeysLastFirstOrStable) {
    const std::vector<std::vector<std::string>> keys{{"0x181"}, {"5"}, {"0x180"}, {"5"}, {"384"}};
    // 5 (row 3 before row 1 when last-first), 0x180 == 384 likewise.
    EXPECT_EQ(*gw::sortedOrder(keys, gw::Ties::LastFirst), (std::vector<std::size_t>{3, 1, 4, 2, 0}));
    // As numbers the keys are 5, 5, 384, 384 and 385; compared as text, 0x180 would come before 5.
    EXPECT_EQ(*gw::sortedOrder(keys, gw::Ties::Stable), (std::vector<std::size_t>{1, 3, 2, 4, 0}));
}

TEST(GatewaySortedOrder, SecondKeyDecidesAndBadKeyFails) {
    const std::vector<std::vector<std::string>> keys{{"5", "2"}, {"5", "1"}, {"3", "9"}};
    EXPECT_EQ(*gw::sortedOrder(keys, gw::Ties::LastFirst), (std::vector<std::size_t>{2, 1, 0}));
    const auto bad = gw::sortedOrder({{"1", "2"}, {"x", "1"}}, gw::Ties::Stable);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "'x' is not a valid integer value");
}

using GatewayTableFile = TempProject;

TEST_F(GatewayTableFile, WritesRootRowsAndAttributesInOrderWithoutDeclaration) {
    const std::vector<std::string_view> attrs{"b", "a"};
    ASSERT_TRUE(gw::writeTableFile(dir_ / "t.xml", "t", attrs, {{"1", ""}, {"x<y", "2"}}));
    EXPECT_EQ(get("t.xml"), R"(<t><row b="1" a=""/><row b="x&lt;y" a="2"/></t>)");
    EXPECT_EQ(gw::tableXml("t", attrs, {}), "<t/>");
}

TEST_F(GatewayTableFile, ReadsByPositionAndStopsAtAMissingAttribute) {
    EXPECT_EQ(gw::readStatus(gw::readTableFile(dir_ / "none.xml", {"a"}).error), gw::ReadStatus::Missing);

    // The element name does not matter, so other counts as a row, and its attributes are found by
    // name whatever their order. The row lacking b ends the reading: the two before it are
    // returned, the one after it is not.
    put("t.xml", "<?xml version=\"1.0\"?>\n<t>\n <row a=\"1\" b=\"\"/>\n <other b=\"3\" a=\"2\"/>\n"
                 " <row a=\"4\"/>\n <row a=\"5\" b=\"6\"/>\n</t>");
    const auto read = gw::readTableFile(dir_ / "t.xml", {"a", "b"});
    EXPECT_EQ(gw::readStatus(read.error), gw::ReadStatus::Failed);
    EXPECT_EQ(read.value, (std::vector<gw::Row>{{"1", ""}, {"2", "3"}}));

    put("bad.xml", "<t><row a=\"1\"");
    EXPECT_EQ(gw::readStatus(gw::readTableFile(dir_ / "bad.xml", {"a"}).error), gw::ReadStatus::Failed);
}

TEST_F(GatewayTableFile, CsvLinesEndWithCommaAndReplaceTheFile) {
    put("t.csv", "old content that is longer than the new one\r\n");
    // A comma inside a cell is written without quotes, an empty row becomes a bare line end, and
    // the two UTF-8 bytes of è leave as the single byte E8.
    ASSERT_TRUE(gw::writeCsv(dir_ / "t.csv", {{"a", "", "b,c"}, {}, {"\xC3\xA8"}}));
    EXPECT_EQ(get("t.csv"), "a,,b,c,\r\n\r\n\xE8,\r\n");
}
