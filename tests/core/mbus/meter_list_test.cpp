#include "core/mbus/meter_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/images/image_builder.h"
#include "core/mbus/csv_text.h"
#include "core/mbus/messages.h"
#include "core/mbus/network_file.h"
#include "core/mbus/value_tables.h"
#include "core/util/atomic_file.h"
#include "core/workspace/temp_folder.h"

namespace kelvaro::core::mbus {
namespace {

namespace fs = std::filesystem;
namespace msg = messages;
using Rows = std::vector<std::vector<std::string>>;

MeterListTable csvList(std::string_view bytes) {
    auto table = meterListFromCsv(bytes);
    EXPECT_TRUE(table.has_value()) << table.error().message;
    return table.value_or(MeterListTable{});
}

// "LINE COLUMN: message", with "warning " before a warning's message.
std::vector<std::string> problemTexts(const MeterListPlan& plan) {
    std::vector<std::string> out;
    for (const auto& p : plan.problems)
        out.push_back(std::to_string(p.line) + " " + p.column + ": " + (p.warning ? "warning " : "") + p.message);
    return out;
}

// UTF-16 little-endian bytes of ASCII text, with or without a byte order mark.
std::string utf16le(std::string_view ascii, bool bom) {
    std::string out = bom ? std::string("\xFF\xFE") : std::string();
    for (char c : ascii) out += {c, '\0'};
    return out;
}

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
        {"Excel's Unicode Text: UTF-16 with a byte order mark, tabs",
         utf16le("Baudrate\tParity\r\n2400\tEVEN\r\n", true) + std::string("\xB3\0\n\0", 4), '\t', false,
         {{"Baudrate", "Parity"}, {"2400", "EVEN"}, {"\xC2\xB3"}}},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0a\0;\0b", 8), ';', false, {{"a", "b"}}},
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

// What a spreadsheet program saves in a format that is not read is named,
// instead of being read as text with no column in it.
TEST(CsvText, NamesWhatItDoesNotRead) {
    const std::pair<std::string, std::string_view> cases[] = {
        {utf16le("Baudrate\tParity\r\n", false), msg::kCsvUtf16WithoutBom},
        {std::string("PK\x03\x04\x14\0\x06\0", 8), msg::kCsvZipWorkbook},
        {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0", 10), msg::kCsvXlsWorkbook},
        {std::string("Baudrate,Parity\n2400,EVEN\0\n", 27), msg::kCsvBinary},
    };
    for (const auto& [bytes, why] : cases) {
        SCOPED_TRACE(why);
        EXPECT_EQ(parseCsv(bytes).refused, why);
        EXPECT_TRUE(parseCsv(bytes).rows.empty());
        const auto list = meterListFromCsv(bytes);
        ASSERT_FALSE(list.has_value());
        EXPECT_EQ(list.error().message, why);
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
        auto plan = planMeterImport(TMBusNetwork{}, csvList(meterListCsv(*network)), false);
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
    const auto plan = planMeterImport(net, csvList(csv), false);
    const std::vector<std::string> expected = {
        "1 : warning " + msg::listIgnoredColumns("Colour"),
        "2 ID Node MBus: " + std::string(msg::kPrimaryAddressInUse),
        "3 Storage Num: " + std::string(msg::kStorageNumberRange),
        "3 Tariff: " + std::string(msg::kTariffRange),
        "4 Length: " + std::string(msg::kLengthRange),
        "5 Baudrate: " + msg::listUnknownValue("1234", "1200", "\"300\", \"600\", \"1200\", \"2400\", \"4800\", \"9600\", \"19200\", \"38400\""),
        "5 ID Node MBus: " + std::string(msg::kPrimaryAddressRange),
        "8 ID Node MBus: " + std::string(msg::kPrimaryAddressInUse),
    };
    EXPECT_EQ(problemTexts(plan), expected);
    EXPECT_EQ(plan.errorCount(), expected.size() - 1);
    EXPECT_EQ(plan.rows.size(), 7u);
    EXPECT_EQ(plan.additions.groups[0]->nodes[1]->variables.size(), 2u);  // rows 3 and 4: one node
}

// Empty numbers are 0, empty choices the first entry, the enable flag on;
// texts of the editor's lists are matched without case and end blanks.
TEST(MeterList, DefaultsAndTableTexts) {
    const std::string csv =
        "Baudrate,Parity,Address Kind,Secondary Address,Variable Description,Type of Data,VIFE,Dim (bit)\n"
        "9600,even,secondary,12345678,Flow,volume flow (m\xC2\xB3/h),Volts,32 Real\n";
    auto plan = planMeterImport({}, csvList(csv), false);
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

    // A workbook under another name is read as a workbook, hostile ones too:
    // refused or read as the few rows they hold, never taken as text.
    TempFolder copies;
    for (const auto& entry : fs::directory_iterator(fs::path(KELVARO_TEST_DATA_DIR) / "gateway" / "hostile")) {
        if (entry.path().extension() != ".xls") continue;
        const fs::path renamed = copies.path() / (entry.path().stem().string() + ".csv");
        fs::copy_file(entry.path(), renamed);
        for (const fs::path& file : {entry.path(), renamed}) {
            const auto read = readMeterList(file);
            if (read) EXPECT_LE(read->rows.size(), 4u) << file;
            else EXPECT_EQ(read.error().message.rfind(file.string() + ": ", 0), 0u) << read.error().message;
        }
    }
    const auto renamedSheet = copies.path() / "meters.csv";
    fs::copy_file(fs::path(KELVARO_TEST_DATA_DIR) / "mbus_editor" / "meters.xls", renamedSheet);
    ASSERT_TRUE(readMeterList(renamedSheet).has_value());
    EXPECT_EQ(readMeterList(renamedSheet)->lines, (std::vector<std::size_t>{3, 4, 5}));
}

// Neighbouring rows at one address are one node only while every node value
// they give agrees; a row with no node values (merged cells) continues the
// node above, and empty group cells take the group above.
TEST(MeterList, NeighbouringRowsAreOneNodeOnlyWhenTheyAgree) {
    const std::string csv =
        "Baudrate;Parity;Address Kind;ID Node MBus;Node Description;Variable Description\n"
        "2400;EVEN;ID;56;Whg 06;Heat\n"     // 2
        "2400;EVEN;ID;56;;Volume\n"         // 3: description left out: the same node
        ";;;;;Flow\n"                       // 4: merged cells: the same node, the same group
        "2400;EVEN;ID;57;Whg 07;Heat\n"     // 5
        "2400;even;ID;57;Whg 07;Volume\n"   // 6: the same node
        "2400;EVEN;ID;57;Whg 08;Heat\n";    // 7: a second meter at 57
    const auto plan = planMeterImport({}, csvList(csv), false);
    EXPECT_EQ(problemTexts(plan), (std::vector<std::string>{
                                      "7 : address 57 is already the node 'Whg 07' on line 5 \u2014 a second meter at the "
                                      "same address?"}));
    ASSERT_EQ(plan.additions.groups.size(), 1u);
    const auto& nodes = plan.additions.groups[0]->nodes;
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0]->variables.size(), 3u);
    EXPECT_EQ(nodes[1]->variables.size(), 2u);
    EXPECT_EQ(nodes[2]->Descrizione, "Whg 08");
    EXPECT_EQ(plan.rows[1].node, "ID 56 - Whg 06");
    EXPECT_EQ(plan.rows[2].node, "ID 56 - Whg 06");
    EXPECT_EQ(plan.rows[2].group, "2400 EVEN");

    // Nothing above to continue.
    const auto orphan = planMeterImport({}, csvList("Baudrate;Parity;ID Node MBus;Variable Description\n;;;Heat\n2400;EVEN;;Flow\n"), false);
    EXPECT_EQ(problemTexts(orphan), (std::vector<std::string>{"2 : " + std::string(msg::kListGroupEmpty),
                                                              "3 : " + std::string(msg::kListNodeWithoutAddress)}));
}

// Headers as customers write them: any case, blanks and punctuation, German
// and English other names.
TEST(MeterList, HeadersAsCustomersWriteThem) {
    const std::pair<std::string_view, std::optional<std::size_t>> cases[] = {
        {"Adresse", 4}, {"Primäradresse", 4}, {"PRIMAERADRESSE", 4}, {"ID-Node M-Bus", 4}, {"Sekundäradresse", 5},
        {"secondary_address", 5}, {"Beschreibung", 6}, {"baud rate", 1}, {"Parität", 2}, {"Einheit", 22},
        {"type_of_data", 17}, {"Dim (bit)", 20}, {" send reset app ", 13}, {"Colour", std::nullopt}, {"--", std::nullopt},
    };
    for (const auto& [header, column] : cases) EXPECT_EQ(meterListColumnOf(header), column) << header;

    // Unknown columns: one warning naming them, the list is added.
    const auto plan = planMeterImport(
        {}, csvList("Primäradresse;Baudrate;Parität;Beschreibung;Bemerkung;Zählerstand\n5;2400;gerade;Whg 01;x;1\n"
                    "6;2400 Baud;E;Whg 02;;\n"),
        false);
    EXPECT_EQ(problemTexts(plan),
              (std::vector<std::string>{"1 : warning " + msg::listIgnoredColumns("Bemerkung, Zählerstand")}));
    EXPECT_FALSE(plan.blocked());
    ASSERT_EQ(plan.additions.groups.size(), 1u);
    EXPECT_EQ(plan.additions.groups[0]->Parity, 1);
    ASSERT_EQ(plan.additions.groups[0]->nodes.size(), 2u);
    EXPECT_EQ(plan.additions.groups[0]->nodes[1]->Descrizione, "Whg 02");

    // Missing columns are one message, a column given twice is refused.
    const auto missing = planMeterImport({}, csvList("Address;Beschreibung;Description\n5;a;b\n6;c;d\n"), false);
    EXPECT_EQ(problemTexts(missing),
              (std::vector<std::string>{
                  "1 Node Description: " + msg::listColumnTwice("Node Description", "Beschreibung", "Description"),
                  "1 : " + msg::listMissingColumns("Baudrate, Parity")}));
    const auto noAddress = planMeterImport({}, csvList("Baudrate;Parity;Beschreibung\n2400;EVEN;a\n2400;EVEN;b\n"), false);
    EXPECT_EQ(problemTexts(noAddress), (std::vector<std::string>{"1 : " + std::string(msg::kListNoAddressColumn)}));
}

// A value not in its column's list proposes the nearest one and lists them
// all; empty cells take the editor's defaults (the address kind is the
// primary address unless only a secondary one is given).
TEST(MeterList, NearestValuesAndDefaults) {
    const std::string types = [] {
        std::string all;
        for (auto t : kTypeOfDataTexts) all += (all.empty() ? "\"" : ", \"") + std::string(t) + "\"";
        return all;
    }();
    const auto plan = planMeterImport(
        {}, csvList("Baudrate,Parity,ID Node MBus,Type of Data\n2400,EVN,5,Volume (m3)\n2400,EVEN,6,Energie\n"), false);
    EXPECT_EQ(problemTexts(plan),
              (std::vector<std::string>{"2 Parity: " + msg::listUnknownValue("EVN", "EVEN", "\"NONE\", \"EVEN\", \"ODD\""),
                                        "2 Type of Data: " + msg::listUnknownValue("Volume (m3)", "Volume (m³)", types),
                                        "3 Type of Data: " + msg::listUnknownValue("Energie", "", types)}));
    EXPECT_NE(plan.problems[1].message.find("\"Volume (m3)\" is not one of the values this column takes: \"Volume (m³)\"?"),
              std::string::npos);

    const auto kinds =
        planMeterImport({}, csvList("Baudrate,Parity,ID Node MBus,Secondary Address\n2400,EVEN,5,\n2400,EVEN,,12345678\n"),
                        false);
    ASSERT_TRUE(kinds.problems.empty()) << kinds.problems.front().message;
    const auto& nodes = kinds.additions.groups.at(0)->nodes;
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0]->Type_ID, kAddressPrimary);
    EXPECT_EQ(nodes[1]->Type_ID, kAddressSecondary);
    EXPECT_EQ(nodes[1]->Secondary_address, 12345678u);
}

