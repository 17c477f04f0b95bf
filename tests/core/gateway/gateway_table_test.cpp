#include "core/gateway/gateway_table.h"
#include "core/gateway/rpdodef.h"
#include "core/gateway/xls_formulas.h"

#include <gtest/gtest.h>

#include "temp_project.h"

namespace gw = kelvaro::core::gateway;

TEST(GatewayKey, ParsesDecimalAndHexadecimal) {
    struct Case {
        const char* text;
        std::int64_t value;
    };
    for (const Case& c : {Case{"10", 10}, Case{"-5", -5}, Case{"0x181", 0x181}, Case{"0X1f", 0x1F},
                          Case{"0xFFFFFFFF", 0xFFFFFFFF}, Case{"007", 7}}) {
        const auto value = gw::parseKey(c.text);
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.value) << c.text;
    }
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
    EXPECT_EQ(gw::readTableFile(dir_ / "none.xml", {"a"}).status, gw::ReadStatus::Missing);

    put("t.xml", "<?xml version=\"1.0\"?>\n<t>\n <row a=\"1\" b=\"\"/>\n <other b=\"3\" a=\"2\"/>\n"
                 " <row a=\"4\"/>\n <row a=\"5\" b=\"6\"/>\n</t>");
    const gw::TableRead read = gw::readTableFile(dir_ / "t.xml", {"a", "b"});
    EXPECT_EQ(read.status, gw::ReadStatus::Failed);
    EXPECT_EQ(read.rows, (std::vector<gw::Row>{{"1", ""}, {"2", "3"}}));

    put("bad.xml", "<t><row a=\"1\"");
    EXPECT_EQ(gw::readTableFile(dir_ / "bad.xml", {"a"}).status, gw::ReadStatus::Failed);
}

TEST_F(GatewayTableFile, CsvLinesEndWithCommaAndReplaceTheFile) {
    put("t.csv", "old content that is longer than the new one\r\n");
    ASSERT_TRUE(gw::writeCsv(dir_ / "t.csv", {{"a", "", "b,c"}, {}, {"\xC3\xA8"}}));
    EXPECT_EQ(get("t.csv"), "a,,b,c,\r\n\r\n\xE8,\r\n");
}

using GatewaySheet = TempProject;

TEST_F(GatewaySheet, ReadsTheSheetByLowerCaseNameNumbersAsShown) {
    const gw::SheetRead read = gw::readSheet(fixture("rpdodef.xls"), "rpdodef");
    ASSERT_TRUE(read.sheetFound);
    EXPECT_FALSE(read.failed);
    EXPECT_EQ(read.records, (std::vector<gw::Row>{{"0x181", "5", "01", "1", "2"},
                                                 {"385", "6", "10", "", "3"},
                                                 {"0x200", "7", "0", "", "4"},
                                                 {"0x300", "8", "11", "2.5", "5"}}));
}

TEST_F(GatewaySheet, MissingSheetAndDamagedWorkbook) {
    const gw::SheetRead none = gw::readSheet(fixture("nosheet.xls"), "rpdodef");
    EXPECT_FALSE(none.sheetFound);
    EXPECT_FALSE(none.failed);
    EXPECT_TRUE(none.records.empty());

    for (const auto& path : {fixture("damaged.xls"), dir_ / "absent.xls"}) {
        const gw::SheetRead read = gw::readSheet(path, "rpdodef");
        EXPECT_TRUE(read.failed) << path;
        EXPECT_TRUE(read.records.empty());
    }
}

TEST_F(GatewaySheet, FormulaCellsReadTheValuesTheyWereSavedWith) {
    // The same sheet with its workbook stream in the compound file's main
    // sectors, and in its mini stream.
    for (const char* name : {"formulas.xls", "formulas_small.xls"}) {
        const gw::SheetRead read = gw::readSheet(fixture(name), "rpdodef");
        ASSERT_TRUE(read.sheetFound) << name;
        EXPECT_EQ(read.records,
                  (std::vector<gw::Row>{{"385", "a", "10", "2.5", "TRUE"}, {"0x181", "bc", "1", "FALSE", "9"}}))
            << name;
    }
    // A computed en_bypass places the record like a typed one.
    const gw::RpdoTables t = gw::importRpdo(gw::readSheet(fixture("formulas.xls"), "rpdodef").records);
    EXPECT_EQ(gw::gridRows(t.b), (std::vector<gw::PdoCells>{{"385", "a", "0", "2.5", "TRUE"}}));
    EXPECT_EQ(gw::gridRows(t.a), (std::vector<gw::PdoCells>{{"0x181", "bc", "1", "FALSE", "9"}}));
}

TEST_F(GatewaySheet, DamagedWorkbookStructuresGiveNoFormulaValues) {
    EXPECT_TRUE(gw::formulaResults("not a workbook", "rpdodef").empty());
    for (const char* name : {"formulas.xls", "formulas_small.xls"}) {
        const std::string good = fixtureBytes(name);
        ASSERT_EQ(gw::formulaResults(good, "rpdodef").size(), 6u) << name;
        EXPECT_TRUE(gw::formulaResults(good, "RPDODEF").empty());  // the name as the workbook spells it
        // Cut short or with any byte changed, the reading stays inside the
        // bytes it has (the sanitizer build checks) and gives at most what
        // it found.
        for (std::size_t size = 0; size < good.size(); size += 97) {
            EXPECT_LE(gw::formulaResults(good.substr(0, size), "rpdodef").size(), 6u);
        }
        for (std::size_t at = 0; at < good.size(); ++at) {
            std::string bad = good;
            bad[at] = static_cast<char>(bad[at] ^ 0xA5);
            EXPECT_LE(gw::formulaResults(bad, "rpdodef").size(), 6u) << name << " " << at;
        }
    }
}

TEST(GatewayNumberText, AsAGeneralFormatCellShowsIt) {
    EXPECT_EQ(gw::generalNumberText(1.0), "1");
    EXPECT_EQ(gw::generalNumberText(-0.0), "0");
    EXPECT_EQ(gw::generalNumberText(-12.0), "-12");
    EXPECT_EQ(gw::generalNumberText(2.5), "2.5");
    EXPECT_EQ(gw::generalNumberText(0.1), "0.1");
}
