/*
 * Checks the tree of network, groups, nodes and variables that is held in memory. The add calls
 * return references to the stored elements, and the tests pass those addresses back to exclude an
 * element from an in-use check or to remove it. So removal and exclusion go by identity, while
 * sameAs goes by value. Each test builds its own network and shares no state with the others.
 */
#include "core/mbus/model.h"

#include <gtest/gtest.h>

namespace kelvaro::core::mbus {
namespace {

TNodo node(std::int32_t typeId, std::int32_t id, std::uint32_t secondary) {
    TNodo n;
    n.Type_ID = typeId;
    n.ID = id;
    n.Secondary_address = secondary;
    return n;
}

TEST(Model, LineSettingInUseLeavesTheModifiedGroupOut) {
    TMBusNetwork net;
    TBaud& a = net.addGroup(3, 1);
    TBaud& b = net.addGroup(3, 2);
    EXPECT_TRUE(isLineSettingInUse(net, 3, 1));
    // Both values form one setting: (3, 0) matches stored groups in the first only and (1, 1) in
    // the second only, so neither is in use.
    EXPECT_FALSE(isLineSettingInUse(net, 3, 0));
    EXPECT_FALSE(isLineSettingInUse(net, 1, 1));
    EXPECT_FALSE(isLineSettingInUse(net, 3, 1, &a));  // a keeps its own pair
    EXPECT_TRUE(isLineSettingInUse(net, 3, 1, &b));   // b may not take a's pair
}

TEST(Model, AddressesInUseCompareOnlyNodesOfTheSameKindInTheSameGroup) {
    TMBusNetwork net;
    TBaud& g = net.addGroup(0, 0);
    TNodo& primary5 = g.addNode(node(1, 5, 77));
    // Its secondary address equals the ID of primary5, so a check that mixed up the two fields
    // would still find 5 after primary5 is excluded.
    TNodo& secondary5 = g.addNode(node(2, 9, 5));
    TBaud& other = net.addGroup(1, 0);
    other.addNode(node(1, 6, 0));

    EXPECT_TRUE(isPrimaryAddressInUse(g, 5));
    EXPECT_FALSE(isPrimaryAddressInUse(g, 5, &primary5));
    EXPECT_FALSE(isPrimaryAddressInUse(g, 9)) << "a kind 2 node's ID is not in use";
    EXPECT_FALSE(isPrimaryAddressInUse(g, 6)) << "other groups are not compared";
    EXPECT_TRUE(isPrimaryAddressInUse(other, 6));

    EXPECT_TRUE(isSecondaryAddressInUse(g, 5));
    EXPECT_FALSE(isSecondaryAddressInUse(g, 5, &secondary5));
    EXPECT_FALSE(isSecondaryAddressInUse(g, 77)) << "a kind 1 node's secondary address is not in use";
}

TEST(Model, ListsKeepOrderAndRemovalFreesEverythingBelow) {
    TMBusNetwork net;
    TBaud& first = net.addGroup(0, 0);
    TBaud& second = net.addGroup(1, 0);
    TNodo& n1 = first.addNode(node(1, 1, 0));
    TNodo& n2 = first.addNode(node(1, 2, 0));
    TVariabile v;
    v.Desc = "a";
    TVariabile& va = n1.addVariable(v);
    v.Desc = "b";
    n1.addVariable(v);

    // Elements keep their address while others are added.
    for (int i = 0; i < 50; ++i) first.addNode(node(1, 100 + i, 0));
    EXPECT_EQ(first.nodes[0].get(), &n1);
    EXPECT_EQ(first.nodes[1].get(), &n2);

    EXPECT_TRUE(n1.removeVariable(&va));
    ASSERT_EQ(n1.variables.size(), 1u);
    EXPECT_EQ(n1.variables[0]->Desc, "b");
    // va no longer refers to a live element here, so its address may be compared but nothing may
    // be read through it.
    EXPECT_FALSE(n1.removeVariable(&va));

    EXPECT_FALSE(second.removeNode(&n2)) << "not a node of that group";
    EXPECT_TRUE(first.removeNode(&n1));
    EXPECT_EQ(first.nodes[0].get(), &n2);

    EXPECT_TRUE(net.removeGroup(&first));
    ASSERT_EQ(net.groups.size(), 1u);
    EXPECT_EQ(net.groups[0].get(), &second);
    net.Title = "kept";
    net.clearGroups();
    EXPECT_TRUE(net.groups.empty());
    EXPECT_EQ(net.Title, "kept");
}

TEST(Model, CloneIsDeepAndSameAsComparesValues) {
    TMBusNetwork net;
    net.Title = "T";
    TNodo& n = net.addGroup(2, 1).addNode(node(2, 3, 12345678));
    TVariabile v;
    v.StoNumber = 7;
    n.addVariable(v);

    TMBusNetwork copy = net.clone();
    EXPECT_TRUE(copy.sameAs(net));
    EXPECT_NE(copy.groups[0].get(), net.groups[0].get());
    // The change is made at the deepest level: a variable shared by both trees would turn the 7 in
    // net into 8 as well.
    copy.groups[0]->nodes[0]->variables[0]->StoNumber = 8;
    EXPECT_FALSE(copy.sameAs(net));
    EXPECT_EQ(net.groups[0]->nodes[0]->variables[0]->StoNumber, 7u);

    // The first variable still matches, so a comparison that stopped at the shorter list would
    // wrongly report equality.
    TMBusNetwork extra = net.clone();
    extra.groups[0]->nodes[0]->addVariable(v);
    EXPECT_FALSE(extra.sameAs(net));
}

}  // namespace
}  // namespace kelvaro::core::mbus
