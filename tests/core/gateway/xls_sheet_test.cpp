/*
 * Checks the reading of old Excel workbooks: the compound file that wraps the workbook stream, the
 * BIFF records inside it, and the sheet handed on as rows of text. Input comes from fixture files
 * or is put together record by record with the biff helpers, which lets a test damage one chosen
 * spot. Row 0 of a sheet is its heading and is not among the records. When damage stops the
 * reading, an error is set and the rows finished before it stay in the value, so a caller has to
 * look at both.
 */
#include "core/gateway/xls_sheet.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "biff_builder.h"
#include "core/gateway/compound_file.h"
#include "core/gateway/messages.h"
#include "core/gateway/rpdodef.h"
#include "core/gateway/xls_reader.h"
#include "core/util/path_text.h"
#include "temp_project.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace gw = kelvaro::core::gateway;
namespace msg = kelvaro::core::gateway::msg;
using kelvaro::core::ErrorKind;

namespace {

// Places RpdoDef behind another sheet and in mixed case, so finding it as rpdodef takes a search
// by name that ignores case. The globals hold what belongs to the whole workbook, such as shared
// texts.
std::string workbook(const std::string& records, const std::string& globals = {}) {
    return biff::compound(biff::stream({{"Notes", biff::labelSst(0, 0, 0)}, {"RpdoDef", records}}, globals));
}

// Shared texts: "cobid", "x", "Łódź".
std::string sharedTexts() {
    // The shared text table starts with two counts, then gives each text its length in characters.
    // The last one has letters outside the 8-bit set and is stored as UTF-16.
    return biff::record(0x00FC, biff::u32(3) + biff::u32(3) + biff::u16(5) + biff::narrow("cobid") + biff::u16(1) +
                                    biff::narrow("x") + biff::u16(4) + biff::wide(u"Łódź"));
}

}  // namespace

using GatewaySheet = TempProject;

TEST_F(GatewaySheet, ReadsTheSheetByLowerCaseNameNumbersAsShown) {
    const auto read = gw::readSheet(fixture("rpdodef.xls"), "rpdodef");
    ASSERT_TRUE(read.value.found);
    EXPECT_TRUE(read.complete());
    EXPECT_EQ(read.value.records, (std::vector<gw::Row>{{"0x181", "5", "01", "1", "2"},
                                                       {"385", "6", "10", "", "3"},
                                                       {"0x200", "7", "0", "", "4"},
                                                       {"0x300", "8", "11", "2.5", "5"}}));
}

TEST_F(GatewaySheet, MissingSheetAndDamagedWorkbook) {
    // A workbook without the sheet is a complete answer, found false and no error; the damaged and
    // absent files below are errors.
    const auto none = gw::readSheet(fixture("nosheet.xls"), "rpdodef");
    EXPECT_FALSE(none.value.found);
    EXPECT_TRUE(none.complete());
    EXPECT_TRUE(none.value.records.empty());

    for (const auto& path : {fixture("damaged.xls"), dir_ / "absent.xls"}) {
        const auto read = gw::readSheet(path, "rpdodef");
        EXPECT_FALSE(read.complete()) << path;
        EXPECT_TRUE(read.value.records.empty());
    }
}

TEST_F(GatewaySheet, FormulaCellsReadTheValuesTheyWereSavedWith) {
    // The same sheet with its workbook stream in the compound file's main
    // sectors, and in its mini stream.
    for (const char* name : {"formulas.xls", "formulas_small.xls"}) {
        const auto read = gw::readSheet(fixture(name), "rpdodef");
        ASSERT_TRUE(read.value.found) << name;
        EXPECT_EQ(read.value.records,
                  (std::vector<gw::Row>{{"385", "a", "10", "2.5", "TRUE"}, {"0x181", "bc", "1", "FALSE", "9"}}))
            << name;
    }
    // A computed en_bypass places the record like a typed one.
    const gw::RpdoTables t = gw::importRpdo(gw::readSheet(fixture("formulas.xls"), "rpdodef").value.records);
    EXPECT_EQ(gw::gridRows(t.b), (std::vector<gw::PdoCells>{{"385", "a", "0", "2.5", "TRUE"}}));
    EXPECT_EQ(gw::gridRows(t.a), (std::vector<gw::PdoCells>{{"0x181", "bc", "1", "FALSE", "9"}}));
}

