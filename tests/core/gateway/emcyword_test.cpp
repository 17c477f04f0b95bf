/*
 * Checks the word tables, from the small helpers up to a full file round trip. The plain tests
 * cover the poscomp arithmetic, tree positions, key check and numbering. The Words tests write and
 * read emcyword.xml in a temporary project, where extdata 0 marks a word of table a and extdata 1
 * one of table b. CSV export and workbook import use the same split, but the export keeps the list
 * order while the XML file is sorted.
 */
#include "core/gateway/emcyword.h"
#include "core/gateway/xls_sheet.h"

#include <gtest/gtest.h>

#include "temp_project.h"

namespace gw = kelvaro::core::gateway;

namespace {

gw::TClWEmcy word(const char* devid, const char* index, const char* sub) {
    gw::TClWEmcy w;
    w.devid = devid;
    w.index_addrm = index;
    w.subindex = sub;
    return w;
}

}  // namespace

TEST(EmcyWord, AttributesAndArithmetic) {
    const auto& attrs = gw::wordAttributes();
    ASSERT_EQ(attrs.size(), 52u);
    EXPECT_EQ(attrs[3], "devid");
    EXPECT_EQ(attrs[4], "bit0_b0");
    EXPECT_EQ(attrs[51], "bit15_poscomp");

    // The first number counts sixteens: 2 * 16 + 5 = 37. With 4096 the product is 65536, which the
    // 16 bits cut to 0, leaving the 1; splitting 65573 drops 65536 in the same way and works on 37
    // again.
    EXPECT_EQ(gw::composePoscomp(2, 5), "37");
    EXPECT_EQ(gw::composePoscomp(4096, 1), "1");  // kept to 16 bits
    EXPECT_EQ(gw::splitPoscomp("37"), (std::pair{2, 5}));
    EXPECT_EQ(gw::splitPoscomp("65573"), (std::pair{2, 5}));
    EXPECT_EQ(gw::splitPoscomp(""), std::nullopt);

    // A word takes 17 tree positions, itself as part 0 and its bits as parts 1 to 16. Position 17
    // is thus word 1 itself, and 35 = 2 * 17 + 1 is bit 0 of word 2.
    EXPECT_EQ(gw::treeItemAt(0).word, 0u);
    EXPECT_EQ(gw::treeItemAt(0).part, 0);
    EXPECT_EQ(gw::treeItemAt(16).part, 16);  // bit 15 of word 0
    EXPECT_EQ(gw::treeItemAt(17).word, 1u);
    EXPECT_EQ(gw::treeItemAt(35).part, 1);  // bit 0 of word 2
}

TEST(EmcyWord, KeysValidatedPerTab) {
    std::vector<gw::TClWEmcy> tab{word("5", "0x2000", "1")};
    EXPECT_FALSE(gw::wordKeysAccepted(tab, "0x2000", "1", "5"));
    // The last argument names the position left out of the comparison, so an edited word does not
    // clash with itself.
    EXPECT_TRUE(gw::wordKeysAccepted(tab, "0x2000", "1", "5", 0));
    EXPECT_TRUE(gw::wordKeysAccepted(tab, "0x2000", "2", "5"));
    EXPECT_FALSE(gw::wordKeysAccepted(tab, "", "2", "5"));
    EXPECT_FALSE(gw::wordKeysAccepted(tab, "1", "", "5"));
    EXPECT_FALSE(gw::wordKeysAccepted(tab, "1", "2", ""));
    EXPECT_TRUE(gw::wordKeysAccepted({}, "0x2000", "1", "5"));
}

TEST(EmcyWord, NumbersContinueFromTheLastWord) {
    std::vector<gw::TClWEmcy> tab;
    EXPECT_EQ(gw::nextWordNumber(tab), 0);
    tab = {word("1", "1", "1"), word("1", "1", "2"), word("1", "1", "3")};
    for (int i = 0; i < 3; ++i) tab[i].number = i;
    // Numbers 0 and 2 remain. Counting the words would give 2 a second time, so the next number is
    // the last word's plus one.
    tab.erase(tab.begin() + 1);
    EXPECT_EQ(gw::nextWordNumber(tab), 3);
}

using Words = TempProject;

