// What a meter's VIF turns into in the editor's lists: the Type of Data and
// VIFE entries the decoder picks must be the ones the editor shows for that
// quantity.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/mbus/value_tables.h"
#include "core/mbus_wire/vif_table.h"

namespace kelvaro::core::mbus_wire {
namespace {

using mbus::kTypeOfDataTexts;
using mbus::kVifeTexts;
using mbus::tableText;

std::string typeShown(VifTable table, std::uint8_t code) {
    return std::string(tableText(kTypeOfDataTexts, describeVif(table, code).typeIndex).value_or("(none)"));
}

std::string vifeShown(VifTable table, std::uint8_t code) {
    return std::string(tableText(kVifeTexts, describeVif(table, code).vifeIndex).value_or("(none)"));
}

// A code of one of the VIF tables and the list entry it shows.
struct Shown {
    VifTable table;
    std::uint8_t code;
    const char* text;
};

TEST(VifLists, EachVifShowsTheTypeOfDataOfItsQuantity) {
    constexpr auto P = VifTable::Primary;
    const Shown cases[] = {
        {P, 0x06, "Energy (Wh)"},
        {P, 0x0E, "Energy (J)"},
        {P, 0x13, "Volume (m\xC2\xB3)"},
        {P, 0x1B, "Mass (Kg)"},
        {P, 0x22, "On Time"},
        {P, 0x26, "Operating Time"},
        {P, 0x2B, "Power (W)"},
        {P, 0x33, "Power (J/h)"},
        {P, 0x3B, "Volume Flow (m\xC2\xB3/h)"},
        {P, 0x43, "Volume Flow Ext. (m\xC2\xB3/min)"},
        {P, 0x4B, "Volume Flow Ext. (m\xC2\xB3/s)"},
        {P, 0x53, "Mass Flow (Kg/h)"},
        {P, 0x5B, "Flow Temperature (\xC2\xB0" "C)"},
        {P, 0x5F, "Return Temperature (\xC2\xB0" "C)"},
        {P, 0x63, "Temperature Difference (K)"},
        {P, 0x67, "External Temperature (\xC2\xB0" "C)"},
        {P, 0x6B, "Pressure (bar)"},
        {P, 0x71, "Averaging Duration "},
        {P, 0x74, "Actuality Duration"},
        {P, 0x6C, "Time Point"},
        {P, 0x6D, "Time Point"},
        {P, 0x7C, "VIF is in ASCII"},
        {P, 0x6E, "Unit for H.C.A."},
        {P, 0x78, "Fabrication No"},
        {P, 0x79, "(Enhanced) Identification"},
        {P, 0x7A, "Bus Address"},
        // The extension tables carry their quantity in the VIFE list.
        {VifTable::ExtensionFD, 0x17, "Type of  Data in VIFE"},
        {VifTable::ExtensionFB, 0x00, "Type of  Data in VIFE"},
        // Nothing the device polls.
        {P, 0x7F, "(none)"},
        {P, 0x6F, "(none)"},
        {VifTable::ExtensionFD, 0x7F, "(none)"},
    };
    for (const Shown& c : cases) EXPECT_EQ(typeShown(c.table, c.code), c.text) << int(c.table) << " " << int(c.code);
    EXPECT_EQ(describeVif(P, 0x7C).typeIndex, mbus::kTypeVifInAscii);
}

TEST(VifLists, ExtensionCodesShowTheirVifeEntry) {
    constexpr auto FD = VifTable::ExtensionFD;
    constexpr auto FB = VifTable::ExtensionFB;
    const Shown cases[] = {
        {FD, 0x00, "Credit of the nominal local legal currency units"},
        {FD, 0x04, "Debit of the nominal local legal currency units"},
        {FD, 0x08, "Access Number (transmission count)"},
        {FD, 0x11, "Customer"},
        {FD, 0x22, "Size of storage block"},
        {FD, 0x24, "Storage interval [sec(s)..day(s)]"},
        {FD, 0x2C, "Duration since last readout[sec(s)..day(s)]"},
        {FD, 0x3A, "dimensionless/ no VIF"},
        {FD, 0x40, "Volts "},
        {FD, 0x50, "Ampere"},
        {FD, 0x61, "Comulation counter"},
        {FD, 0x68, "Duration since last comulation [hour(s)..year(s)]"},
        {FD, 0x70, "Date and time of battery change"},
        {FB, 0x00, "Energy MWh"},
        {FB, 0x10, "Volume "},
        {FB, 0x74, "Cold/Worm Temperature Limit \xC2\xB0" "C"},
        {FB, 0x78, "Cumul. count max power"},
        {VifTable::Primary, 0x06, "Not Selected"},
    };
    for (const Shown& c : cases) EXPECT_EQ(vifeShown(c.table, c.code), c.text) << int(c.table) << " " << int(c.code);

    // Combinable extensions and record errors after any VIF.
    const std::pair<std::uint8_t, const char*> combinable[] = {
        {0x20, "per second"},
        {0x27, "per revolution/measurement"},
        {0x2C, "per liter"},
        {0x33, "per (K*l)(Kelvin*liter) "},
        {0x3A, "VIF contains uncorrected unit instead of corrected unit"},
        {0x7D, "Moltiplicative correction factor: 10^3"},
        {0x7F, "next VIFE's and data of this block are manufacturer specific"},
        {0x00, "None"},
        {0x15, "No data available (undefined value)"},
        {0x1C, "Premature end of record "},
        {0x08, ""},
    };
    for (const auto& [code, shown] : combinable) EXPECT_EQ(combinableVifeText(code), shown) << int(code);
}

// Every entry of both lists is what some code means, and no code points
// past a list: an entry moved by one or a run cut short shows up here.
TEST(VifLists, EveryCodeLandsInsideTheListsAndEveryEntryIsReached) {
    std::set<int> types, vifes;
    for (VifTable table : {VifTable::Primary, VifTable::ExtensionFD, VifTable::ExtensionFB}) {
        for (int code = 0; code < 0x80; ++code) {
            const VifMeaning m = describeVif(table, static_cast<std::uint8_t>(code));
            EXPECT_GE(m.typeIndex, -1);
            EXPECT_LT(m.typeIndex, static_cast<int>(kTypeOfDataTexts.size()));
            if (m.typeIndex >= 0) types.insert(m.typeIndex);
            if (m.vifeIndex != 0) vifes.insert(m.vifeIndex);
            // A code of the extension tables means its VIFE entry, under the
            // one type that says so.
            if (table != VifTable::Primary && m.typeIndex >= 0) {
                EXPECT_NE(m.vifeIndex, 0) << code;
            }
        }
    }
    for (int code = 0; code < 0x80; ++code)
        if (const int index = combinableVifeIndex(static_cast<std::uint8_t>(code)); index != 0) vifes.insert(index);
    EXPECT_EQ(types.size(), kTypeOfDataTexts.size());
    EXPECT_EQ(vifes.size(), kVifeTexts.size() - 1);  // all but "Not Selected"
    EXPECT_EQ(*vifes.rbegin(), static_cast<int>(kVifeTexts.size()) - 1);
}

// The rate a scan or read-out runs at is the one the baud rate list shows.
TEST(EditorLists, BaudRateListShowsTheRatesTheLineRunsAt) {
    ASSERT_EQ(mbus::kBaudRates.size(), mbus::kBaudRateTexts.size());
    for (std::size_t i = 0; i < mbus::kBaudRates.size(); ++i)
        EXPECT_EQ(std::to_string(mbus::kBaudRates[i]), mbus::kBaudRateTexts[i]);
    EXPECT_EQ(mbus::kBaudRateTexts.front(), "300");
    EXPECT_EQ(mbus::kBaudRateTexts.back(), "38400");
}

TEST(EditorLists, AnIndexOutsideAListHasNoText) {
    EXPECT_EQ(tableText(mbus::kParityTexts, 1), "EVEN");
    EXPECT_FALSE(tableText(mbus::kParityTexts, 3).has_value());
    EXPECT_FALSE(tableText(mbus::kParityTexts, -1).has_value());
}

}  // namespace
}  // namespace kelvaro::core::mbus_wire
