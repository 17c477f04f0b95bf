/*
 * Builds the form for one node and carries values between its widgets and a node record. showNode
 * and clear fill the widgets; takeInto writes them back, while the address is handed out
 * separately as unparsed text. Two independent radio choices select the kind of address and the
 * kind of label, and the label choice also decides which text fields are enabled. The small-device
 * setting controls whether the list kind is visible and whether its combo box counts when values
 * are read back.
 */
#include "configurator/mbus_editor/node_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <utility>

#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/messages.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator::mbus_editor {

namespace mbus = core::mbus;

NodePanel::NodePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TS_Nodes"));
    auto* grid = new QGridLayout(this);
    // Passed by reference to the section builders, so each one continues on the row where the
    // previous one ended.
    int row = 0;
    addAddressRows(grid, row);
    addLabelRows(grid, row);
    addFlagRows(grid, row);
    btn_Add_Node = commandButton(this, "btn_Add_Node", kAddNode);
    grid->addWidget(btn_Add_Node, row++, 0, 1, 2);
    btn_Duplicate_Node = commandButton(this, "btn_Duplicate_Node", kMenuDuplicate);
    grid->addWidget(btn_Duplicate_Node, row++, 0, 1, 2);
    // The row after the last widget takes all spare height, which keeps the fields together at the
    // top.
    grid->setRowStretch(row, 1);

    connect(btn_Add_Node, &QPushButton::clicked, this, &NodePanel::addClicked);
    connect(btn_Duplicate_Node, &QPushButton::clicked, this, &NodePanel::duplicateClicked);
    // Watching one button is enough: the two label buttons exclude each other, so choosing either
    // one toggles this one.
    connect(RB_Desc, &QRadioButton::toggled, this, &NodePanel::updateLabelChoice);
    setTips();
    // The description button was checked before the connection above existed, so the first enabled
    // state has to be set by hand.
    updateLabelChoice();
}

void NodePanel::addAddressRows(QGridLayout* grid, int& row) {
    RB_Node_ID = makeRadioButton(this, "RB_Node_ID", kLabelNodeId);
    E_New_Node_ID = lineEdit(this, "E_New_Node_ID");
    E_New_Node_ID->setAccessibleName(qText(kLabelNodeId));
    RB_Node_SecID = makeRadioButton(this, "RB_Node_SecID", kLabelSecondary);
    E_New_Node_Sec_ID = lineEdit(this, "E_New_Node_Sec_ID");
    E_New_Node_Sec_ID->setAccessibleName(qText(kLabelSecondary));
    // Radio buttons under one parent exclude each other by default. A group for each pair keeps
    // the address choice and the label choice independent.
    auto* addressKind = new QButtonGroup(this);
    addressKind->addButton(RB_Node_ID);
    addressKind->addButton(RB_Node_SecID);
    RB_Node_ID->setChecked(true);
    E_New_Node_ID->setText(QStringLiteral("1"));
    E_New_Node_Sec_ID->setText(QStringLiteral("1"));
    // The row advances only with the second widget, so a button and its field share a line.
    grid->addWidget(RB_Node_ID, row, 0);
    grid->addWidget(E_New_Node_ID, row++, 1);
    grid->addWidget(RB_Node_SecID, row, 0);
    grid->addWidget(E_New_Node_Sec_ID, row++, 1);
}

// The label a node shows: its description, or the four data fields.
void NodePanel::addLabelRows(QGridLayout* grid, int& row) {
    RB_Desc = makeRadioButton(this, "RB_Desc", kLabelDescription);
    E_New_Node_Desc = lineEdit(this, "E_New_Node_Desc", static_cast<int>(mbus::kDescrizioneMaxLength));
    E_New_Node_Desc->setAccessibleName(qText(kLabelDescription));
    RB_Data = makeRadioButton(this, "RB_Data", kLabelData);
    auto* labelKind = new QButtonGroup(this);
    labelKind->addButton(RB_Desc);
    labelKind->addButton(RB_Data);
    RB_Desc->setChecked(true);
    grid->addWidget(RB_Desc, row, 0);
    grid->addWidget(E_New_Node_Desc, row++, 1);
    grid->addWidget(RB_Data, row++, 0);

    E_User = lineEdit(this, "E_User", static_cast<int>(mbus::kF1UserMaxLength));
    E_Scale = lineEdit(this, "E_Scale", static_cast<int>(mbus::kF2ScaleMaxLength));
    E_Floor = lineEdit(this, "E_Floor", static_cast<int>(mbus::kF3FloorMaxLength));
    E_Flat = lineEdit(this, "E_Flat", static_cast<int>(mbus::kF4FlatMaxLength));
    // The pairs are listed in display order, and each caption is tied to its field in the loop
    // below.
    const std::array<std::pair<const char*, QLineEdit*>, 4> dataFields = {
        {{kLabelUser, E_User}, {kLabelScale, E_Scale}, {kLabelFloor, E_Floor}, {kLabelFlat, E_Flat}}};
    for (const auto& [text, edit] : dataFields) {
        auto* label = buddyLabel(this, text, edit);
        // The indent, in pixels, sets the four captions below the data choice they belong to.
        label->setIndent(24);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row++, 1);
    }
}