// Into a network that has groups: a row joins the group of the same baud
// rate and parity, and its address is checked against that group's nodes.
TEST(MeterList, RowsJoinTheGroupOfTheirBaudRateAndParity) {
    TMBusNetwork net;
    TNodo five, six;
    five.ID = 5;
    six.ID = 6;
    net.addGroup(3, 1).addNode(std::move(five));  // 2400 EVEN: 5
    net.addGroup(3, 0).addNode(std::move(six));   // 2400 NONE: 6
    const std::string head = "Baudrate;Parity;ID Node MBus\n";
    const std::string fine = "2400;NONE;5\n2400;EVEN;6\n2400;ODD;5\n";
    const auto refused = planMeterImport(net, csvList(head + fine + "2400;EVEN;5\n2400;NONE;6\n"), false);
    EXPECT_EQ(problemTexts(refused), (std::vector<std::string>{"5 ID Node MBus: " + std::string(msg::kPrimaryAddressInUse),
                                                               "6 ID Node MBus: " + std::string(msg::kPrimaryAddressInUse)}));

    auto plan = planMeterImport(net, csvList(head + fine), false);
    ASSERT_TRUE(plan.problems.empty()) << plan.problems.front().message;
    mergeInto(net, std::move(plan));
    const auto ids = [&](std::size_t g) {
        std::vector<std::int32_t> out{net.groups[g]->Baudrate, net.groups[g]->Parity};
        for (const auto& n : net.groups[g]->nodes) out.push_back(n->ID);
        return out;
    };
    ASSERT_EQ(net.groups.size(), 3u);
    EXPECT_EQ(ids(0), (std::vector<std::int32_t>{3, 1, 5, 6}));
    EXPECT_EQ(ids(1), (std::vector<std::int32_t>{3, 0, 6, 5}));
    EXPECT_EQ(ids(2), (std::vector<std::int32_t>{3, 2, 5}));
}

