/*
 * Tests the emergency tables: how a row's flags pack into one bypass number, which identifiers are
 * accepted, and how rows pass through emcydef.xml, CSV lines and a workbook sheet. Rows live in
 * two tables, a and b, and a bit in the bypass number tells them apart in the file. The file tests
 * work in the fixture's directory dir_, writing or placing emcydef.xml there before reading it
 * back.
 */
#include "core/gateway/emcydef.h"
#include "core/gateway/xls_sheet.h"

#include <gtest/gtest.h>

#include "temp_project.h"

namespace gw = kelvaro::core::gateway;

namespace {

// texts[0] is the identifier and texts[1] to texts[10] hold their own index, so a swapped or
// shifted column shows up in the expected output.
gw::TClEmcy entry(const char* id, bool enabled = false, int alias = 0) {
    gw::TClEmcy e;
    e.texts = {id, "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    e.enabled = enabled;
    e.alias = alias;
    return e;
}

}  // namespace

// The number is 1 for enabled, plus twice the alias, plus 32 for table b: enabled with alias 5
// gives 1 + 10 = 11, and 43 in table b.
TEST(EmcyBypass, Arithmetic) {
    EXPECT_EQ(gw::bypassSet(entry("1", true, 5), false), 11);
    EXPECT_EQ(gw::bypassSet(entry("1", true, 5), true), 43);
    EXPECT_EQ(gw::bypassSet(entry("1", false, 8), true), 48);
    EXPECT_EQ(gw::bypassSet(entry("1", false, 0), false), 0);
    // 0x2B is 43 = 32 + 2 * 5 + 1, so decoding must return the parts that were packed above.
    const gw::BypassBits bits = gw::decodeBypass(0x2B);
    EXPECT_TRUE(bits.directionB);
    EXPECT_TRUE(bits.enabled);
    EXPECT_EQ(bits.alias, 5);
    EXPECT_EQ(gw::decodeBypass(30).alias, 15);  // outside the editor's choices, kept
    EXPECT_FALSE(gw::decodeBypass(30).directionB);
}

TEST(EmcyValidation, EmptyOrDuplicateIdentifierRefused) {
    const std::vector<gw::TClEmcy> tab{entry("5"), entry("7")};
    EXPECT_FALSE(gw::emcyIdAccepted(tab, ""));
    EXPECT_FALSE(gw::emcyIdAccepted(tab, "7"));
    EXPECT_TRUE(gw::emcyIdAccepted(tab, "07"));  // texts compare, not numbers
    // The last argument is the index of the row being edited, which is left out of the duplicate
    // check. Row 1 may keep its own "7", but row 0 may not take it.
    EXPECT_TRUE(gw::emcyIdAccepted(tab, "7", 1));
    EXPECT_FALSE(gw::emcyIdAccepted(tab, "7", 0));
    EXPECT_TRUE(gw::emcyIdAccepted({}, "7"));
}

using Emcy = TempProject;

TEST_F(Emcy, WriteSortsLastFirstComputesBypassAndReadsBack) {
    gw::EmcyTables t;
    // Rows are written in ascending numeric order, and equal values come out in reverse of their
    // table order: 0x9 and 9 are both nine, so the later 0x9 goes first, then 9, then 10.
    t.a = {entry("10", true, 5), entry("9"), entry("0x9", false, 1)};
    t.b = {entry("3", true, 8)};
    t.a[1].texts[4] = "";
    gw::fillEmptyTexts(t.a[1]);
    EXPECT_EQ(t.a[1].texts[4], "0");
    ASSERT_TRUE(gw::writeEmcy(dir_, t));
    const std::string xml = get("emcydef.xml");
    const std::string tail = R"(enmask_eq_ec="6" enmask_eq_er="7" enmask_eq_m1="8" enmask_eq_m2="9" enmask_eq_m3="10" )";
    EXPECT_EQ(xml,
              "<emcydef>"
              R"(<row id_dev="0x9" mask_eq_ec="1" mask_eq_er="2" mask_eq_m1="3" mask_eq_m2="4" mask_eq_m3="5" )" +
                  tail + R"(bypass_set="2"/>)" +
                  R"(<row id_dev="9" mask_eq_ec="1" mask_eq_er="2" mask_eq_m1="3" mask_eq_m2="0" mask_eq_m3="5" )" +
                  tail + R"(bypass_set="0"/>)" +
                  R"(<row id_dev="10" mask_eq_ec="1" mask_eq_er="2" mask_eq_m1="3" mask_eq_m2="4" mask_eq_m3="5" )" +
                  tail + R"(bypass_set="11"/>)" +
                  R"(<row id_dev="3" mask_eq_ec="1" mask_eq_er="2" mask_eq_m1="3" mask_eq_m2="4" mask_eq_m3="5" )" +
                  tail + R"(bypass_set="49"/>)" + "</emcydef>");

    const gw::EmcyRead read = gw::readEmcy(dir_);
    EXPECT_EQ(read.status, gw::ReadStatus::Ok);
    ASSERT_EQ(read.tables.a.size(), 3u);
    ASSERT_EQ(read.tables.b.size(), 1u);
    // Sorting moved identifier 10 from index 0 to index 2, hence the different indexes.
    EXPECT_EQ(read.tables.a[2].texts, t.a[0].texts);
    EXPECT_EQ(read.tables.a[2].alias, 5);
    EXPECT_TRUE(read.tables.a[2].enabled);
    EXPECT_EQ(read.tables.b[0].alias, 8);

    // An identifier that does not parse as an integer makes the write fail, and the existing file
    // must stay as it was.
    t.a.push_back(entry("ten"));
    EXPECT_EQ(gw::writeEmcy(dir_, t).error().message, "'ten' is not a valid integer value");
    EXPECT_EQ(get("emcydef.xml"), xml);
}

TEST_F(Emcy, ReadingFillsEmptyTextsAndStopsAtBadBypass) {
    auto row = [](const char* id, const char* bypass) {
        return std::string("<row id_dev=\"") + id +
               "\" mask_eq_ec=\"\" mask_eq_er=\"1\" mask_eq_m1=\"1\" mask_eq_m2=\"1\" mask_eq_m3=\"1\" "
               "enmask_eq_ec=\"1\" enmask_eq_er=\"1\" enmask_eq_m1=\"1\" enmask_eq_m2=\"1\" enmask_eq_m3=\"1\" "
               "bypass_set=\"" + bypass + "\"/>";
    };
    // 43 has the 32 bit, so row 4 lands in b; the empty identifier goes to a as "0". The bypass
    // "b" is not a number, so reading stops there and row 7 is never reached, while the rows
    // already read are kept.
    put("emcydef.xml", "<emcydef>" + row("4", "43") + row("", "1") + row("6", "b") + row("7", "0") + "</emcydef>");
    const gw::EmcyRead read = gw::readEmcy(dir_);
    EXPECT_EQ(read.status, gw::ReadStatus::Failed);
    ASSERT_EQ(read.tables.b.size(), 1u);
    ASSERT_EQ(read.tables.a.size(), 1u);
    EXPECT_EQ(read.tables.b[0].texts[1], "0");
    EXPECT_EQ(read.tables.a[0].id(), "0");
}

TEST_F(Emcy, MissingMasksReadAsZeroAndMissingBypassFails) {
    // Bypass 33 = 32 + 1 means table b, enabled, alias 0. An absent mask or identifier becomes
    // "0", but an absent bypass ends the read as Failed.
    put("emcydef.xml", R"(<emcydef><row id_dev="8" mask_eq_er="3" bypass_set="33"/><row bypass_set="0"/>)"
                       R"(<row id_dev="9" mask_eq_ec="1"/><row id_dev="10" bypass_set="0"/></emcydef>)");
    const gw::EmcyRead read = gw::readEmcy(dir_);
    EXPECT_EQ(read.status, gw::ReadStatus::Failed);
    ASSERT_EQ(read.tables.b.size(), 1u);
    EXPECT_EQ(read.tables.b[0].texts,
              (std::array<std::string, gw::kEmcyTexts>{"8", "0", "3", "0", "0", "0", "0", "0", "0", "0", "0"}));
    EXPECT_TRUE(read.tables.b[0].enabled);
    ASSERT_EQ(read.tables.a.size(), 1u);  // the row after the fault is not read
    EXPECT_EQ(read.tables.a[0].id(), "0");
}

// Export keeps table order, a before b, without the sorting done by the XML write. The last number
// is the bypass: 32 + 2 * 2 = 36 for the row in b.
TEST(EmcyExport, ListOrderElevenTextsAndBypass) {
    gw::EmcyTables t;
    t.a = {entry("10", true, 5), entry("9")};
    t.b = {entry("3", false, 2)};
    const auto lines = gw::emcyCsvLines(t);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(gw::csvLine(lines[0]), "10,1,2,3,4,5,6,7,8,9,10,11,");
    EXPECT_EQ(gw::csvLine(lines[1]), "9,1,2,3,4,5,6,7,8,9,10,0,");
    EXPECT_EQ(gw::csvLine(lines[2]), "3,1,2,3,4,5,6,7,8,9,10,36,");
}

TEST_F(Emcy, ImportFromWorkbookKeepsEmptyTexts) {
    const gw::EmcyTables t = gw::importEmcy(gw::readSheet(fixture("emcydef.xls"), "emcydef").value.records);
    ASSERT_EQ(t.a.size(), 2u);
    ASSERT_EQ(t.b.size(), 1u);
    EXPECT_EQ(t.a[0].id(), "10");
    EXPECT_EQ(t.a[0].texts[1], "65535");
    EXPECT_TRUE(t.a[0].enabled);
    EXPECT_EQ(t.a[0].alias, 5);
    EXPECT_EQ(t.a[1].id(), "9");
    EXPECT_EQ(t.b[0].id(), "12");
    // Unlike reading the XML, import leaves an empty cell empty instead of turning it into "0".
    EXPECT_EQ(t.b[0].texts[1], "");
    EXPECT_EQ(t.b[0].alias, 5);
}