TEST_F(GatewaySheet, CutOrChangedWorkbooksEndWithinTheirBytes) {
    EXPECT_EQ(gw::readSheetBytes("not a workbook", "rpdodef").error->message, msg::kNotAWorkbook);
    for (const char* name : {"formulas.xls", "formulas_small.xls"}) {
        const std::string good = fixtureBytes(name);
        const std::vector<gw::Row> all = gw::readSheetBytes(good, "rpdodef").value.records;
        ASSERT_EQ(all.size(), 2u) << name;
        // Cut short or with any byte changed, the reading stays inside the
        // bytes it has (the sanitizer build checks) and within BIFF8's
        // rows and columns; a cut file says it stopped, unless only unused
        // sectors were cut.
        auto bounded = [](const gw::Sheet& sheet) {
            // BIFF8 has 65536 rows and the heading row is left out, so 65535 is the highest count
            // of records.
            if (sheet.records.size() >= 65536) return false;
            for (const gw::Row& row : sheet.records) {
                if (row.size() > 256) return false;
            }
            return true;
        };
        // 97 has no factor in common with the 512 bytes of a sector, so the cuts fall at shifting
        // places within the sectors.
        for (std::size_t size = 0; size < good.size(); size += 97) {
            const auto read = gw::readSheetBytes(good.substr(0, size), "rpdodef");
            EXPECT_TRUE(bounded(read.value)) << name << " " << size;
            EXPECT_TRUE(!read.complete() || read.value.records == all) << name << " " << size;
        }
        for (std::size_t at = 0; at < good.size(); ++at) {
            std::string bad = good;
            // XOR with a value other than zero changes the byte for certain. A changed file may
            // still read without an error, for example when the byte belongs to a cell's number,
            // so just the bounds are checked.
            bad[at] = static_cast<char>(bad[at] ^ 0xA5);
            EXPECT_TRUE(bounded(gw::readSheetBytes(bad, "rpdodef").value)) << name << " " << at;
        }
    }
}

TEST_F(GatewaySheet, DamagedWorkbooksFoundByFuzzingEndQuickly) {
    const auto folder = std::filesystem::path(KELVARO_TEST_DATA_DIR) / "gateway" / "hostile";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".xls") continue;
        ++files;
        for (const char* table : {"rpdodef", "emcydef", "emcyword", "sdopdo"}) {
            const auto start = std::chrono::steady_clock::now();
            const auto read = gw::readSheet(entry.path(), table);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << entry.path();
            // Only the records that are there: none of these holds more
            // than a few lines.
            EXPECT_LE(read.value.records.size(), 4u) << entry.path() << " " << table;
            if (read.error) {
                EXPECT_EQ(read.error->message.rfind(kelvaro::core::util::utf8FromPath(entry.path()) + ": ", 0), 0u)
                    << read.error->message;
            }
        }
    }
    // Without the count an empty folder would pass, as the loop would check nothing.
    EXPECT_EQ(files, 5);
}

TEST_F(GatewaySheet, RefusesWhatIsNoWorkbookFileBeforeReading) {
    const auto large = dir_ / "large.xls";
    std::ofstream(large, std::ios::binary) << fixtureBytes("rpdodef.xls");
    // The stream above is a temporary and closes at the end of its statement, so the file is
    // resized after its content has been written out.
    std::filesystem::resize_file(large, gw::kMaxWorkbookBytes + 1);
    auto read = gw::readSheet(large, "rpdodef");
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->kind, ErrorKind::Refused);
    EXPECT_EQ(read.error->message, large.string() + ": " + msg::kWorkbookTooLarge);
    EXPECT_EQ(gw::readSheetBytes(std::string(gw::kMaxWorkbookBytes + 1, '\0'), "rpdodef").error->kind,
              ErrorKind::Refused);

    // At the limit the file is read.
    std::filesystem::resize_file(large, gw::kMaxWorkbookBytes);
    // The padding behind the workbook's own sectors does not disturb the reading.
    EXPECT_EQ(gw::readSheet(large, "rpdodef").value.records.size(), 4u);

    read = gw::readSheet(dir_, "rpdodef");
    EXPECT_EQ(read.error->message, dir_.string() + ": " + msg::kWorkbookNotAFile);
#ifndef _WIN32
    // A FIFO would block a reader that opened it.
    ASSERT_EQ(mkfifo((dir_ / "fifo.xls").c_str(), 0600), 0);
    EXPECT_EQ(gw::readSheet(dir_ / "fifo.xls", "rpdodef").error->kind, ErrorKind::Refused);
#endif
    EXPECT_EQ(gw::readSheet(dir_ / "absent.xls", "rpdodef").error->kind, ErrorKind::NotFound);
}

