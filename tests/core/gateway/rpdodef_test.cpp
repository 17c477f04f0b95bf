/*
 * Checks how the two RPDO grids travel between memory, rpdodef.xml, CSV and workbook. In the XML
 * file en_bypass is a number whose bit 1 puts a row in grid a and whose bit 0 becomes the 0 or 1
 * in the third cell. Export and import use two digits instead, where a leading 0 means grid a and
 * a leading 1 grid b, the reverse of bit 1. Writing sorts each grid by cobid and puts grid a
 * first.
 */
#include "core/gateway/rpdodef.h"
#include "core/gateway/xls_sheet.h"

#include <gtest/gtest.h>

#include "temp_project.h"

namespace gw = kelvaro::core::gateway;

using Rpdo = TempProject;

namespace {

std::string row(const char* cobid, const char* bypass, const char* rest = "") {
    return std::string("<row cobid=\"") + cobid + "\" id_dev_orig=\"d" + rest + "\" en_bypass=\"" + bypass +
           "\" posind=\"p\" n_tpdo=\"n\"/>";
}

}  // namespace

TEST_F(Rpdo, ReadingSplitsByBit1AndShowsBit0) {
    // 3 and 2 have bit 1 set and go to a, while 0 and 1 go to b; the last row shows that
    // hexadecimal is accepted here too.
    put("rpdodef.xml", "<rpdodef>" + row("1", "3") + row("2", "0") + row("3", "2") + row("4", "1") +
                           row("5", "0x3") + "</rpdodef>");
    const gw::RpdoRead read = gw::readRpdo(dir_);
    EXPECT_EQ(read.status, gw::ReadStatus::Ok);
    ASSERT_EQ(read.tables.a.filled, 3u);
    ASSERT_EQ(read.tables.b.filled, 2u);
    EXPECT_EQ(read.tables.a.rows[0], (gw::PdoCells{"1", "d", "1", "p", "n"}));
    EXPECT_EQ(read.tables.a.rows[1], (gw::PdoCells{"3", "d", "0", "p", "n"}));
    EXPECT_EQ(read.tables.a.rows[2][0], "5");
    EXPECT_EQ(read.tables.b.rows[0], (gw::PdoCells{"2", "d", "0", "p", "n"}));
    EXPECT_EQ(read.tables.b.rows[1][2], "1");
}

TEST_F(Rpdo, ReadingFaultKeepsEarlierRowsAndExtraRowsGrowTheGrid) {
    // The x in the second row is no number, so reading ends there: row 1 is kept and the
    // well-formed row 3 is not reached.
    put("rpdodef.xml", "<rpdodef>" + row("1", "3") + row("2", "x") + row("3", "3") + "</rpdodef>");
    gw::RpdoRead read = gw::readRpdo(dir_);
    EXPECT_EQ(read.status, gw::ReadStatus::Failed);
    EXPECT_EQ(read.tables.a.filled, 1u);

    std::string many = "<rpdodef>";
    // Two more than the ten rows a grid has in the export, so the grid has to grow rather than
    // drop the rest.
    for (int i = 0; i < 12; ++i) many += row(std::to_string(i).c_str(), "3");
    put("rpdodef.xml", many + "</rpdodef>");
    read = gw::readRpdo(dir_);
    EXPECT_EQ(read.status, gw::ReadStatus::Ok);
    ASSERT_EQ(gw::gridRows(read.tables.a).size(), 12u);
    EXPECT_EQ(read.tables.a.rows[11][0], "11");
    ASSERT_TRUE(gw::writeRpdo(dir_, read.tables));
    EXPECT_EQ(gw::readRpdo(dir_).tables.a.filled, 12u);
}

TEST_F(Rpdo, WritingSortsByCobidEqualKeysLastFirstAndCodesDirection) {
    gw::RpdoTables t;
    t.a.append({"0x181", "a1", "1", "p1", "n1"});
    t.a.append({"0x180", "a2", "0", "p2", "n2"});
    // Equal in cobid to the row before it, so it is written first. Its x is not 1 and is coded
    // like 0: grid a gives 2 + 0 = 2, while a 1 gives 2 + 1 = 3.
    t.a.append({"0x180", "a3", "x", "p3", "n3"});
    t.b.append({"7", "b1", "1", "", ""});
    t.b.append({"", "ignored", "1", "", ""});  // ends grid B
    t.b.append({"1", "after gap", "1", "", ""});
    ASSERT_TRUE(gw::writeRpdo(dir_, t));
    EXPECT_EQ(get("rpdodef.xml"),
              "<rpdodef>"
              R"(<row cobid="0x180" id_dev_orig="a3" en_bypass="2" posind="p3" n_tpdo="n3"/>)"
              R"(<row cobid="0x180" id_dev_orig="a2" en_bypass="2" posind="p2" n_tpdo="n2"/>)"
              R"(<row cobid="0x181" id_dev_orig="a1" en_bypass="3" posind="p1" n_tpdo="n1"/>)"
              R"(<row cobid="7" id_dev_orig="b1" en_bypass="1" posind="" n_tpdo=""/>)"
              "</rpdodef>");
}