// The image the network would need is the builder's own figure: a list that
// fits is measured as the build then lays it out, one that does not is
// refused with the figure the build would refuse it with.
TEST(MeterList, ImageSpaceIsTheBuildersFigure) {
    TempFolder project;
    const auto listOf = [](int nodes, int variables) {
        std::string csv = "Baudrate;Parity;ID Node MBus;Node Description;Variable Description;VIF ASCII str\n";
        for (int n = 1; n <= nodes; ++n)
            for (int v = 0; v < variables; ++v)
                csv += "2400;EVEN;" + std::to_string(n) + ";Whg " + std::to_string(n) + ";V" + std::to_string(v) + ";kWh\n";
        return csv;
    };
    TMBusNetwork net;
    net.Title = "Plant";
    // The network with the plan merged, built from the project folder.
    const auto build = [&](MeterListPlan plan) {
        TMBusNetwork merged = net.clone();
        mergeInto(merged, std::move(plan));
        EXPECT_TRUE(writeNetwork(merged, project.path()).has_value());
        return images::buildImages(project.path());
    };

    auto fits = planMeterImport(net, csvList(listOf(3, 2)), false);
    checkImageSpace(fits, net, project.path());
    ASSERT_FALSE(fits.blocked()) << fits.problems.front().message;
    ASSERT_TRUE(fits.space.has_value());
    EXPECT_EQ(fits.space->limit, images::kLargeDeviceRegion);
    const std::size_t small = fits.space->needed;
    const auto built = build(std::move(fits));
    ASSERT_TRUE(built.has_value()) << built.error().message;
    EXPECT_EQ(small, built->bank.size());

    auto tooLarge = planMeterImport(net, csvList(listOf(200, 4)), false);
    checkImageSpace(tooLarge, net, project.path());
    ASSERT_TRUE(tooLarge.space.has_value());
    const std::size_t needed = tooLarge.space->needed;
    ASSERT_GT(needed, images::kLargeDeviceRegion);
    ASSERT_EQ(tooLarge.errorCount(), 1u);
    EXPECT_EQ(tooLarge.problems.front().message, msg::listImageTooLarge(needed, 16384, true));
    EXPECT_EQ(msg::listImageTooLarge(23850, 16384, true), "the network would need 23,850 bytes; the large device holds 16,384");
    const auto refused = build(std::move(tooLarge));
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message.find(" " + std::to_string(needed) + " bytes"), std::string::npos)
        << refused.error().message;
}

}  // namespace
}  // namespace kelvaro::core::mbus
