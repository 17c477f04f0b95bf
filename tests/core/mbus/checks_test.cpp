/*
 * Checks the rules for what a user enters in the network editor: line settings of a group, node
 * addresses, the numbers of a variable and the length of a text. Each check returns nothing when
 * the entry is fine and otherwise one message, which the tests compare with the constants in
 * messages. The group and address checks also take the item being edited, so that it does not
 * collide with itself.
 */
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
    // Passing the group itself leaves it out of the comparison, so saving it unchanged is allowed.
    EXPECT_EQ(checkGroup(net, 3, 1, &g), std::nullopt);
    EXPECT_EQ(checkGroup(net, 3, 2), std::nullopt);
}

TEST(Checks, NodeAddressRangeThenUniqueness) {
    TMBusNetwork net;
    TBaud& g = net.addGroup(0, 0);
    // The group holds its nodes through pointers, so this reference stays valid when the next node
    // is added.
    TNodo& p5 = g.addNode(node(1, 5, 0));
    g.addNode(node(2, 0, 12345678));

    struct Case {
        bool primary;
        const char* primaryText;
        const char* secondaryText;
        // The node being edited, whose own address does not count as taken; null stands for a new
        // node.
        const TNodo* modifying;
        std::optional<std::string_view> expected;
    };
    // The range is checked before uniqueness: 12345678 typed as a primary address gets the range
    // message although a secondary node has that number. Only nodes of the same kind can block an
    // address, so secondary 0 is free even though the primary node p5 carries 0 in its unused
    // secondary field.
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
    // Sets only the fields these cases vary; the defaults of VariableEntry leave storage number
    // and tariff shown, so both are checked.
    auto byType = [](const char* sto, const char* tariff, std::int32_t dim, const char* length) {
        VariableEntry e;
        e.storageNumber = sto;
        e.tariff = tariff;
        e.dim = dim;
        e.length = length;
        return e;
    };
    // All three upper limits at once: 2^32 - 1, 2^20 - 1 and 191.
    EXPECT_EQ(checkVariableEntry(byType("4294967295", "1048575", 7, "191")), std::nullopt);
    EXPECT_EQ(checkVariableEntry(byType("0", "0", 7, "0")), std::nullopt);
    EXPECT_EQ(checkVariableEntry(byType("4294967296", "1048575", 0, "")), msg::kStorageNumberRange);
    // An empty field is not taken as 0 but refused.
    EXPECT_EQ(checkVariableEntry(byType("", "0", 0, "")), msg::kStorageNumberRange);
    // All three entries are wrong, and the storage number is reported because it is checked first.
    EXPECT_EQ(checkVariableEntry(byType("-1", "x", 7, "x")), msg::kStorageNumberRange) << "first failure only";
    EXPECT_EQ(checkVariableEntry(byType("0", "1048576", 0, "")), msg::kTariffRange);
    EXPECT_EQ(checkVariableEntry(byType("0", "", 0, "")), msg::kTariffRange);
    EXPECT_EQ(checkVariableEntry(byType("0", "0", 7, "192")), msg::kLengthRange);
    EXPECT_EQ(checkVariableEntry(byType("0", "0", 7, "")), msg::kLengthRange);
    EXPECT_EQ(checkVariableEntry(byType("0", "0", 6, "junk")), std::nullopt) << "length only matters for dim 7";

    // By position on the small device: storage number and tariff are hidden.
    VariableEntry pos;
    // Hidden fields must not cause a message, because the user could not correct them; the
    // position is then the one entry that decides, from 1 to 100.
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
    // Six bytes of UTF-8, 1 + 2 + 3, count as three characters.
    EXPECT_EQ(textLength("m\xC2\xB3\xE2\x82\xAC"), 3u);  // m, superscript three, euro sign
    EXPECT_EQ(textLength("\xF0\x9F\x98\x80"), 2u);       // beyond U+FFFF: two units, as the edit field counts
}

}  // namespace
}  // namespace kelvaro::core::mbus
