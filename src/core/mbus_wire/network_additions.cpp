/*
 * Builds a network node from a meter's selected answer, checks it against the nodes already there
 * and puts it into the group that matches baud rate and parity. Identifications are held in the
 * node as numbers and turned back into eight digits for comparison and messages. That number is
 * also what finds a meter across groups, while primary addresses are compared within one group.
 * Variables are reduced to sortable kinds, so networkKinds has to supply the list that hasKind
 * searches.
 */
#include "core/mbus_wire/network_additions.h"

#include <algorithm>

#include "core/mbus/checks.h"
#include "core/mbus/value_tables.h"
#include "core/mbus_wire/messages.h"
#include "core/util/text_format.h"

namespace kelvaro::core::mbus_wire {

namespace msg = messages;

// A decimal identification is stored for a primary-addressed node too, which lets the duplicate
// search recognise the meter later whichever way it is addressed.
Result<mbus::TNodo> nodeForMeter(const MeterSelection& meter) {
    mbus::TNodo node;
    node.Descrizione = meter.description;
    node.ID = meter.primaryAddress;
    node.Send_SND_NKE = 1;
    const bool decimal = meter.identification.size() == 8 &&
                         std::all_of(meter.identification.begin(), meter.identification.end(),
                                     [](char c) { return c >= '0' && c <= '9'; });
    // The digit test makes stoul safe from throwing, and eight digits fit in 32 bits. Leading
    // zeros are lost here: "06855817" becomes 6855817, and eightDigits restores them.
    if (decimal) node.Secondary_address = static_cast<std::uint32_t>(std::stoul(meter.identification));
    // A primary node passes without a decimal identification, since its address does not depend on
    // it.
    if (!meter.byPrimary && !decimal)
        return fail(ErrorKind::InvalidValue, util::formatText(msg::kNotDecimalIdentification, {meter.identification}));
    node.Type_ID = meter.byPrimary ? mbus::kAddressPrimary : mbus::kAddressSecondary;
    for (const VariableFields& f : meter.variables) {
        mbus::TVariabile v;
        v.Enable = true;
        v.Desc = f.description;
        v.Type = f.type;
        v.Fun_Field = f.funField;
        v.Dim = f.dim;
        v.Unit = f.unit;
        v.StoNumber = f.stoNumber;
        v.Tariff = f.tariff;
        v.VIFE = f.vife;
        v.Length = f.length;
        v.VIF_ASCII = f.vifAscii;
        node.addVariable(std::move(v));
    }
    return node;
}

std::optional<std::string> addMeterToNetwork(mbus::TMBusNetwork& network, std::int32_t baudIndex,
                                             std::int32_t parityIndex, mbus::TNodo node) {
    // Stays null when no group has this line setting. The loop runs to the end, so the last of
    // several matching groups would be taken.
    mbus::TBaud* group = nullptr;
    for (auto& g : network.groups)
        if (g->Baudrate == baudIndex && g->Parity == parityIndex) group = g.get();
    const bool primary = node.Type_ID == mbus::kAddressPrimary;
    if (group) {
        const std::string primaryText = std::to_string(node.ID);
        const std::string secondaryText = std::to_string(node.Secondary_address);
        if (auto refused = mbus::checkNodeAddress(*group, primary, primaryText, secondaryText))
            return std::string(*refused);
    } else {
        // The group is appended before the check because checkNodeAddress needs a group to work
        // on.
        group = &network.addGroup(baudIndex, parityIndex);
        if (auto refused = mbus::checkNodeAddress(*group, primary, std::to_string(node.ID),
                                                  std::to_string(node.Secondary_address))) {
            // Takes back the group just appended, so a refusal leaves the network as it was.
            network.groups.pop_back();
            return std::string(*refused);
        }
    }
    // The node is moved last, after its address fields have been read for the check.
    group->addNode(std::move(node));
    return std::nullopt;
}

std::optional<std::string> checkMeterAddress(const mbus::TMBusNetwork& network, std::int32_t baudIndex,
                                             std::int32_t parityIndex, const mbus::TNodo& node) {
    // An empty group stands in when the line setting has none, so the same check runs without
    // touching the const network.
    mbus::TBaud empty;
    const mbus::TBaud* group = &empty;
    for (const auto& g : network.groups)
        if (g->Baudrate == baudIndex && g->Parity == parityIndex) group = g.get();
    if (auto refused = mbus::checkNodeAddress(*group, node.Type_ID == mbus::kAddressPrimary, std::to_string(node.ID),
                                              std::to_string(node.Secondary_address)))
        return std::string(*refused);
    return std::nullopt;
}

namespace {

// Compares numbers in every group without looking at Type_ID, so a primary node that carries the
// identification matches too. Text that is not eight decimal digits matches nothing.
const mbus::TNodo* nodeWithIdentification(const mbus::TMBusNetwork& network, const std::string& identification) {
    const bool decimal = identification.size() == 8 &&
                         std::all_of(identification.begin(), identification.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!decimal) return nullptr;
    const auto number = static_cast<std::uint32_t>(std::stoul(identification));
    for (const auto& g : network.groups)
        for (const auto& n : g->nodes)
            if (n->Secondary_address == number) return n.get();
    return nullptr;
}

// Pads on the left: 6855817 has seven digits and gets one zero. The size test keeps the unsigned
// subtraction from wrapping for longer numbers, which come back unpadded.
std::string eightDigits(std::uint32_t number) {
    std::string text = std::to_string(number);
    return std::string(text.size() < 8 ? 8 - text.size() : 0, '0') + text;
}

}  // namespace

// The identification is tried first, across all groups; the primary address counts within the
// group of the line setting alone. The pointer refers into the network and must not outlive the
// node.
const mbus::TNodo* meterInNetwork(const mbus::TMBusNetwork& network, std::int32_t baudIndex, std::int32_t parityIndex,
                                  std::optional<std::uint8_t> primaryAddress, const std::string& identification) {
    if (const mbus::TNodo* node = nodeWithIdentification(network, identification)) return node;
    if (!primaryAddress) return nullptr;
    for (const auto& g : network.groups)
        if (g->Baudrate == baudIndex && g->Parity == parityIndex)
            for (const auto& n : g->nodes)
                if (n->Type_ID == mbus::kAddressPrimary && n->ID == *primaryAddress) return n.get();
    return nullptr;
}

std::optional<std::string> checkMeterAddition(const mbus::TMBusNetwork& network, std::int32_t baudIndex,
                                              std::int32_t parityIndex, const mbus::TNodo& node) {
    // A node read without a decimal identification keeps secondary address 0.
    if (node.Secondary_address != 0)
        if (const mbus::TNodo* there = nodeWithIdentification(network, eightDigits(node.Secondary_address)))
            return util::formatText(msg::kMeterAlreadyInNetwork, {eightDigits(node.Secondary_address), there->Descrizione});
    return checkMeterAddress(network, baudIndex, parityIndex, node);
}

// The values must follow the field order of VariableKind. The ASCII text is kept for its own type
// alone, so leftover text in another type cannot make equal kinds differ.
VariableKind kindOf(const VariableFields& f) {
    return {f.type, f.funField, f.unit, f.stoNumber, f.tariff, f.vife,
            f.type == mbus::kTypeVifInAscii ? f.vifAscii : std::string()};
}

VariableKind kindOf(const mbus::TVariabile& v) {
    return {v.Type, v.Fun_Field, v.Unit, v.StoNumber, v.Tariff, v.VIFE,
            v.Type == mbus::kTypeVifInAscii ? v.VIF_ASCII : std::string()};
}

std::vector<VariableKind> networkKinds(const mbus::TMBusNetwork& network) {
    std::vector<VariableKind> kinds;
    for (const auto& g : network.groups)
        for (const auto& n : g->nodes)
            for (const auto& v : n->variables)
                if (v->Enable) kinds.push_back(kindOf(*v));
    // Sorting brings equal kinds together for unique and gives the order that hasKind's binary
    // search relies on.
    std::sort(kinds.begin(), kinds.end());
    kinds.erase(std::unique(kinds.begin(), kinds.end()), kinds.end());
    return kinds;
}

bool hasKind(const std::vector<VariableKind>& kinds, const VariableFields& fields) {
    return std::binary_search(kinds.begin(), kinds.end(), kindOf(fields));
}

std::string meterDescription(const AnswerHeader& header) { return header.manufacturer + " " + header.id; }

}  // namespace kelvaro::core::mbus_wire
