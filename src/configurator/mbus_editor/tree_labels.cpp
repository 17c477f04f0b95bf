#include "configurator/mbus_editor/tree_labels.h"

#include "configurator/mbus_editor/messages.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator::mbus_editor {

namespace mbus = core::mbus;

std::string groupLabel(std::int32_t baudrate, std::int32_t parity) {
    const std::string_view rate = mbus::tableText(mbus::kBaudRateTexts, baudrate).value_or(mbus::kBaudRateTexts[0]);
    const std::string_view par = (parity == 1 || parity == 2) ? mbus::kParityTexts[static_cast<std::size_t>(parity)]
                                                              : mbus::kParityTexts[0];
    std::string label(kGroupLabelBaud);
    label += rate;
    label += ' ';
    label += kGroupLabelParity;
    label += par;
    return label;
}

std::string nodeLabel(std::int32_t typeId, std::string_view addressText, std::string_view description) {
    std::string label(typeId == mbus::kAddressPrimary ? kNodeLabelPrimary : kNodeLabelSecondary);
    label += addressText;
    label += kNodeLabelSeparator;
    label += description;
    return label;
}

std::string nodeLabel(const mbus::TNodo& node) {
    const std::string address = node.Type_ID == mbus::kAddressPrimary ? std::to_string(node.ID)
                                                                      : std::to_string(node.Secondary_address);
    return nodeLabel(node.Type_ID, address, node.Descrizione);
}

std::string variableLabel(std::string_view description) {
    std::string label(kVariableLabel);
    label += description;
    return label;
}

}  // namespace kelvaro::configurator::mbus_editor
