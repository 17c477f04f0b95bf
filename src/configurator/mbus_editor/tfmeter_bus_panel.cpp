/*
 * Carries values between the network and the panel: group values and the variable layout go to the
 * fields, while a typed title goes straight into network_ without an edit.
 */
#include "configurator/mbus_editor/tfmeter_bus.h"

#include <QComboBox>

#include "configurator/mbus_editor/tfmeter_bus_names.h"
#include "configurator/mbus_editor/variable_panel.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator {

// --- Filling the panel ----------------------------------------------------

void TFMeter_Bus::fillGroupFields(const mbus::TBaud& group) {
    setComboValue(CB_New_Group_Baud, group.Baudrate);
    setComboValue(CB_New_Group_Par, group.Parity);
}

void TFMeter_Bus::applyVariablesLayout(const mbus::TNodo& node) {
    // Needs both: on other devices the layout by position stays off, whatever the node says.
    variablePanel_->setByPosition(smallDevice_ && node.Var_List_Type == mbus::kVarListByPosition);
}

void TFMeter_Bus::E_TitleChange(const QString& text) { network_.Title = utf8Text(text); }

}  // namespace kelvaro::configurator
