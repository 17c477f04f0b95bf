#include "configurator/mbus_editor/tfmeter_bus.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "configurator/mbus_editor/tfmeter_bus_names.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator {

QWidget* TFMeter_Bus::buildBaudPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_BaudRate"));
    auto* form = new QFormLayout(page);
    CB_New_Group_Baud = tableCombo(page, "CB_New_Group_Baud", mbus::kBaudRateTexts);
    CB_New_Group_Par = tableCombo(page, "CB_New_Group_Par", mbus::kParityTexts);
    form->addRow(buddyLabel(page, txt::kLabelBaudrate, CB_New_Group_Baud), CB_New_Group_Baud);
    form->addRow(buddyLabel(page, txt::kLabelParity, CB_New_Group_Par), CB_New_Group_Par);
    btn_Add_Baud = commandButton(page, "btn_Add_Baud", txt::kAddGroup);
    form->addRow(btn_Add_Baud);
    return page;
}

QWidget* TFMeter_Bus::buildNodePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Nodes"));
    auto* grid = new QGridLayout(page);
    int row = 0;

    RB_Node_ID = makeRadioButton(page, "RB_Node_ID", txt::kLabelNodeId);
    E_New_Node_ID = lineEdit(page, "E_New_Node_ID");
    E_New_Node_ID->setAccessibleName(qText(txt::kLabelNodeId));
    RB_Node_SecID = makeRadioButton(page, "RB_Node_SecID", txt::kLabelSecondary);
    E_New_Node_Sec_ID = lineEdit(page, "E_New_Node_Sec_ID");
    E_New_Node_Sec_ID->setAccessibleName(qText(txt::kLabelSecondary));
    auto* addressKind = new QButtonGroup(page);
    addressKind->addButton(RB_Node_ID);
    addressKind->addButton(RB_Node_SecID);
    RB_Node_ID->setChecked(true);
    E_New_Node_ID->setText(QStringLiteral("1"));
    E_New_Node_Sec_ID->setText(QStringLiteral("1"));
    grid->addWidget(RB_Node_ID, row, 0);
    grid->addWidget(E_New_Node_ID, row++, 1);
    grid->addWidget(RB_Node_SecID, row, 0);
    grid->addWidget(E_New_Node_Sec_ID, row++, 1);

    RB_Desc = makeRadioButton(page, "RB_Desc", txt::kLabelDescription);
    E_New_Node_Desc = lineEdit(page, "E_New_Node_Desc", static_cast<int>(mbus::kDescrizioneMaxLength));
    E_New_Node_Desc->setAccessibleName(qText(txt::kLabelDescription));
    RB_Data = makeRadioButton(page, "RB_Data", txt::kLabelData);
    auto* labelKind = new QButtonGroup(page);
    labelKind->addButton(RB_Desc);
    labelKind->addButton(RB_Data);
    RB_Desc->setChecked(true);
    grid->addWidget(RB_Desc, row, 0);
    grid->addWidget(E_New_Node_Desc, row++, 1);
    grid->addWidget(RB_Data, row++, 0);

    E_User = lineEdit(page, "E_User", static_cast<int>(mbus::kF1UserMaxLength));
    E_Scale = lineEdit(page, "E_Scale", static_cast<int>(mbus::kF2ScaleMaxLength));
    E_Floor = lineEdit(page, "E_Floor", static_cast<int>(mbus::kF3FloorMaxLength));
    E_Flat = lineEdit(page, "E_Flat", static_cast<int>(mbus::kF4FlatMaxLength));
    const std::array<std::pair<const char*, QLineEdit*>, 4> dataFields = {
        {{txt::kLabelUser, E_User}, {txt::kLabelScale, E_Scale}, {txt::kLabelFloor, E_Floor}, {txt::kLabelFlat, E_Flat}}};
    for (const auto& [text, edit] : dataFields) {
        auto* label = buddyLabel(page, text, edit);
        label->setIndent(24);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1);
    }

    CB_SND_NKE = makeCheckBox(page, "CB_SND_NKE", txt::kLabelSndNke);
    CB_Reset_App = makeCheckBox(page, "CB_Reset_App", txt::kLabelResetApp);
    grid->addWidget(CB_SND_NKE, row++, 0, 1, 2);
    grid->addWidget(CB_Reset_App, row++, 0, 1, 2);

    CB_Var_list = tableCombo(page, "CB_Var_list", mbus::kVarListTypeTexts);
    L_Var_list = buddyLabel(page, txt::kLabelVarList, CB_Var_list);
    L_Var_list->setObjectName(QStringLiteral("L_Var_list"));
    grid->addWidget(L_Var_list, row, 0);
    grid->addWidget(CB_Var_list, row++, 1);

    btn_Add_Node = commandButton(page, "btn_Add_Node", txt::kAddNode);
    grid->addWidget(btn_Add_Node, row++, 0, 1, 2);
    btn_Duplicate_Node = commandButton(page, "btn_Duplicate_Node", txt::kMenuDuplicate);
    grid->addWidget(btn_Duplicate_Node, row++, 0, 1, 2);
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* TFMeter_Bus::buildVariablePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Variables"));
    varForm_ = new QFormLayout(page);
    // The rows stand in the by-type order; the by-position layout hides rows,
    // which brings "Dim (bit)", "Length" and "Position" up under "Description".
    CB_Var_En = makeCheckBox(page, "CB_Var_En", txt::kLabelVarEnable);
    CB_Var_En->setChecked(true);
    varForm_->addRow(CB_Var_En);

    E_New_Var_Desc = lineEdit(page, "E_New_Var_Desc", kNoLimit);
    varForm_->addRow(buddyLabel(page, txt::kLabelDescription, E_New_Var_Desc), E_New_Var_Desc);
    CB_Var_ToD = tableCombo(page, "CB_Var_ToD", mbus::kTypeOfDataTexts);
    varForm_->addRow(buddyLabel(page, txt::kLabelTypeOfData, CB_Var_ToD), CB_Var_ToD);
    E_VIF_ASCII = lineEdit(page, "E_VIF_ASCII", kNoLimit);
    varForm_->addRow(buddyLabel(page, txt::kLabelVifAscii, E_VIF_ASCII), E_VIF_ASCII);
    CB_Var_FF = tableCombo(page, "CB_Var_FF", mbus::kFunctionFieldTexts);
    varForm_->addRow(buddyLabel(page, txt::kLabelFunctionField, CB_Var_FF), CB_Var_FF);
    CB_Var_Dim = tableCombo(page, "CB_Var_Dim", mbus::kDataSizeTexts);
    varForm_->addRow(buddyLabel(page, txt::kLabelDim, CB_Var_Dim), CB_Var_Dim);
    E_Length = lineEdit(page, "E_Length");
    varForm_->addRow(buddyLabel(page, txt::kLabelLength, E_Length), E_Length);
    CB_Var_Unit = tableCombo(page, "CB_Var_Unit", mbus::kUnitTexts);
    varForm_->addRow(buddyLabel(page, txt::kLabelUnit, CB_Var_Unit), CB_Var_Unit);
    E_Sto_Num = lineEdit(page, "E_Sto_Num");
    varForm_->addRow(buddyLabel(page, txt::kLabelStorage, E_Sto_Num), E_Sto_Num);
    E_Tariff = lineEdit(page, "E_Tariff");
    varForm_->addRow(buddyLabel(page, txt::kLabelTariff, E_Tariff), E_Tariff);

    // The VIFE texts are long: the box keeps the panel's width and its list
    // opens wide enough for the longest text, seven rows at a time.
    CB_VIFE = tableCombo(page, "CB_VIFE", mbus::kVifeTexts);
    CB_VIFE->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    CB_VIFE->setMaxVisibleItems(7);
    CB_VIFE->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CB_VIFE->setMinimumContentsLength(24);
    int widest = 0;
    const QFontMetrics metrics(CB_VIFE->view()->font());
    for (int i = 0; i < CB_VIFE->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(CB_VIFE->itemText(i)));
    CB_VIFE->view()->setMinimumWidth(widest + 40);
    varForm_->addRow(buddyLabel(page, txt::kLabelVife, CB_VIFE), CB_VIFE);

    E_Position = lineEdit(page, "E_Position");
    varForm_->addRow(buddyLabel(page, txt::kLabelPosition, E_Position), E_Position);

    btn_Add_Var = commandButton(page, "btn_Add_Var", txt::kAddVariable);
    varForm_->addRow(btn_Add_Var);
    return page;
}