TEST_F(GatewaySheet, ReadsAWorkbookInAFolderWithANonAsciiName) {
    // Goes through pathFromUtf8 because Windows takes a narrow path text in the active code page,
    // which may lack these letters.
    const auto folder = dir_ / kelvaro::core::util::pathFromUtf8("Łódź");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(fixture("rpdodef.xls"), folder / "rpdodef.xls");
    const auto read = gw::readSheet(folder / "rpdodef.xls", "rpdodef");
    EXPECT_TRUE(read.complete());
    EXPECT_EQ(read.value.records, gw::readSheet(fixture("rpdodef.xls"), "rpdodef").value.records);
}

TEST(XlsReader, EveryCellKindReadsAsAUserSeesIt) {
    // A formula record stores its last result in eight bytes. FFFF in the final two marks a result
    // that is not a plain number, and the first byte then gives its type: 0 for text, which
    // follows in a record of its own, 1 for a truth value.
    const std::string formulaText = biff::u8(0) + std::string(5, '\0') + biff::u16(0xFFFF);
    // An RK cell packs a number into 30 bits with two flags: 2 marks an integer, 1 asks for
    // division by 100. So -250 with both flags reads as -2.5, and 0x3FF00000, the upper half of
    // the double 1.0, as 1, or as 0.01 with flag 1. The emoji takes two UTF-16 units, which is why
    // its label claims three characters. A plain truth cell comes out as 1, a computed one as
    // TRUE.
    const std::string records =
        biff::record(0x0200, biff::u32(0) + biff::u32(130813371) + biff::u16(0) + biff::u16(200) + biff::u16(0)) +
        biff::labelSst(0, 0, 0) + biff::labelSst(1, 0, 2) + biff::label(1, 1, 3, biff::wide(u"\u00E8\U0001F600")) +
        biff::record(0x00D6, biff::at(1, 2) + biff::u16(3) + biff::narrow("r\xE9s") + biff::u16(0)) +
        biff::number(1, 3, 2.5) + biff::rk(1, 4, (7u << 2) | 2) + biff::rk(2, 0, (-250u << 2) | 3) +
        biff::rk(2, 1, 0x3FF00000) + biff::rk(2, 2, 0x3FF00000 | 1) + biff::boolErr(2, 3, 1, false) +
        biff::boolErr(2, 4, 7, true) +
        // MULRK: 5 and 6 from column 0; MULBLANK widens the sheet to column 6.
        biff::record(0x00BD, biff::u16(3) + biff::u16(0) + biff::u16(15) + biff::u32((5u << 2) | 2) + biff::u16(15) +
                                 biff::u32((6u << 2) | 2) + biff::u16(1)) +
        biff::record(0x00BE, biff::u16(3) + biff::u16(5) + biff::u16(15) + biff::u16(15) + biff::u16(6)) +
        biff::formula(3, 2, formulaText) + biff::record(0x0207, biff::u16(2) + biff::narrow("ok")) +
        biff::formula(3, 3, biff::u8(1) + biff::u8(0) + biff::u8(1) + std::string(3, '\0') + biff::u16(0xFFFF)) +
        biff::formula(3, 4, biff::f64(-12)) +
        // A chart inside the sheet: its records are not the sheet's cells.
        biff::bof(0x0600, 0x0020) + biff::number(0, 9, 1) + biff::eof() + biff::blank(5, 0);
    const auto read = gw::readSheetBytes(workbook(records, sharedTexts()), "rpdodef");
    ASSERT_TRUE(read.complete()) << read.error->message;
    // Seven columns, because the blank cell in column 6 widens the sheet; the 200 columns claimed
    // by the dimension record and column 9 of the chart do not. The cells run from row 1 to the
    // blank in row 5, so rows 4 and 5 come out empty. An error value reads as empty text.
    const std::vector<gw::Row> expected{{"Łódź", "è😀", "rés", "2.5", "7", "", ""},
                                        {"-2.5", "1", "0.01", "1", "", "", ""},
                                        {"5", "6", "ok", "TRUE", "-12", "", ""},
                                        {"", "", "", "", "", "", ""},
                                        {"", "", "", "", "", "", ""}};
    EXPECT_EQ(read.value.records, expected);
}

