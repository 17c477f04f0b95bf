#include "configurator/mbus_editor/tfmeter_bus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>

#include "configurator/mbus_editor/tfmeter_bus_names.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator {

// --- Filling the panel ----------------------------------------------------

void TFMeter_Bus::fillGroupFields(const mbus::TBaud& group) {
    setComboValue(CB_New_Group_Baud, group.Baudrate);
    setComboValue(CB_New_Group_Par, group.Parity);
}

void TFMeter_Bus::clearNodeFields() {
    setLimitedText(E_New_Node_Desc, {}, mbus::kDescrizioneMaxLength);
    E_New_Node_ID->clear();
    E_New_Node_Sec_ID->clear();
    RB_Node_ID->setChecked(true);
    CB_SND_NKE->setChecked(false);
    CB_Reset_App->setChecked(false);
    RB_Desc->setChecked(true);
    setLimitedText(E_User, {}, mbus::kF1UserMaxLength);
    setLimitedText(E_Scale, {}, mbus::kF2ScaleMaxLength);
    setLimitedText(E_Floor, {}, mbus::kF3FloorMaxLength);
    setLimitedText(E_Flat, {}, mbus::kF4FlatMaxLength);
    setComboValue(CB_Var_list, mbus::kVarListByType);
}

void TFMeter_Bus::fillNodeFields(const mbus::TNodo& node) {
    setLimitedText(E_New_Node_Desc, qText(node.Descrizione), mbus::kDescrizioneMaxLength);
    E_New_Node_ID->setText(QString::number(node.ID));
    E_New_Node_Sec_ID->setText(QString::number(node.Secondary_address));
    if (node.Type_ID == mbus::kAddressSecondary)
        RB_Node_SecID->setChecked(true);
    else
        RB_Node_ID->setChecked(true);
    CB_SND_NKE->setChecked(node.Send_SND_NKE == 1);
    CB_Reset_App->setChecked(node.Reset_App == 1);
    if (node.Desc_or_Field != mbus::kLabelByDescription)
        RB_Data->setChecked(true);
    else
        RB_Desc->setChecked(true);
    setLimitedText(E_User, qText(node.F1_User), mbus::kF1UserMaxLength);
    setLimitedText(E_Scale, qText(node.F2_Scale), mbus::kF2ScaleMaxLength);
    setLimitedText(E_Floor, qText(node.F3_Floor), mbus::kF3FloorMaxLength);
    setLimitedText(E_Flat, qText(node.F4_Flat), mbus::kF4FlatMaxLength);
    setComboValue(CB_Var_list, node.Var_List_Type);
}

void TFMeter_Bus::setNewVariableState() {
    CB_Var_En->setChecked(true);
    E_New_Var_Desc->clear();
    setComboValue(CB_Var_ToD, kept_.type);
    setComboValue(CB_Var_FF, 0);
    setComboValue(CB_Var_Dim, kept_.dim);
    setComboValue(CB_Var_Unit, 0);
    E_Sto_Num->setText(kept_.storage);
    E_Tariff->setText(kept_.tariff);
    E_VIF_ASCII->clear();
    E_Length->clear();
    E_Position->clear();
    setComboValue(CB_VIFE, mbus::kVifeNotSelected);
}

void TFMeter_Bus::fillVariableFields(const mbus::TVariabile& variable) {
    CB_Var_En->setChecked(variable.Enable);
    E_New_Var_Desc->setText(qText(variable.Desc));
    setComboValue(CB_Var_ToD, variable.Type);
    setComboValue(CB_Var_FF, variable.Fun_Field);
    setComboValue(CB_Var_Dim, variable.Dim);
    setComboValue(CB_Var_Unit, variable.Unit);
    E_Sto_Num->setText(QString::number(variable.StoNumber));
    E_Tariff->setText(QString::number(variable.Tariff));
    setComboValue(CB_VIFE, variable.VIFE);
    E_VIF_ASCII->setText(qText(variable.VIF_ASCII));
    E_Length->setText(QString::number(variable.Length));
    E_Position->setText(QString::number(variable.Position));
}

void TFMeter_Bus::applyVariablesLayout(const mbus::TNodo& node) {
    setByPositionLayout(smallDevice_ && node.Var_List_Type == mbus::kVarListByPosition);
}

void TFMeter_Bus::setByPositionLayout(bool byPosition) {
    byPosition_ = byPosition;
    for (QWidget* field : {static_cast<QWidget*>(CB_Var_ToD), static_cast<QWidget*>(E_VIF_ASCII),
                           static_cast<QWidget*>(CB_Var_FF), static_cast<QWidget*>(CB_Var_Unit),
                           static_cast<QWidget*>(E_Sto_Num), static_cast<QWidget*>(E_Tariff),
                           static_cast<QWidget*>(CB_VIFE)})
        varForm_->setRowVisible(field, !byPosition);
    varForm_->setRowVisible(E_Position, byPosition);
}

void TFMeter_Bus::updateVariableEnabling() {
    E_VIF_ASCII->setEnabled(comboValue(CB_Var_ToD) == mbus::kTypeVifInAscii);
    E_Length->setEnabled(comboValue(CB_Var_Dim) == mbus::kDimVariableLength);
}

void TFMeter_Bus::updateLabelChoice() {
    const bool byDescription = RB_Desc->isChecked();
    E_New_Node_Desc->setEnabled(byDescription);
    for (QLineEdit* field : {E_User, E_Scale, E_Floor, E_Flat}) field->setEnabled(!byDescription);
}

void TFMeter_Bus::E_TitleChange(const QString& text) { network_.Title = utf8Text(text); }

}  // namespace kelvaro::configurator
