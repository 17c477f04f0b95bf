#include "core/mbus/checks.h"

#include <gtest/gtest.h>

#include "core/mbus/messages.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::core::mbus {
namespace {

namespace msg = messages;

TNodo node(std::int32_t typeId, std::int32_t id, std::uint32_t secondary, std::string desc = "") {
    TNodo n;
    n.Type_ID = typeId;
    n.ID = id;
    n.Secondary_address = secondary;
    n.Descrizione = std::move(desc);
    return n;
}

TEST(Checks, GroupRefusesAPairAnotherGroupHas) {
    TMBusNetwork net;
    TBaud& g = net.addGroup(3, 1);
    EXPECT_EQ(checkGroup(net, 3, 1), msg::kLineSettingInUse);
    EXPECT_EQ(checkGroup(net, 3, 1, &g), std::nullopt);
    EXPECT_EQ(checkGroup(net, 3, 2), std::nullopt);
}

TEST(Checks, NodeAddressRangeThenUniqueness) {
    TMBusNetwork net;
    TBaud& g = net.addGroup(0, 0);
    TNodo& p5 = g.addNode(node(1, 5, 0));
    g.addNode(node(2, 0, 12345678));

    struct Case {
        bool primary;
        const char* primaryText;
        const char* secondaryText;
        const TNodo* modifying;
        std::optional<std::string_view> expected;
    };
    const Case cases[] = {
        {true, "1", "", nullptr, std::nullopt},
        {true, "250", "junk", nullptr, std::nullopt},  // the other kind's field is not checked
        {true, "0", "", nullptr, msg::kPrimaryAddressRange},
        {true, "251", "", nullptr, msg::kPrimaryAddressRange},
        {true, "", "", nullptr, msg::kPrimaryAddressRange},
        {true, "5x", "", nullptr, msg::kPrimaryAddressRange},
        {true, "5", "", nullptr, msg::kPrimaryAddressInUse},
        {true, "5", "", &p5, std::nullopt},
        {true, "12345678", "", nullptr, msg::kPrimaryAddressRange},
        {false, "", "5", nullptr, std::nullopt},  // secondary 5 next to primary 5
        {false, "abc", "0", nullptr, std::nullopt},
        {false, "", "99999999", nullptr, std::nullopt},
        {false, "", "100000000", nullptr, msg::kSecondaryAddressRange},
        {false, "", "-1", nullptr, msg::kSecondaryAddressRange},
        {false, "", "", nullptr, msg::kSecondaryAddressRange},
        {false, "", "12345678", nullptr, msg::kSecondaryAddressInUse},
        {false, "", "12345678", g.nodes[1].get(), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(checkNodeAddress(g, c.primary, c.primaryText, c.secondaryText, c.modifying), c.expected)
            << (c.primary ? "primary " : "secondary ") << c.primaryText << "/" << c.secondaryText;
    }
}

TEST(Checks, VariableEntryInOrderAndOnlyWhatIsShown) {
    auto byType = [](const char* sto, const char* tariff, std::int32_t dim, const char* length) {
        VariableEntry e;
        e.storageNumber = sto;
        e.tariff = tariff;
        e.dim = dim;
        e.length = length;
        return e;
    };
    EXPECT_EQ(checkVariableEntry(byType("4294967295", "1048575", 7, "191")), std::nullopt);
    EXPECT_EQ(checkVariableEntry(byType("0", "0", 7, "0")), std::nullopt);
    EXPECT_EQ(checkVariableEntry(byType("4294967296", "1048575", 0, "")), msg::kStorageNumberRange);
    EXPECT_EQ(checkVariableEntry(byType("", "0", 0, "")), msg::kStorageNumberRange);
    EXPECT_EQ(checkVariableEntry(byType("-1", "x", 7, "x")), msg::kStorageNumberRange) << "first failure only";
    EXPECT_EQ(checkVariableEntry(byType("0", "1048576", 0, "")), msg::kTariffRange);
    EXPECT_EQ(checkVariableEntry(byType("0", "", 0, "")), msg::kTariffRange);
    EXPECT_EQ(checkVariableEntry(byType("0", "0", 7, "192")), msg::kLengthRange);
    EXPECT_EQ(checkVariableEntry(byType("0", "0", 7, "")), msg::kLengthRange);
    EXPECT_EQ(checkVariableEntry(byType("0", "0", 6, "junk")), std::nullopt) << "length only matters for dim 7";

    // By position on the small device: storage number and tariff are hidden.
    VariableEntry pos;
    pos.storageNumberShown = false;
    pos.tariffShown = false;
    pos.positionChecked = true;
    for (const char* ok : {"1", "100"}) {
        pos.position = ok;
        EXPECT_EQ(checkVariableEntry(pos), std::nullopt) << ok;
    }
    for (const char* bad : {"0", "101", ""}) {
        pos.position = bad;
        EXPECT_EQ(checkVariableEntry(pos), msg::kPositionRange) << bad;
    }
}

TEST(Checks, TextLengthCountsCharactersNotBytes) {
    EXPECT_EQ(textLength(""), 0u);
    EXPECT_EQ(textLength("abc"), 3u);
    EXPECT_EQ(textLength("m\xC2\xB3\xE2\x82\xAC"), 3u);  // m, superscript three, euro sign
    EXPECT_EQ(textLength("\xF0\x9F\x98\x80"), 2u);       // beyond U+FFFF: two units, as the edit field counts
}

TEST(Checks, CleanNetworkHasNoProblems) {
    TMBusNetwork net;
    net.Title = std::string(232, 'T');
    TBaud& g = net.addGroup(7, 2);
    TNodo& n = g.addNode(node(1, 250, 0, std::string(50, 'd')));
    n.F1_User = std::string(29, 'u');
    n.F4_Flat = "\xC2\xB0\xC2\xB0\xC2\xB0\xC2\xB0";  // four characters, eight bytes
    g.addNode(node(2, 250, 99999999));  // same ID, other kind
    net.addGroup(7, 1).addNode(node(1, 250, 0));  // same ID, other group
    TVariabile v;
    v.Type = 25;
    v.VIFE = 125;
    v.Dim = 7;
    v.Length = 191;
    v.Tariff = 1048575;
    n.addVariable(v);
    EXPECT_TRUE(validateNetwork(net).empty());
    EXPECT_TRUE(validateNetwork(net, true).empty());
}

TEST(Checks, ValidateNetworkReportsEveryProblemWithItsPlace) {
    TMBusNetwork net;
    net.Title = std::string(233, 'T');
    TBaud& g1 = net.addGroup(3, 1);
    g1.addNode(node(1, 5, 0, "Boiler"));
    TNodo& dup = g1.addNode(node(1, 5, 0, "Pump"));
    dup.F2_Scale = "ABCD";
    TNodo& sec = g1.addNode(node(2, 0, 100000000));
    TVariabile bad;
    bad.Desc = "Heat";
    bad.Type = 26;
    bad.Dim = 7;
    bad.Length = 192;
    sec.addVariable(TVariabile{});
    sec.addVariable(bad);
    net.addGroup(3, 1);  // same line setting
    net.addGroup(8, 3).addNode(node(3, 0, 0));

    std::vector<NetworkProblem> problems = validateNetwork(net);
    std::vector<std::string> lines;
    for (const auto& p : problems) lines.push_back(formatProblem(p));
    const std::vector<std::string> expected = {
        "title: Title has 233 characters; at most 232 are allowed",
        "group 1 (2400 baud, EVEN), node 2 (ID 5 - Pump): Error!! ID Node is already used ",
        "group 1 (2400 baud, EVEN), node 2 (ID 5 - Pump): F2_Scale has 4 characters; at most 3 are allowed",
        "group 1 (2400 baud, EVEN), node 3 (Secondary ID 100000000): "
        "Error!! Secondary ID Node M-Bus must be between 0 and 99999999 ",
        "group 1 (2400 baud, EVEN), node 3 (Secondary ID 100000000), variable 2 (Heat): Type 26 is outside 0..25",
        "group 1 (2400 baud, EVEN), node 3 (Secondary ID 100000000), variable 2 (Heat): "
        "Error!! Length (Variable Len) must be between 0 and 191 ",
        "group 2 (2400 baud, EVEN): Error!! Baudrate and Parity already used ",
        "group 3 (Baudrate 8, Parity 3): Baudrate 8 is outside 0..7",
        "group 3 (Baudrate 8, Parity 3): Parity 3 is outside 0..2",
        "group 3 (Baudrate 8, Parity 3), node 1 (Secondary ID 0): "
        "Type_ID 3 is neither 1 (primary address) nor 2 (secondary address)",
    };
    EXPECT_EQ(lines, expected);

    // Places are also given as indices.
    ASSERT_EQ(problems.size(), expected.size());
    EXPECT_FALSE(problems[0].group.has_value());
    EXPECT_EQ(problems[4].group, 0u);
    EXPECT_EQ(problems[4].node, 2u);
    EXPECT_EQ(problems[4].variable, 1u);
    EXPECT_EQ(problems[6].group, 1u);
    EXPECT_FALSE(problems[6].node.has_value());
}

TEST(Checks, ByPositionListsAreCheckedOnTheSmallDeviceOnly) {
    TMBusNetwork net;
    TNodo& n = net.addGroup(0, 0).addNode(node(1, 1, 0));
    n.Var_List_Type = kVarListByPosition;
    TVariabile v;
    v.Type = 99;  // held unchanged, not shown in a by-position list
    v.Tariff = -1;
    v.Position = 0;
    n.addVariable(v);

    std::vector<NetworkProblem> small = validateNetwork(net, true);
    ASSERT_EQ(small.size(), 1u);
    EXPECT_EQ(small[0].message, msg::kPositionRange);

    std::vector<NetworkProblem> large = validateNetwork(net, false);
    ASSERT_EQ(large.size(), 2u);
    EXPECT_EQ(large[0].message, "Type 99 is outside 0..25");
    EXPECT_EQ(large[1].message, msg::kTariffRange);
}

}  // namespace
}  // namespace kelvaro::core::mbus

