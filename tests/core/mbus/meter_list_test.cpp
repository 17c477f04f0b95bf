#include "core/mbus/meter_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/mbus/csv_text.h"
#include "core/mbus/messages.h"
#include "core/mbus/network_file.h"

namespace kelvaro::core::mbus {
namespace {

namespace fs = std::filesystem;
namespace msg = messages;
using Rows = std::vector<std::vector<std::string>>;

// Delimiters, byte order mark, code pages, quoting and line ends.
TEST(CsvText, ReadsWhatSpreadsheetsWrite) {
    struct Case {
        const char* name;
        std::string bytes;
        char delimiter;
        bool windows1252;
        Rows rows;
    };
    const Case cases[] = {
        {"comma", "a,b\n1,2\n", ',', false, {{"a", "b"}, {"1", "2"}}},
        {"semicolon wins over commas in quotes", "a;\"x,y\";c\r\n1;2;3\r\n", ';', false, {{"a", "x,y", "c"}, {"1", "2", "3"}}},
        {"BOM, no final line end", "\xEF\xBB\xBF" "a,b\n\xC3\xA9,2", ',', false, {{"a", "b"}, {"\xC3\xA9", "2"}}},
        {"Windows-1252", "a;b\n\xE9t\xE9;\x80\n", ';', true, {{"a", "b"}, {"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}}},
        {"quotes, doubled quotes, line breaks, blanks", "a,\"say \"\"hi\"\"\",\"two\nlines\", x \n\n", ',', false,
         {{"a", "say \"hi\"", "two\nlines", " x "}}},
        {"empty fields", ",,\n", ',', false, {{"", "", ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CsvTable t = parseCsv(c.bytes);
        EXPECT_EQ(t.delimiter, c.delimiter);
        EXPECT_EQ(t.windows1252, c.windows1252);
        EXPECT_EQ(t.rows, c.rows);
        EXPECT_TRUE(t.problems.empty());
    }
}

// A broken row is reported with its line and left out; the rows around it
// are read, and line numbers count the breaks inside quoted fields.
TEST(CsvText, ReportsABrokenRowByItsLine) {
    const CsvTable t = parseCsv("h1,h2\n\"a\nb\",1\n\"c\"x,2\nd,3\n\"open,4\n");
    EXPECT_EQ(t.rows, (Rows{{"h1", "h2"}, {"a\nb", "1"}, {"d", "3"}}));
    EXPECT_EQ(t.lines, (std::vector<std::size_t>{1, 2, 5}));
    ASSERT_EQ(t.problems.size(), 2u);
    EXPECT_EQ(t.problems[0].line, 4u);
    EXPECT_EQ(t.problems[0].message, msg::kCsvTextAfterQuote);
    EXPECT_EQ(t.problems[1].line, 6u);
    EXPECT_EQ(t.problems[1].message, msg::kCsvQuoteNotClosed);
}

TEST(CsvText, WritesWhatItReads) {
    const Rows rows = {{"a", "x,y", "say \"hi\"", " lead", "two\r\nlines", ""}, {"\xC3\xA9", "Volts "}};
    const std::string bytes = formatCsv(rows);
    EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF" "a,\"x,y\",\"say \"\"hi\"\"\",\" lead\""));
    EXPECT_TRUE(bytes.ends_with("\r\n"));
    EXPECT_EQ(parseCsv(bytes).rows, rows);
}

// Export then import on an empty project gives the same M_Bus.xml, byte for
// byte, for the example networks: the demo project and the sample list.
TEST(MeterList, RoundTripOfTheExampleNetworks) {
    const fs::path examples(KELVARO_EXAMPLES_DIR);
    const auto demo = readNetwork(examples / "demo-project");
    ASSERT_TRUE(demo.complete());
    auto sample = readMeterList(examples / "meter-list.csv");
    ASSERT_TRUE(sample.has_value());
    auto samplePlan = planMeterImport({}, *sample, false);
    ASSERT_TRUE(samplePlan.problems.empty()) << samplePlan.problems.front().message;
    EXPECT_EQ(samplePlan.nodes, 5u);
    EXPECT_EQ(samplePlan.variables, 12u);
    TMBusNetwork fromSample;
    mergeInto(fromSample, std::move(samplePlan));
    EXPECT_EQ(fromSample.Title, "Via Roma 12");

    for (const TMBusNetwork* network : std::initializer_list<const TMBusNetwork*>{&demo.value, &fromSample}) {
        SCOPED_TRACE(network->Title);
        auto plan = planMeterImport(TMBusNetwork{}, meterListFromCsv(meterListCsv(*network)), false);
        ASSERT_TRUE(plan.problems.empty()) << plan.problems.front().message;
        TMBusNetwork imported;
        mergeInto(imported, std::move(plan));
        EXPECT_EQ(serializeNetwork(imported), serializeNetwork(*network));
    }
}

// Every problem of every row, by line and column, with the editor's
// messages; nothing depends on the order of the columns.
TEST(MeterList, EveryProblemByLineAndColumn) {
    TMBusNetwork net;
    TNodo five;
    five.ID = 5;
    net.addGroup(3, 1).addNode(std::move(five));
    const std::string csv =
        "Parity;Baudrate;Address Kind;ID Node MBus;Storage Num;Tariff;Dim (bit);Length;Colour\n"
        "EVEN;2400;ID;5;;;;;\n"                        // 2: address in use in the project
        "EVEN;2400;ID;6;4294967296;1048576;;;\n"       // 3: storage and tariff
        "EVEN;2400;ID;6;1;2;Varaible Length;192;\n"    // 4: same node; length
        "ODD;1234;ID;251;;;;;\n"                      // 5: baud rate, address range
        "NONE;300;ID;7;;;;;\n"                        // 6: fine
        "EVEN;2400;ID;7;;;;;\n"                       // 7: 7 is free in 2400 EVEN
        "EVEN;2400;ID;6;;;;;\n";                      // 8: 6 again, not right after
    const auto plan = planMeterImport(net, meterListFromCsv(csv), false);
    std::vector<std::string> got;
    for (const auto& p : plan.problems) got.push_back(std::to_string(p.line) + " " + p.column + ": " + p.message);
    const std::vector<std::string> expected = {
        "1 Colour: " + std::string(msg::kListUnknownColumn),
        "2 ID Node MBus: " + std::string(msg::kPrimaryAddressInUse),
        "3 Storage Num: " + std::string(msg::kStorageNumberRange),
        "3 Tariff: " + std::string(msg::kTariffRange),
        "4 Length: " + std::string(msg::kLengthRange),
        "5 Baudrate: " + msg::listUnknownValue("1234"),
        "5 ID Node MBus: " + std::string(msg::kPrimaryAddressRange),
        "8 ID Node MBus: " + std::string(msg::kPrimaryAddressInUse),
    };
    EXPECT_EQ(got, expected);
    EXPECT_EQ(plan.rows.size(), 7u);
    EXPECT_EQ(plan.additions.groups[0]->nodes[1]->variables.size(), 2u);  // rows 3 and 4: one node
}

// Empty numbers are 0, empty choices the first entry, the enable flag on;
// texts of the editor's lists are matched without case and end blanks.
TEST(MeterList, DefaultsAndTableTexts) {
    const std::string csv =
        "Baudrate,Parity,Address Kind,Secondary Address,Variable Description,Type of Data,VIFE,Dim (bit)\n"
        "9600,even,secondary,12345678,Flow,volume flow (m\xC2\xB3/h),Volts,32 Real\n";
    auto plan = planMeterImport({}, meterListFromCsv(csv), false);
    ASSERT_TRUE(plan.problems.empty()) << plan.problems.front().message;
    const auto& g = *plan.additions.groups.at(0);
    EXPECT_EQ(g.Baudrate, 5);
    EXPECT_EQ(g.Parity, 1);
    const auto& n = *g.nodes.at(0);
    EXPECT_EQ(n.Type_ID, kAddressSecondary);
    EXPECT_EQ(n.Secondary_address, 12345678u);
    const auto& v = *n.variables.at(0);
    EXPECT_TRUE(v.Enable);
    EXPECT_EQ(v.Type, 8);
    EXPECT_EQ(v.VIFE, 38);
    EXPECT_EQ(v.Dim, 6);
    EXPECT_EQ(v.StoNumber, 0u);
    EXPECT_EQ(v.Tariff, 0);
}

// A workbook: the sheet "meters", its first row a title and the next the
// header; numbers come as numeric cells. Line numbers are the sheet's rows.
TEST(MeterList, ReadsAWorkbookSheet) {
    auto table = readMeterList(fs::path(KELVARO_TEST_DATA_DIR) / "mbus_editor" / "meters.xls");
    ASSERT_TRUE(table.has_value()) << table.error().message;
    EXPECT_EQ(table->lines, (std::vector<std::size_t>{3, 4, 5}));
    auto plan = planMeterImport({}, *table, false);
    ASSERT_TRUE(plan.problems.empty()) << plan.problems.front().message;
    ASSERT_EQ(plan.additions.groups.size(), 2u);
    const auto& heat = *plan.additions.groups[0]->nodes.at(0);
    EXPECT_EQ(heat.ID, 11);
    ASSERT_EQ(heat.variables.size(), 2u);
    EXPECT_EQ(heat.variables[1]->Type, 2);
    EXPECT_EQ(heat.variables[1]->StoNumber, 1u);

    const auto noSheet = readMeterList(fs::path(KELVARO_TEST_DATA_DIR) / "gateway" / "rpdodef.xls");
    ASSERT_FALSE(noSheet.has_value());
    EXPECT_EQ(noSheet.error().kind, ErrorKind::NotFound);
    EXPECT_FALSE(readMeterList(fs::path(KELVARO_TEST_DATA_DIR) / "gateway" / "damaged.xls").has_value());
}

}  // namespace
}  // namespace kelvaro::core::mbus
