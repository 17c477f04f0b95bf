/*
 * Pins the lookup tables that turn stored indices into values and display texts. Position is the
 * only link between an index and its entry, so the tests check sizes, chosen entries and the
 * borders between runs, and finally the bounds check in tableText.
 */
#include "core/mbus/value_tables.h"

#include <gtest/gtest.h>

namespace kelvaro::core::mbus {
namespace {

TEST(ValueTables, SizesMatchTheIndexRanges) {
    EXPECT_EQ(kBaudRates.size(), 8u);
    EXPECT_EQ(kBaudRateTexts.size(), 8u);
    EXPECT_EQ(kParityTexts.size(), 3u);
    EXPECT_EQ(kVarListTypeTexts.size(), 2u);
    EXPECT_EQ(kTypeOfDataTexts.size(), 26u);
    EXPECT_EQ(kFunctionFieldTexts.size(), 4u);
    EXPECT_EQ(kDataSizeTexts.size(), 8u);
    EXPECT_EQ(kUnitTexts.size(), 11u);
    EXPECT_EQ(kVifeTexts.size(), 126u);
    // An array with too few initializers keeps its declared size and fills the rest with empty
    // views, so the size check alone would miss absent entries.
    for (std::string_view text : kVifeTexts) EXPECT_FALSE(text.empty());
}

TEST(ValueTables, TextsAreExact) {
    EXPECT_EQ(kBaudRateTexts[7], "38400");
    EXPECT_EQ(kBaudRates[3], 2400u);
    EXPECT_EQ(kParityTexts[2], "ODD");
    EXPECT_EQ(kTypeOfDataTexts[2], "Volume (m\xC2\xB3)");
    // The literal is split because a hex escape takes in every hex digit that follows, and C is
    // one. Blanks and spelling are compared byte for byte.
    EXPECT_EQ(kTypeOfDataTexts[12], "Flow Temperature (\xC2\xB0" "C)");
    EXPECT_EQ(kTypeOfDataTexts[17], "Averaging Duration ");
    EXPECT_EQ(kTypeOfDataTexts[19], "Type of  Data in VIFE");
    EXPECT_EQ(kTypeOfDataTexts[kTypeVifInAscii], "VIF is in ASCII");
    EXPECT_EQ(kTypeOfDataTexts[25], "Bus Address");
    EXPECT_EQ(kFunctionFieldTexts[1], "Minimun Value");
    EXPECT_EQ(kDataSizeTexts[kDimVariableLength], "Varaible Length");
    EXPECT_EQ(kUnitTexts[10], "10");
    EXPECT_EQ(kVarListTypeTexts[1], "By Position");
}

TEST(ValueTables, VifeRunsStartAndEndWhereExpected) {
    struct Row {
        std::size_t index;
        std::string_view text;
    };
    // Neighbours such as 50 and 51, 69 and 70, or 107 and 108 fix the borders between runs; an
    // entry lost or doubled earlier would shift the later rows.
    for (const Row& row : {Row{0, "Not Selected"},
                           Row{1, "Credit of the nominal local legal currency units"},
                           Row{38, "Volts "},
                           Row{50, "Date and time of battery change"},
                           Row{51, "Energy MWh"},
                           Row{53, "Volume "},
                           Row{67, "Cold/Warm Temperature Limit \xC2\xB0" "F"},
                           Row{69, "Cumul. count max power"},
                           Row{70, "per second"},
                           Row{87, "per (K*l)(Kelvin*liter) "},
                           Row{107, "next VIFE's and data of this block are manufacturer specific"},
                           Row{108, "None"},
                           Row{125, "Premature end of record "}}) {
        EXPECT_EQ(kVifeTexts[row.index], row.text) << row.index;
    }
}

TEST(ValueTables, DataFieldCodesFollowTheSizeIndex) {
    // The codes do not rise with the index: 2 gives 4, but 4 gives 3. Reordering the size texts
    // therefore requires the same change here.
    EXPECT_EQ(kDataFieldCodes, (std::array<std::uint8_t, 8>{1, 2, 4, 7, 3, 6, 5, 13}));
}

TEST(ValueTables, TableTextRejectsIndicesOutsideTheTable) {
    EXPECT_EQ(tableText(kParityTexts, 1), "EVEN");
    // 3 equals the table size and is the first index past the end; -1 must not turn into a large
    // unsigned index. Networks keep out-of-range values from files, so callers have to handle an
    // empty result.
    EXPECT_FALSE(tableText(kParityTexts, 3).has_value());
    EXPECT_FALSE(tableText(kParityTexts, -1).has_value());
}

}  // namespace
}  // namespace kelvaro::core::mbus