TEST_F(Rpdo, NonIntegerCobidWritesNothing) {
    gw::RpdoTables t;
    t.b.append({"0x1G", "", "0", "", ""});
    const auto written = gw::writeRpdo(dir_, t);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "'0x1G' is not a valid integer value");
    // A refused cobid leaves no file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "rpdodef.xml"));
}

TEST_F(Rpdo, RoundTripThroughTheFile) {
    gw::RpdoTables t;
    // The rows are given in ascending cobid, since the write sorts them and the grids are compared
    // row by row below.
    t.a.append({"1", "x", "1", "y", "z"});
    t.a.append({"2", "", "0", "", ""});
    t.b.append({"0x10", "q", "1", "r", "s"});
    t.b.append({"0x20", "q", "0", "r", "s"});
    ASSERT_TRUE(gw::writeRpdo(dir_, t));
    const gw::RpdoRead read = gw::readRpdo(dir_);
    EXPECT_EQ(read.status, gw::ReadStatus::Ok);
    EXPECT_EQ(read.tables.a.rows, t.a.rows);
    EXPECT_EQ(read.tables.b.rows, t.b.rows);
}

TEST(RpdoExport, ElevenLinesPerGridHeaderIncluded) {
    gw::RpdoTables t;
    t.a.append({"0x181", "5", "1", "1", "2"});
    t.b.append({"0x182", "6", "0", "", "3"});
    const std::vector<gw::Row> lines = gw::rpdoCsvLines(t);
    // One heading and ten rows for each grid, filled or not: 2 * 11. The en_bypass code goes into
    // the heading and the blank rows as well, 00 for grid a and 10 for grid b.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(gw::csvLine(lines[0]), "cobid,id_dev_orig,00,posind,n_tpdo,");
    EXPECT_EQ(gw::csvLine(lines[1]), "0x181,5,01,1,2,");
    EXPECT_EQ(gw::csvLine(lines[2]), ",,00,,,");
    EXPECT_EQ(gw::csvLine(lines[11]), "cobid,id_dev_orig,10,posind,n_tpdo,");
    EXPECT_EQ(gw::csvLine(lines[12]), "0x182,6,10,,3,");
    EXPECT_EQ(gw::csvLine(gw::rpdoCsvLines({})[12]), ",,10,,,");
}

TEST(RpdoImport, ExportCodingPlacesRecords) {
    const gw::RpdoTables t = gw::importRpdo({{"1", "a", "00", "", ""},
                                             {"2", "b", "01", "", ""},
                                             {"3", "c", "10", "", ""},
                                             {"4", "d", "11", "", ""}});
    EXPECT_EQ(gw::gridRows(t.a), (std::vector<gw::PdoCells>{{"1", "a", "0", "", ""}, {"2", "b", "1", "", ""}}));
    EXPECT_EQ(gw::gridRows(t.b), (std::vector<gw::PdoCells>{{"3", "c", "0", "", ""}, {"4", "d", "1", "", ""}}));
}

TEST_F(Rpdo, ImportFromWorkbooks) {
    // A workbook cell with a single 0 or 1 lacks the leading digit and counts as grid a, as 0x200
    // shows; 10 and 11 go to grid b.
    gw::RpdoTables t = gw::importRpdo(gw::readSheet(fixture("rpdodef.xls"), "rpdodef").value.records);
    EXPECT_EQ(gw::gridRows(t.a), (std::vector<gw::PdoCells>{{"0x181", "5", "1", "1", "2"}, {"0x200", "7", "0", "", "4"}}));
    EXPECT_EQ(gw::gridRows(t.b), (std::vector<gw::PdoCells>{{"385", "6", "0", "", "3"}, {"0x300", "8", "1", "2.5", "5"}}));

    // The record with a non-numeric en_bypass ends the import; the two before stay.
    t = gw::importRpdo(gw::readSheet(fixture("rpdodef_badrow.xls"), "rpdodef").value.records);
    EXPECT_EQ(t.a.filled, 1u);
    EXPECT_EQ(t.b.filled, 1u);
    EXPECT_EQ(t.b.rows[0][0], "0x182");
}