namespace kelvaro::core::mbus {
namespace {

// Warnings name the place and never repeat the errors' rules.
TEST(Checks, WarningsTheDeviceAccepts) {
    TMBusNetwork net;
    TNodo five;
    five.ID = 5;
    five.Descrizione = "Boiler";
    TVariabile heat;
    heat.Desc = "Heat";
    five.addVariable(heat);
    net.addGroup(3, 1).addNode(five.clone());
    TBaud& other = net.addGroup(5, 1);
    TNodo again = five.clone();  // same primary address on the same line
    again.Descrizione.clear();
    again.variables[0]->Desc.clear();
    other.addNode(std::move(again));
    TNodo data;  // labelled by data fields: no description needed
    data.ID = 7;
    data.Desc_or_Field = kLabelByDataFields;
    other.addNode(std::move(data));

    std::vector<std::string> got;
    for (const auto& w : networkWarnings(net)) got.push_back(formatProblem(w));
    EXPECT_EQ(got, (std::vector<std::string>{
                       "group 2 (9600 baud, EVEN), node 1 (ID 5): " +
                           messages::warnPrimaryInOtherGroup(5, "group 1 (2400 baud, EVEN)"),
                       "group 2 (9600 baud, EVEN), node 1 (ID 5): " + std::string(messages::kWarnNoNodeDescription),
                       "group 2 (9600 baud, EVEN), node 1 (ID 5), variable 1: " +
                           std::string(messages::kWarnNoVariableDescription),
                       "group 2 (9600 baud, EVEN), node 2 (ID 7): " + std::string(messages::kWarnNodeWithoutVariables),
                   }));
    EXPECT_TRUE(validateNetwork(net).empty());

    EXPECT_EQ(imageSpaceWarning(14745, 16384), std::nullopt);
    EXPECT_EQ(imageSpaceWarning(14746, 16384), messages::warnImageSpace(14746, 16384));
    EXPECT_EQ(imageSpaceWarning(20000, 16384), std::nullopt);  // too big is an error elsewhere
}

}  // namespace
}  // namespace kelvaro::core::mbus