// Where a break falls among characters, the CONTINUE record opens with a new flag byte telling
// their width. The second text, gh, has one formatting run of four bytes, split two and two, and
// the three extra bytes xyz. That break lies outside the characters, so no flag byte follows it,
// and expecting one would shift what comes after.
TEST(XlsReader, SharedTextsRunOnInContinueRecords) {
    // "abcdef" starts as 8-bit characters in the SST record and goes on as
    // UTF-16 in a CONTINUE record; the second text's formatting runs and
    // extra data cross into the next CONTINUE record.
    const std::string sst =
        biff::record(0x00FC, biff::u32(2) + biff::u32(2) + biff::u16(6) + biff::narrow("abc")) +
        biff::record(0x003C, biff::wide(u"déf") + biff::u16(2) + biff::u8(0x0C) + biff::u16(1) + biff::u32(3) +
                                 biff::u8('g') + biff::u8('h') + biff::u16(0)) +
        biff::record(0x003C, biff::u16(0) + "xyz");
    const auto read = gw::readSheetBytes(workbook(biff::labelSst(1, 0, 0) + biff::labelSst(1, 1, 1), sst), "rpdodef");
    ASSERT_TRUE(read.complete()) << read.error->message;
    EXPECT_EQ(read.value.records, (std::vector<gw::Row>{{"abcdéf", "gh"}}));
}

TEST(XlsReader, Biff5WorkbookWithTextsInItsCodePage) {
    const std::string stream =
        biff::stream({{"RPDODEF", biff::label(0, 0, 5, "cobid") + biff::label(1, 0, 4, "z\xFC" "ri") +
                                      biff::number(1, 1, 3)}},
                     biff::record(0x0042, biff::u16(1252)), 0x0500);
    // This older format keeps its stream under the name Book and its texts as single bytes; the
    // code page record says 1252, where FC is ü.
    const auto read = gw::readSheetBytes(biff::compound(stream, u"Book"), "rpdodef");
    ASSERT_TRUE(read.complete()) << read.error->message;
    EXPECT_EQ(read.value.records, (std::vector<gw::Row>{{"züri", "3"}}));
}

TEST(XlsReader, ClaimedSizesAreNotTrustedAndTheSheetIsBounded) {
    // A dimension record claiming 130 million rows and 200 columns: only
    // the cells present count.
    const std::string claim =
        biff::record(0x0200, biff::u32(0) + biff::u32(130813371) + biff::u16(0) + biff::u16(200) + biff::u16(0));
    const auto start = std::chrono::steady_clock::now();
    // The rows come out two columns wide, from the cells in columns 0 and 1, and the time limit
    // below would catch work that grows with the claim.
    auto read = gw::readSheetBytes(workbook(claim + biff::number(1, 1, 4) + biff::number(2, 0, 5)), "rpdodef");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(read.complete());
    EXPECT_EQ(read.value.records, (std::vector<gw::Row>{{"", "4"}, {"5", ""}}));

    // One cell far away in a small file: the extent is refused, the lines
    // before it stay.
    read = gw::readSheetBytes(workbook(biff::number(1, 0, 1) + biff::blank(65535, 255)), "rpdodef");
    // Filled out, the sheet would be 65535 rows of 256 columns, nearly 17 million texts from two
    // small records.
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->kind, ErrorKind::Refused);
    EXPECT_EQ(read.value.records, (std::vector<gw::Row>{{"1"}}));

    // One long shared text placed in cell after cell: the texts together
    // are bounded as well.
    const std::string longText = biff::record(
        0x00FC, biff::u32(1) + biff::u32(1) + biff::u16(8000) + biff::narrow(std::string(8000, 'a')));
    std::string cells;
    // 2000 cells pointing at one text of 8000 characters would unfold to 16 million characters,
    // though the file holds the text once.
    for (std::uint16_t row = 0; row < 2000; ++row) cells += biff::labelSst(row, 0, 0);
    read = gw::readSheetBytes(workbook(cells, longText), "rpdodef");
    ASSERT_TRUE(read.error);
    EXPECT_EQ(read.error->kind, ErrorKind::Refused);
    EXPECT_LT(read.value.records.size(), 2000u);
}

