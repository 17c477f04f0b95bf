/*
 * Builds the texts of the network tree from the model's values. The overloads build on one
 * another: the short form of a group or node is made first, and the form taking the model object
 * adds the count in brackets. Numbers are turned into words through the value tables, each with a
 * fallback for values outside them.
 */
#include "configurator/mbus_editor/tree_labels.h"

#include "configurator/mbus_editor/messages.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator::mbus_editor {

namespace mbus = core::mbus;

namespace {

// Starts with a space so it can be appended directly. Only 1 takes the singular: " (1 node)", but
// " (0 nodes)".
std::string counted(std::size_t count, const char* one, const char* many) {
    return " (" + std::to_string(count) + " " + (count == 1 ? one : many) + ")";
}

}  // namespace

std::string groupLabel(std::int32_t baudrate, std::int32_t parity) {
    const std::string_view rate = mbus::tableText(mbus::kBaudRateTexts, baudrate).value_or(mbus::kBaudRateTexts[0]);
    const std::string_view par = (parity == 1 || parity == 2) ? mbus::kParityTexts[static_cast<std::size_t>(parity)]
                                                              : mbus::kParityTexts[0];
    // Appended piece by piece, as the table texts are string_views, which operator+ does not join
    // to a std::string.
    std::string label(kGroupLabelBaud);
    label += rate;
    label += ' ';
    label += kGroupLabelParity;
    label += par;
    return label;
}

std::string groupLabel(const mbus::TBaud& group, std::size_t nodes) {
    return groupLabel(group.Baudrate, group.Parity) + counted(nodes, kCountNode, kCountNodes);
}

std::string nodeLabel(std::int32_t typeId, std::string_view addressText, std::string_view description) {
    std::string label(typeId == mbus::kAddressPrimary ? kNodeLabelPrimary : kNodeLabelSecondary);
    label += addressText;
    label += kNodeLabelSeparator;
    label += description;
    return label;
}

// A typed address is kept character for character: "007" stays "007", while the number 7 read from
// a node gives "7". Type_ID decides which of the two stored addresses is used when none was typed.
std::string plainNodeLabel(const mbus::TNodo& node, const std::optional<std::string>& typedAddress) {
    const std::string address = typedAddress                               ? *typedAddress
                                : node.Type_ID == mbus::kAddressPrimary ? std::to_string(node.ID)
                                                                        : std::to_string(node.Secondary_address);
    return nodeLabel(node.Type_ID, address, node.Descrizione);
}

std::string nodeLabel(const mbus::TNodo& node, const std::optional<std::string>& typedAddress) {
    return plainNodeLabel(node, typedAddress) + counted(node.variables.size(), kCountVariable, kCountVariables);
}

std::string variableLabel(const mbus::TVariabile& variable, bool byPosition) {
    std::string label(kVariableLabel);
    label += variable.Desc;
    label += kNodeLabelSeparator;
    if (byPosition) return label + kLabelPosition + " " + std::to_string(variable.Position);
    // A type without a text in the table is still told apart, by showing its number after a
    // general label.
    const auto type = mbus::tableText(mbus::kTypeOfDataTexts, variable.Type);
    return label + (type ? std::string(*type) : std::string(kLabelTypeOfData) + " " + std::to_string(variable.Type));
}

}  // namespace kelvaro::configurator::mbus_editor