TEST_F(Words, WriteSortsByDevidIndexSubindexAndReadsBack) {
    gw::WordTables t;
    t.a = {word("5", "0x2000", "2"), word("5", "0x2000", "1"), word("3", "0x3000", "0")};
    // This word sorts to position 2 of table a (devid 3 first, then subindex 1 before 2), where
    // its bit 15 is looked for after reading.
    t.a[0].bits[15] = {"a", "b", "37"};
    t.b = {word("5", "0x2000", "2"), word("5", "8192", "2")};  // equal keys: last first
    t.b[1].bits[0].b0 = "later";
    ASSERT_TRUE(gw::writeWords(dir_, t));
    const std::string xml = get("emcyword.xml");
    EXPECT_EQ(xml.find("<emcyword><row index_addrm=\"0x3000\" subindex=\"0\" extdata=\"0\" devid=\"3\" bit0_b0=\"\""), 0u);

    const gw::WordRead read = gw::readWords(dir_);
    EXPECT_EQ(read.status, gw::ReadStatus::Ok);  // empty poscomp of fresh bits reads back
    ASSERT_EQ(read.tables.a.size(), 3u);
    ASSERT_EQ(read.tables.b.size(), 2u);
    EXPECT_EQ(read.tables.a[1].subindex, "1");
    EXPECT_EQ(read.tables.a[2].subindex, "2");
    EXPECT_EQ(read.tables.a[2].bits[15].poscomp, "37");
    EXPECT_EQ(read.tables.a[2].bits[15].b1, "b");
    // Numbers are given by position within the word's own table while reading, so table b starts
    // at 0 again.
    EXPECT_EQ(read.tables.a[2].number, 2);
    EXPECT_EQ(read.tables.b[0].index_addrm, "8192");
    EXPECT_EQ(read.tables.b[0].bits[0].b0, "later");
    EXPECT_EQ(read.tables.b[0].number, 0);

    // One bad key refuses the whole write, and the file from the earlier write stays as it was.
    t.b.push_back(word("5", "idx", "2"));
    EXPECT_EQ(gw::writeWords(dir_, t).error().message, "'idx' is not a valid integer value");
    EXPECT_EQ(get("emcyword.xml"), xml);
}

TEST_F(Words, ReadingDropsOtherExtdataAndFailsOnNonNumbers) {
    auto row = [](const char* ext, const char* poscomp) {
        std::string r = std::string("<row index_addrm=\"1\" subindex=\"2\" extdata=\"") + ext + "\" devid=\"3\"";
        for (int n = 0; n < 16; ++n) {
            const std::string b = "bit" + std::to_string(n);
            r += " " + b + "_b0=\"0\" " + b + "_b1=\"0\" " + b + "_poscomp=\"" + (n == 0 ? poscomp : "0") + "\"";
        }
        return r + "/>";
    };
    // The row with extdata 2 belongs to neither table: reading skips it without a fault, and the
    // next write loses it for good.
    put("emcyword.xml", "<emcyword>" + row("0", "1") + row("2", "1") + row("1", "1") + "</emcyword>");
    gw::WordRead read = gw::readWords(dir_);
    EXPECT_EQ(read.status, gw::ReadStatus::Ok);
    EXPECT_EQ(read.tables.a.size(), 1u);
    EXPECT_EQ(read.tables.b.size(), 1u);
    ASSERT_TRUE(gw::writeWords(dir_, read.tables));
    EXPECT_EQ(get("emcyword.xml").find("extdata=\"2\""), std::string::npos);

    for (const auto& [ext, poscomp] : {std::pair{"x", "1"}, std::pair{"0", "p"}}) {
        // The good row goes into table b before the faulty one is met, and it is kept although the
        // status is Failed.
        put("emcyword.xml", "<emcyword>" + row("1", "1") + row(ext, poscomp) + "</emcyword>");
        read = gw::readWords(dir_);
        EXPECT_EQ(read.status, gw::ReadStatus::Failed) << ext << poscomp;
        EXPECT_EQ(read.tables.b.size(), 1u);
    }
}

TEST(EmcyWordExport, ListOrderAllAttributes) {
    gw::WordTables t;
    t.a = {word("5", "0x2000", "2"), word("3", "1", "0")};
    t.b = {word("1", "2", "3")};
    t.b[0].bits[15] = {"x", "y", "z"};
    const auto lines = gw::wordCsvLines(t);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 52u);
    EXPECT_EQ(gw::csvLine(lines[0]).substr(0, 16), "0x2000,2,0,5,,,,");
    const std::string last = gw::csvLine(lines[2]);
    EXPECT_EQ(last.substr(0, 8), "2,3,1,1,");
    EXPECT_EQ(last.substr(last.size() - 6), "x,y,z,");
}

TEST_F(Words, ImportFromWorkbook) {
    const gw::WordTables t = gw::importWords(gw::readSheet(fixture("emcyword.xls"), "emcyword").value.records);
    ASSERT_EQ(t.a.size(), 1u);
    ASSERT_EQ(t.b.size(), 1u);  // extdata 2 dropped
    EXPECT_EQ(t.a[0].index_addrm, "0x2000");
    EXPECT_EQ(t.a[0].devid, "5");
    EXPECT_EQ(t.a[0].bits[0].poscomp, "37");
    EXPECT_EQ(t.a[0].bits[15].b1, "240");
    EXPECT_EQ(t.b[0].devid, "3");
    EXPECT_EQ(t.b[0].number, 0);
}