TEST(XlsReader, DamageStopsTheReadingWithTheLinesBefore) {
    struct Case {
        const char* what;
        std::string sheet;
        std::string reason;
    };
    // Row 0 is the heading, so row 1 with its 2 is the one record each damaged sheet must still
    // deliver.
    const std::string first = biff::number(0, 0, 1) + biff::number(1, 0, 2);
    // Columns count from 0, so 256 is the first one past the limit. No shared texts are given
    // here, so index 7 points at nothing, and the last case claims a record of 200 bytes but
    // brings three.
    const std::vector<Case> cases{
        {"column beyond 256", first + biff::number(2, 256, 3), "a cell lies beyond column 256"},
        {"shared text missing", first + biff::labelSst(2, 0, 7), "a shared text the workbook does not hold"},
        {"record cut short", first + biff::u16(0x0203) + biff::u16(200) + "abc",
         "a record runs past the end of the stream"},
    };
    for (const Case& c : cases) {
        const auto read = gw::readSheetBytes(biff::compound(biff::stream({{"rpdodef", c.sheet}})), "rpdodef");
        ASSERT_TRUE(read.error) << c.what;
        EXPECT_EQ(read.error->kind, ErrorKind::NotWellFormed) << c.what;
        EXPECT_NE(read.error->message.find(c.reason), std::string::npos) << read.error->message;
        EXPECT_EQ(read.value.records, (std::vector<gw::Row>{{"2"}})) << c.what;
    }
    // The sheet's records end without their EOF.
    const std::string whole = biff::stream({{"rpdodef", first}});
    // The end record is a bare four-byte header of type and length, so this cuts off exactly that
    // record.
    auto read = gw::readSheetBytes(biff::compound(whole.substr(0, whole.size() - 4)), "rpdodef");
    EXPECT_NE(read.error->message.find("end without their end record"), std::string::npos);
    EXPECT_EQ(read.value.records, (std::vector<gw::Row>{{"2"}}));

    read = gw::readSheetBytes(workbook(first, biff::record(0x002F, biff::u16(0))), "rpdodef");
    EXPECT_EQ(read.error->message, msg::kWorkbookEncrypted);
    read = gw::readSheetBytes(biff::compound(biff::record(0x0809, biff::u16(0x0400))), "rpdodef");
    EXPECT_EQ(read.error->message, msg::kNotBiff);
}

TEST(CompoundFile, ChainsThatLoopOrLeaveTheFileAreDamage) {
    const std::string stream(1500, 'x');  // three sectors: 2, 3, 4
    const std::string good = biff::compound(stream);
    ASSERT_EQ(gw::compoundStream(good, {u"WORKBOOK"}).value(), stream);  // any ASCII case
    // The allocation table is sector 0, right behind the 512-byte header, and holds four bytes per
    // sector giving the next one in its chain.
    auto fatEntry = [](std::string file, std::size_t sector, std::uint32_t value) {
        file.replace(512 + 4 * sector, 4, biff::u32(value));
        return file;
    };
    // Overwrites four bytes at a file offset. One case reaches past the header: 1024 is the start
    // of the directory in sector 1, 128 skips its first entry, and 0x78 is the size field of the
    // second.
    auto header = [](std::string file, std::size_t at, std::uint32_t value) {
        file.replace(at, 4, biff::u32(value));
        return file;
    };
    struct Case {
        const char* what;
        std::string file;
        const char* reason;
    };
    // The chain runs 2, 3, 4, so sending 3 back to 2 makes a loop. One table sector has 512 / 4 =
    // 128 entries: 5000 lies outside it, while 100 has an entry but no sector in so small a file.
    // The sector size is stored as a power of two, so 40 would mean 2 to the 40th bytes.
    const std::vector<Case> cases{
        {"loop", fatEntry(good, 3, 2), msg::kChainLoops},
        {"beyond the table", fatEntry(good, 3, 5000), msg::kChainLeavesFile},
        {"beyond the file", fatEntry(good, 3, 100), msg::kChainLeavesFile},
        {"directory loops", fatEntry(good, 1, 1), msg::kChainLoops},
        {"cut short", good.substr(0, good.size() - 1024), msg::kChainLeavesFile},
        {"more allocation sectors than the file", header(good, 0x2C, 1000), msg::kBadAllocationTable},
        {"stream larger than the file", header(good, 1024 + 128 + 0x78, 1u << 30), msg::kStreamCutShort},
        {"sector size", header(good, 0x1E, 40), msg::kBadFileHeader},
    };
    for (const Case& c : cases) {
        const auto read = gw::compoundStream(c.file, {u"Workbook"});
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error().message, c.reason) << c.what;
    }
    // An intact file without the stream asked for is NotFound, kept apart from the damage above.
    EXPECT_EQ(gw::compoundStream(good, {u"Book"}).error().kind, ErrorKind::NotFound);
}

TEST(GatewayNumberText, AsAGeneralFormatCellShowsIt) {
    EXPECT_EQ(gw::generalNumberText(1.0), "1");
    // Negative zero loses its sign, whole numbers have no decimal point, and 0.1 keeps its short
    // form instead of the long digits of its nearest double.
    EXPECT_EQ(gw::generalNumberText(-0.0), "0");
    EXPECT_EQ(gw::generalNumberText(-12.0), "-12");
    EXPECT_EQ(gw::generalNumberText(2.5), "2.5");
    EXPECT_EQ(gw::generalNumberText(0.1), "0.1");
}