QWidget* TFMeter_Bus::buildDeletePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TS_Delete"));
    auto* layout = new QVBoxLayout(page);
    btn_Delete_Item = commandButton(page, "btn_Delete_Item", txt::kDeleteItem);
    layout->addWidget(btn_Delete_Item);
    layout->addStretch(1);
    return page;
}

// What each field means for the device, shown when the pointer rests on it
// (and on its label, which leads to it).
void TFMeter_Bus::setFieldTips() {
    const std::pair<QWidget*, const char*> tips[] = {
        {CB_New_Group_Baud, txt::tips::kBaudrate}, {CB_New_Group_Par, txt::tips::kParity},
        {RB_Node_ID, txt::tips::kPrimary},         {E_New_Node_ID, txt::tips::kPrimary},
        {RB_Node_SecID, txt::tips::kSecondary},    {E_New_Node_Sec_ID, txt::tips::kSecondary},
        {RB_Desc, txt::tips::kDescription},        {E_New_Node_Desc, txt::tips::kDescription},
        {RB_Data, txt::tips::kData},               {E_User, txt::tips::kUser},
        {E_Scale, txt::tips::kScale},              {E_Floor, txt::tips::kFloor},
        {E_Flat, txt::tips::kFlat},                {CB_SND_NKE, txt::tips::kSndNke},
        {CB_Reset_App, txt::tips::kResetApp},      {CB_Var_list, txt::tips::kVarList},
        {CB_Var_En, txt::tips::kEnable},           {E_New_Var_Desc, txt::tips::kVarDescription},
        {CB_Var_ToD, txt::tips::kTypeOfData},      {E_VIF_ASCII, txt::tips::kVifAscii},
        {CB_Var_FF, txt::tips::kFunctionField},    {CB_Var_Dim, txt::tips::kDim},
        {E_Length, txt::tips::kLength},            {CB_Var_Unit, txt::tips::kUnit},
        {E_Sto_Num, txt::tips::kStorage},          {E_Tariff, txt::tips::kTariff},
        {CB_VIFE, txt::tips::kVife},               {E_Position, txt::tips::kPosition},
    };
    for (const auto& [field, tip] : tips) field->setToolTip(qText(tip));
    for (auto* label : findChildren<QLabel*>())
        if (label->buddy()) label->setToolTip(label->buddy()->toolTip());
}

}  // namespace kelvaro::configurator