void NodePanel::addFlagRows(QGridLayout* grid, int& row) {
    CB_SND_NKE = makeCheckBox(this, "CB_SND_NKE", kLabelSndNke);
    CB_Reset_App = makeCheckBox(this, "CB_Reset_App", kLabelResetApp);
    grid->addWidget(CB_SND_NKE, row++, 0, 1, 2);
    grid->addWidget(CB_Reset_App, row++, 0, 1, 2);

    CB_Var_list = tableCombo(this, "CB_Var_list", mbus::kVarListTypeTexts);
    // Kept as a member because setSmallDevice has to hide the caption together with its combo box.
    L_Var_list = buddyLabel(this, kLabelVarList, CB_Var_list);
    L_Var_list->setObjectName(QStringLiteral("L_Var_list"));
    grid->addWidget(L_Var_list, row, 0);
    grid->addWidget(CB_Var_list, row++, 1);
}

// Copies the widget pointers into the table, so it must run after all the rows have been built. A
// radio button and the field beside it share one tip.
void NodePanel::setTips() {
    const FieldTip fieldTips[] = {
        {RB_Node_ID, tips::kPrimary},      {E_New_Node_ID, tips::kPrimary},   {RB_Node_SecID, tips::kSecondary},
        {E_New_Node_Sec_ID, tips::kSecondary}, {RB_Desc, tips::kDescription}, {E_New_Node_Desc, tips::kDescription},
        {RB_Data, tips::kData},            {E_User, tips::kUser},             {E_Scale, tips::kScale},
        {E_Floor, tips::kFloor},           {E_Flat, tips::kFlat},             {CB_SND_NKE, tips::kSndNke},
        {CB_Reset_App, tips::kResetApp},   {CB_Var_list, tips::kVarList},
    };
    setFieldTips(this, fieldTips);
}

// Resets the values only; the button caption and the device setting stay as they are.
void NodePanel::clear() {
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
    // setChecked emits toggled only on a real change, so the enabled state is brought up to date
    // here in either case.
    updateLabelChoice();
}

// Fills both address fields whichever kind the node uses; its type only selects the radio button,
// and any value other than secondary counts as primary.
void NodePanel::showNode(const mbus::TNodo& node) {
    setLimitedText(E_New_Node_Desc, qText(node.Descrizione), mbus::kDescrizioneMaxLength);
    E_New_Node_ID->setText(QString::number(node.ID));
    E_New_Node_Sec_ID->setText(QString::number(node.Secondary_address));
    if (node.Type_ID == mbus::kAddressSecondary)
        RB_Node_SecID->setChecked(true);
    else
        RB_Node_ID->setChecked(true);
    // Only the value 1 ticks a box. takeInto writes back 0 or 1, so a flag holding 2 would show as
    // off and be stored as 0.
    CB_SND_NKE->setChecked(node.Send_SND_NKE == 1);
    CB_Reset_App->setChecked(node.Reset_App == 1);
    // Here the fallback is the data fields: any value except the description one selects them.
    if (node.Desc_or_Field != mbus::kLabelByDescription)
        RB_Data->setChecked(true);
    else
        RB_Desc->setChecked(true);
    setLimitedText(E_User, qText(node.F1_User), mbus::kF1UserMaxLength);
    setLimitedText(E_Scale, qText(node.F2_Scale), mbus::kF2ScaleMaxLength);
    setLimitedText(E_Floor, qText(node.F3_Floor), mbus::kF3FloorMaxLength);
    setLimitedText(E_Flat, qText(node.F4_Flat), mbus::kF4FlatMaxLength);
    setComboValue(CB_Var_list, node.Var_List_Type);
    updateLabelChoice();
}

void NodePanel::setSmallDevice(bool small) {
    smallDevice_ = small;
    L_Var_list->setVisible(small);
    CB_Var_list->setVisible(small);
    // The hidden combo box goes back to by-type, so a choice made earlier does not reappear when a
    // small device is set again.
    if (!small) setComboValue(CB_Var_list, mbus::kVarListByType);
}

// Only the caption changes. The button emits addClicked in both modes, so the receiver has to know
// whether it is adding or modifying.
void NodePanel::setModifying(bool modifying) { btn_Add_Node->setText(qText(modifying ? kModifyNode : kAddNode)); }

// Returns both texts, including that of the kind not chosen, and does not check that they are
// numbers; that is left to the caller.
NodePanel::Address NodePanel::address() const {
    return {RB_Node_ID->isChecked(), utf8Text(E_New_Node_ID->text()), utf8Text(E_New_Node_Sec_ID->text())};
}

// Leaves the node's ID, secondary address, address type and variables untouched. Description and
// data fields are all stored, even the disabled ones, so switching the label kind later loses no
// text.
void NodePanel::takeInto(mbus::TNodo& node) const {
    node.Descrizione = utf8Text(E_New_Node_Desc->text());
    node.Send_SND_NKE = CB_SND_NKE->isChecked() ? 1 : 0;
    node.Reset_App = CB_Reset_App->isChecked() ? 1 : 0;
    node.Desc_or_Field = RB_Desc->isChecked() ? mbus::kLabelByDescription : mbus::kLabelByDataFields;
    node.F1_User = utf8Text(E_User->text());
    node.F2_Scale = utf8Text(E_Scale->text());
    node.F3_Floor = utf8Text(E_Floor->text());
    node.F4_Flat = utf8Text(E_Flat->text());
    // Off the small device the combo box is ignored, so by-type is stored even if showNode had put
    // another kind into the hidden box.
    node.Var_List_Type = smallDevice_ ? comboValue(CB_Var_list) : mbus::kVarListByType;
}

// Disabling a field keeps its text, so changing the choice back and forth costs the user nothing.
void NodePanel::updateLabelChoice() {
    const bool byDescription = RB_Desc->isChecked();
    E_New_Node_Desc->setEnabled(byDescription);
    for (QLineEdit* field : {E_User, E_Scale, E_Floor, E_Flat}) field->setEnabled(!byDescription);
}

}  // namespace kelvaro::configurator::mbus_editor
