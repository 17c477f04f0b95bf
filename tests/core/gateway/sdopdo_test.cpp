/*
 * Checks the tables that store SDO entries under PDOs. openStorePdo joins three files: sdo.xml
 * gives the SDO entries of each tab, rpdodef.xml the PDO lists, and sdopdo.xml the stored rows,
 * which find their PDO by nrpdo. PDOs are numbered from 1 within their tab, and tab b adds 128 in
 * the file. Stored rows above the PDO count are dropped on opening and so are missing from the
 * next write.
 */
#include "core/gateway/sdopdo.h"
#include "core/gateway/xls_sheet.h"

#include <gtest/gtest.h>

#include "core/gateway/messages.h"
#include "temp_project.h"

namespace gw = kelvaro::core::gateway;

using StorePdo = TempProject;

namespace {

// Bit 1 of bypass picks the tab the other way round from the grids of readRpdo: here a row with 0
// or 1 lands in tab a, and one with 2 or 3 in tab b.
std::string pdo(const char* cobid, int bypass) {
    return std::string("<row cobid=\"") + cobid + "\" id_dev_orig=\"\" en_bypass=\"" + std::to_string(bypass) +
           "\" posind=\"\" n_tpdo=\"\"/>";
}
std::string sdo(int conf, const char* index, const char* sub) {
    return "<row conf=\"" + std::to_string(conf) + "\" IndexA=\"" + index + "\" SubindexA=\"" + sub + "\"/>";
}
std::string stored(const char* index, const char* sub, const char* nrpdo, const char* poscomp = "0") {
    return std::string("<row index=\"") + index + "\" subindex=\"" + sub + "\" nrpdo=\"" + nrpdo +
           "\" poscomp=\"" + poscomp + "\"/>";
}

}  // namespace

TEST(StorePdoArithmetic, NrpdoAndByteChoices) {
    EXPECT_EQ(gw::nrpdoOf(1, false), 1);
    EXPECT_EQ(gw::nrpdoOf(1, true), 129);
    EXPECT_EQ(gw::poscompOf(2, 5), "37");
    EXPECT_EQ(gw::byteChoices("37"), (std::pair{2, 5}));
    EXPECT_EQ(gw::byteChoices("x"), (std::pair{0, 0}));
}

TEST_F(StorePdo, OpeningPlacesRowsAndDropsThoseAboveThePdoCount) {
    put("sdo.xml", "<sdo>" + sdo(0, "0x2000", "1") + sdo(1, "0x2100", "0") + "</sdo>");
    put("rpdodef.xml", "<rpdodef>" + pdo("0x181", 2) + pdo("0x182", 0) + pdo("0x183", 1) + pdo("0x184", 3) +
                           pdo("0x185", 0) + "</rpdodef>");
    put("sdopdo.xml", "<sdopdo>" + stored("0x3000", "1", "1", "37") + stored("0x3000", "2", "5") +
                          stored("0x3001", "0", "3") + stored("0x3002", "0", "129") + stored("0x3003", "0", "130") +
                          "</sdopdo>");
    // Tab a holds 0x182, 0x183 and 0x185 as numbers 1 to 3, tab b 0x181 and 0x184 as 1 and 2. The
    // stored 1 and 3 go to tab a, 129 and 130 to tab b as 129 - 128 = 1 and 130 - 128 = 2, and 5
    // exceeds the three PDOs of tab a.
    const gw::StorePdoOpen open = gw::openStorePdo(dir_);
    EXPECT_TRUE(open.messages.empty());
    const gw::StorePdoTables& t = open.tables;
    ASSERT_EQ(t.a.pdos.size(), 3u);
    ASSERT_EQ(t.b.pdos.size(), 2u);
    EXPECT_EQ(t.a.pdos[0].cobid, "0x182");
    EXPECT_EQ(t.a.pdos[2].number, 3);
    EXPECT_EQ(t.b.pdos[1].cobid, "0x184");
    ASSERT_EQ(t.a.pdos[0].sdos.size(), 1u);
    EXPECT_EQ(t.a.pdos[0].sdos[0].poscomp, "37");
    EXPECT_EQ(t.a.pdos[2].sdos.size(), 1u);
    EXPECT_EQ(t.b.pdos[0].sdos.size(), 1u);
    EXPECT_EQ(t.b.pdos[1].sdos.size(), 1u);
    ASSERT_EQ(t.a.sdoEntries.size(), 1u);
    EXPECT_EQ(t.b.sdoEntries[0].index, "0x2100");

    // The row for PDO 5 is gone from the file written back.
    const auto rows = gw::storePdoXmlRows(t);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->size(), 4u);
}

