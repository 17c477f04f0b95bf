/*
 * Implements the tree of network, groups, nodes and variables: adding, removing, comparing,
 * copying, and asking whether an address or line setting is taken. Each level owns its children
 * through unique_ptr, so a reference returned by an add method stays valid while the list grows
 * and ends when that element is removed. The same ownership rules out plain copies, so clone()
 * rebuilds the tree level by level. The add methods do not look for duplicates; callers ask the
 * in-use functions first.
 */
#include "core/mbus/model.h"

#include <algorithm>

namespace kelvaro::core::mbus {

namespace {

// Removes the element that `target` points to from a list of owned elements.
template <typename T>
bool removeOwned(std::vector<std::unique_ptr<T>>& list, const T* target) {
    // Matches by object identity, not by content, so an equal element elsewhere in the list is
    // left alone.
    auto it = std::find_if(list.begin(), list.end(), [target](const auto& p) { return p.get() == target; });
    if (it == list.end()) return false;
    // Destroys the element, so the caller's pointer dangles once this returns true.
    list.erase(it);
    return true;
}

template <typename T, typename Same>
bool sameLists(const std::vector<std::unique_ptr<T>>& a, const std::vector<std::unique_ptr<T>>& b, Same same) {
    // With both ends given, lists of different length are unequal and are never read past the
    // shorter one. Order counts: A, B is not the same as B, A.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](const auto& x, const auto& y) { return same(*x, *y); });
}

}  // namespace

TVariabile& TNodo::addVariable(TVariabile variable) {
    variables.push_back(std::make_unique<TVariabile>(std::move(variable)));
    return *variables.back();
}

bool TNodo::removeVariable(const TVariabile* variable) { return removeOwned(variables, variable); }

bool TNodo::sameAs(const TNodo& o) const {
    // A field added to TNodo has to be added here and in clone(), or changes to it go unnoticed
    // and copies lose it.
    return Descrizione == o.Descrizione && ID == o.ID && Type_ID == o.Type_ID &&
           Secondary_address == o.Secondary_address && Send_SND_NKE == o.Send_SND_NKE && Reset_App == o.Reset_App &&
           Desc_or_Field == o.Desc_or_Field && F1_User == o.F1_User && F2_Scale == o.F2_Scale &&
           F3_Floor == o.F3_Floor && F4_Flat == o.F4_Flat && Var_List_Type == o.Var_List_Type &&
           sameLists(variables, o.variables, [](const TVariabile& a, const TVariabile& b) { return a == b; });
}

TNodo TNodo::clone() const {
    TNodo copy;
    copy.Descrizione = Descrizione;
    copy.ID = ID;
    copy.Type_ID = Type_ID;
    copy.Secondary_address = Secondary_address;
    copy.Send_SND_NKE = Send_SND_NKE;
    copy.Reset_App = Reset_App;
    copy.Desc_or_Field = Desc_or_Field;
    copy.F1_User = F1_User;
    copy.F2_Scale = F2_Scale;
    copy.F3_Floor = F3_Floor;
    copy.F4_Flat = F4_Flat;
    copy.Var_List_Type = Var_List_Type;
    // Copies each variable into a new object, so editing the copy leaves the original untouched.
    for (const auto& v : variables) copy.addVariable(*v);
    return copy;
}

TNodo& TBaud::addNode(TNodo node) {
    nodes.push_back(std::make_unique<TNodo>(std::move(node)));
    return *nodes.back();
}

bool TBaud::removeNode(const TNodo* node) { return removeOwned(nodes, node); }

bool TBaud::sameAs(const TBaud& o) const {
    return Baudrate == o.Baudrate && Parity == o.Parity &&
           sameLists(nodes, o.nodes, [](const TNodo& a, const TNodo& b) { return a.sameAs(b); });
}

TBaud TBaud::clone() const {
    TBaud copy;
    copy.Baudrate = Baudrate;
    copy.Parity = Parity;
    // Pointers to nodes of the original do not belong to the copy; removeNode on the copy would
    // return false for them.
    for (const auto& n : nodes) copy.addNode(n->clone());
    return copy;
}

TBaud& TMBusNetwork::addGroup(std::int32_t baudrate, std::int32_t parity) {
    auto group = std::make_unique<TBaud>();
    group->Baudrate = baudrate;
    group->Parity = parity;
    groups.push_back(std::move(group));
    return *groups.back();
}

bool TMBusNetwork::removeGroup(const TBaud* group) { return removeOwned(groups, group); }

void TMBusNetwork::clearGroups() { groups.clear(); }

bool TMBusNetwork::sameAs(const TMBusNetwork& o) const {
    // The title counts too: two networks with equal groups but different titles are not the same.
    return Title == o.Title && sameLists(groups, o.groups, [](const TBaud& a, const TBaud& b) { return a.sameAs(b); });
}

TMBusNetwork TMBusNetwork::clone() const {
    TMBusNetwork copy;
    copy.Title = Title;
    for (const auto& g : groups) copy.groups.push_back(std::make_unique<TBaud>(g->clone()));
    return copy;
}

bool isLineSettingInUse(const TMBusNetwork& network, std::int32_t baudrate, std::int32_t parity,
                        const TBaud* modifying) {
    return std::any_of(network.groups.begin(), network.groups.end(), [&](const auto& g) {
        // The group being edited is left out so that it does not clash with its own setting; null
        // leaves out none, as for a new group.
        return g.get() != modifying && g->Baudrate == baudrate && g->Parity == parity;
    });
}

bool isPrimaryAddressInUse(const TBaud& group, std::int32_t id, const TNodo* modifying) {
    return std::any_of(group.nodes.begin(), group.nodes.end(), [&](const auto& n) {
        // The kind is tested as well, because a node keeps both addresses: one reached by its
        // secondary address with ID 5 does not block primary address 5.
        return n.get() != modifying && n->Type_ID == kAddressPrimary && n->ID == id;
    });
}

bool isSecondaryAddressInUse(const TBaud& group, std::uint32_t secondaryAddress, const TNodo* modifying) {
    return std::any_of(group.nodes.begin(), group.nodes.end(), [&](const auto& n) {
        // The mirror case: a secondary number stored in a node of primary kind does not count as
        // taken.
        return n.get() != modifying && n->Type_ID == kAddressSecondary && n->Secondary_address == secondaryAddress;
    });
}

}  // namespace kelvaro::core::mbus