TEST_F(StorePdo, OpeningReportsEachFileAndGoesOn) {
    gw::StorePdoOpen open = gw::openStorePdo(dir_);
    EXPECT_EQ(open.messages, (std::vector<std::string>{gw::msg::kSdoXmlNotFound, gw::msg::kPdoXmlNotFound,
                                                       gw::msg::kSdoPdoXmlNotFound}));

    // Without rpdodef.xml every stored row is dropped.
    put("sdopdo.xml", "<sdopdo>" + stored("1", "1", "1") + stored("1", "1", "129") + "</sdopdo>");
    put("sdo.xml", "<sdo>" + sdo(0, "1", "1") + "<row conf=\"x\" IndexA=\"\" SubindexA=\"\"/></sdo>");
    open = gw::openStorePdo(dir_);
    // Dropping the stored rows adds no message: just the two files with a fault of their own are
    // named.
    EXPECT_EQ(open.messages, (std::vector<std::string>{gw::msg::kErrorReadingSdoXml, gw::msg::kPdoXmlNotFound}));
    EXPECT_TRUE(open.tables.a.pdos.empty());
    EXPECT_EQ(open.tables.a.sdoEntries.size(), 1u);

    put("rpdodef.xml", "<rpdodef>" + pdo("1", 0) + "<row cobid=\"2\"/></rpdodef>");
    // 128 means number 0 of tab b, which no PDO has because numbering starts at 1. Unlike a number
    // that is too high, it counts as a fault and ends the reading, so the third row is not placed.
    put("sdopdo.xml", "<sdopdo>" + stored("1", "1", "1") + stored("1", "2", "128") + stored("1", "3", "1") + "</sdopdo>");
    open = gw::openStorePdo(dir_);
    EXPECT_EQ(open.messages,
              (std::vector<std::string>{gw::msg::kErrorReadingSdoXml, gw::msg::kErrorReadingPdoXml,
                                        gw::msg::kErrorReadingSdoPdoXml}));
    ASSERT_EQ(open.tables.a.pdos.size(), 1u);
    EXPECT_EQ(open.tables.a.pdos[0].sdos.size(), 1u);  // the row before number 0 stays
}

TEST(StorePdoValidation, SdoOfTheTabAndOtherEntriesRefused) {
    gw::StorePdoTab tab;
    tab.sdoEntries = {{"0x2000", "1"}};
    tab.pdos = {{"0x181", 1, {{"0x3000", "1", "0"}}}, {"0x182", 2, {{"0x3000", "2", "0"}}}};
    struct Case {
        const char* index;
        const char* sub;
        std::optional<std::pair<std::size_t, std::size_t>> except;
        std::optional<std::string> refusal;
    };
    // 8192 is 0x2000, so keys are compared as numbers. Entries are compared across the whole tab,
    // not per PDO. Leaving out entry 0 of PDO position 1 lets that entry keep its own keys, while
    // leaving out the other entry still meets the duplicate.
    for (const Case& c : {Case{"8192", "1", {}, gw::msg::kSdoAlreadyExists},
                          Case{"0x3000", "2", {}, gw::msg::kIndexOrSubindexNotValid},
                          Case{"0x3000", "2", std::pair{std::size_t{1}, std::size_t{0}}, std::nullopt},
                          Case{"0x3000", "2", std::pair{std::size_t{0}, std::size_t{0}}, gw::msg::kIndexOrSubindexNotValid},
                          Case{"0x3000", "3", {}, std::nullopt}}) {
        const auto result = gw::validateSdo(tab, c.index, c.sub, c.except);
        // Two layers: a result with text is a refusal, an empty one means accepted, and an
        // unreadable key is an error instead of either.
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, c.refusal) << c.index << "," << c.sub;
    }
    EXPECT_EQ(gw::validateSdo(tab, "0x3000", "s").error().message, "'s' is not a valid integer value");
    EXPECT_FALSE(gw::validateSdo(tab, "", "1"));
}

TEST_F(StorePdo, WriteOrdersByIndexSubindexStableAndCodesTabB) {
    gw::StorePdoTables t;
    // The two entries with subindex 3 have equal keys, and the stable sort keeps a before b, in
    // contrast to the last-first order of the rpdodef and word files.
    t.a.pdos = {{"0x181", 1, {{"0x2000", "1", "0"}, {"0x2000", "3", "a"}}}, {"0x182", 2, {{"0x2000", "2", "37"}, {"8192", "3", "b"}}}};
    t.b.pdos = {{"0x281", 1, {{"0x10", "0", "1"}}}};
    ASSERT_TRUE(gw::writeStorePdo(dir_, t));
    // Tab b follows tab a as a block, so 0x10 comes last in spite of its low index, with nrpdo 128
    // + 1.
    EXPECT_EQ(get("sdopdo.xml"), "<sdopdo>"
                                 R"(<row index="0x2000" subindex="1" nrpdo="1" poscomp="0"/>)"
                                 R"(<row index="0x2000" subindex="2" nrpdo="2" poscomp="37"/>)"
                                 R"(<row index="0x2000" subindex="3" nrpdo="1" poscomp="a"/>)"
                                 R"(<row index="8192" subindex="3" nrpdo="2" poscomp="b"/>)"
                                 R"(<row index="0x10" subindex="0" nrpdo="129" poscomp="1"/>)"
                                 "</sdopdo>");
    const auto lines = gw::storePdoCsvLines(t);
    ASSERT_EQ(lines.size(), 5u);
    // The CSV goes PDO by PDO without sorting, so subindex 3 of the first PDO comes ahead of
    // subindex 2 of the second.
    EXPECT_EQ(gw::csvLine(lines[1]), "0x2000,3,1,a,");
    EXPECT_EQ(gw::csvLine(lines[2]), "0x2000,2,2,37,");
    EXPECT_EQ(gw::csvLine(lines[4]), "0x10,0,129,1,");

    // Round trip: the PDO lists come from rpdodef.xml.
    put("rpdodef.xml", "<rpdodef>" + pdo("0x181", 0) + pdo("0x182", 0) + pdo("0x281", 2) + "</rpdodef>");
    const gw::StorePdoOpen open = gw::openStorePdo(dir_);
    EXPECT_EQ(open.tables.a.pdos[0].sdos.size(), 2u);
    EXPECT_EQ(open.tables.b.pdos[0].sdos[0].index, "0x10");
    EXPECT_EQ(*gw::storePdoXmlRows(open.tables), *gw::storePdoXmlRows(t));

    t.b.pdos[0].sdos.push_back({"1", "one", ""});
    EXPECT_FALSE(gw::writeStorePdo(dir_, t));
}

TEST_F(StorePdo, ImportReplacesEntriesFromWorkbook) {
    gw::StorePdoTables t;
    t.a.pdos = {{"0x181", 1, {{"9", "9", "9"}}}, {"0x182", 2, {}}, {"0x183", 3, {}}};
    t.b.pdos = {{"0x281", 1, {}}};
    // Import clears the entries the PDOs held, such as 9, 9, 9, but takes the PDO lists as they
    // are: a record is placed by its nrpdo into the PDOs set up above.
    gw::importStorePdo(t, gw::readSheet(fixture("sdopdo.xls"), "sdopdo").value.records);
    ASSERT_EQ(t.a.pdos[0].sdos.size(), 1u);
    EXPECT_EQ(t.a.pdos[0].sdos[0].index, "0x2000");
    EXPECT_EQ(t.a.pdos[0].sdos[0].poscomp, "37");
    EXPECT_EQ(t.a.pdos[1].sdos[0].subindex, "2");
    EXPECT_EQ(t.b.pdos[0].sdos[0].index, "0x2100");
    EXPECT_TRUE(t.a.pdos[2].sdos.empty());  // the record for PDO 5 is skipped
}
