/*
 * The form for one variable, translating between its widgets and a TVariabile. startNew or
 * showVariable fills it; typed() then captures the number fields as text, entryOf packs that text
 * with what the layout shows, and take() builds the variable from it. byPosition_ decides which
 * rows are visible and which values count. last_ carries some choices of the variable taken last
 * over to the next new one.
 */
#include "configurator/mbus_editor/variable_panel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <utility>

#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/messages.h"
#include "core/mbus/value_tables.h"
#include "core/util/int_parse.h"

namespace kelvaro::configurator::mbus_editor {

namespace mbus = core::mbus;
using core::util::parseInt;
using core::util::parseUInt32;

VariablePanel::VariablePanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TS_Variables"));
    form_ = new QFormLayout(this);
    // The rows stand in the by-type order; the by-position layout hides rows,
    // which brings "Dim (bit)", "Length" and "Position" up under "Description".
    CB_Var_En = makeCheckBox(this, "CB_Var_En", kLabelVarEnable);
    CB_Var_En->setChecked(true);
    form_->addRow(CB_Var_En);
    addTypeRows();
    addVifeRow();
    E_Position = lineEdit(this, "E_Position");
    form_->addRow(buddyLabel(this, kLabelPosition, E_Position), E_Position);
    btn_Add_Var = commandButton(this, "btn_Add_Var", kAddVariable);
    form_->addRow(btn_Add_Var);

    connect(btn_Add_Var, &QPushButton::clicked, this, &VariablePanel::addClicked);
    connect(CB_Var_ToD, &QComboBox::currentIndexChanged, this, &VariablePanel::updateEnabling);
    connect(CB_Var_Dim, &QComboBox::currentIndexChanged, this, &VariablePanel::updateEnabling);
    setTips();
    // The last two calls touch fields from every row, so they follow the building of the form.
    // They set the first state, as the signals above fire only on later changes.
    updateEnabling();
    setByPosition(false);
}

// The order of the calls is the order of the rows on screen; "Position" is added later by the
// constructor.
void VariablePanel::addTypeRows() {
    E_New_Var_Desc = lineEdit(this, "E_New_Var_Desc", kNoLimit);
    form_->addRow(buddyLabel(this, kLabelDescription, E_New_Var_Desc), E_New_Var_Desc);
    CB_Var_ToD = tableCombo(this, "CB_Var_ToD", mbus::kTypeOfDataTexts);
    form_->addRow(buddyLabel(this, kLabelTypeOfData, CB_Var_ToD), CB_Var_ToD);
    E_VIF_ASCII = lineEdit(this, "E_VIF_ASCII", kNoLimit);
    form_->addRow(buddyLabel(this, kLabelVifAscii, E_VIF_ASCII), E_VIF_ASCII);
    CB_Var_FF = tableCombo(this, "CB_Var_FF", mbus::kFunctionFieldTexts);
    form_->addRow(buddyLabel(this, kLabelFunctionField, CB_Var_FF), CB_Var_FF);
    CB_Var_Dim = tableCombo(this, "CB_Var_Dim", mbus::kDataSizeTexts);
    form_->addRow(buddyLabel(this, kLabelDim, CB_Var_Dim), CB_Var_Dim);
    E_Length = lineEdit(this, "E_Length");
    form_->addRow(buddyLabel(this, kLabelLength, E_Length), E_Length);
    CB_Var_Unit = tableCombo(this, "CB_Var_Unit", mbus::kUnitTexts);
    form_->addRow(buddyLabel(this, kLabelUnit, CB_Var_Unit), CB_Var_Unit);
    E_Sto_Num = lineEdit(this, "E_Sto_Num");
    form_->addRow(buddyLabel(this, kLabelStorage, E_Sto_Num), E_Sto_Num);
    E_Tariff = lineEdit(this, "E_Tariff");
    form_->addRow(buddyLabel(this, kLabelTariff, E_Tariff), E_Tariff);
}

// The VIFE texts are long: the box keeps the panel's width and its list
// opens wide enough for the longest text, seven rows at a time.
void VariablePanel::addVifeRow() {
    CB_VIFE = tableCombo(this, "CB_VIFE", mbus::kVifeTexts);
    // Some styles open a combo box as a menu-like popup that ignores the limit on visible items;
    // this setting asks for a plain list, so the seven rows below take effect.
    CB_VIFE->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    CB_VIFE->setMaxVisibleItems(7);
    // Without this policy the box would ask for the width of its longest text and stretch the
    // panel.
    CB_VIFE->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CB_VIFE->setMinimumContentsLength(24);
    int widest = 0;
    // Measured in the font of the list, not of the box, because the list is what has to fit the
    // texts.
    const QFontMetrics metrics(CB_VIFE->view()->font());
    for (int i = 0; i < CB_VIFE->count(); ++i) widest = std::max(widest, metrics.horizontalAdvance(CB_VIFE->itemText(i)));
    CB_VIFE->view()->setMinimumWidth(widest + 40);
    form_->addRow(buddyLabel(this, kLabelVife, CB_VIFE), CB_VIFE);
}

void VariablePanel::setTips() {
    const FieldTip fieldTips[] = {
        {CB_Var_En, tips::kEnable},   {E_New_Var_Desc, tips::kVarDescription}, {CB_Var_ToD, tips::kTypeOfData},
        {E_VIF_ASCII, tips::kVifAscii}, {CB_Var_FF, tips::kFunctionField},    {CB_Var_Dim, tips::kDim},
        {E_Length, tips::kLength},    {CB_Var_Unit, tips::kUnit},              {E_Sto_Num, tips::kStorage},
        {E_Tariff, tips::kTariff},    {CB_VIFE, tips::kVife},                  {E_Position, tips::kPosition},
    };
    setFieldTips(this, fieldTips);
}

// Type, dim, storage number and tariff come from the variable taken last, which saves typing when
// similar variables follow each other; the rest goes back to its starting value. "Not selected"
// has its own value in the VIFE table, so that box is not simply set to 0.
void VariablePanel::startNew() {
    CB_Var_En->setChecked(true);
    E_New_Var_Desc->clear();
    setComboValue(CB_Var_ToD, last_.type);
    setComboValue(CB_Var_FF, 0);
    setComboValue(CB_Var_Dim, last_.dim);
    setComboValue(CB_Var_Unit, 0);
    E_Sto_Num->setText(last_.storage);
    E_Tariff->setText(last_.tariff);
    E_VIF_ASCII->clear();
    E_Length->clear();
    E_Position->clear();
    setComboValue(CB_VIFE, mbus::kVifeNotSelected);
    updateEnabling();
}

// Rows hidden by the layout are filled too. take() reads the type, function field, unit and VIFE
// from their boxes in either layout, so leaving the hidden ones stale would give a modified
// variable the values of another.
void VariablePanel::showVariable(const mbus::TVariabile& variable) {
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
    updateEnabling();
}

// After this startNew begins from the defaults of last_ again.
void VariablePanel::forgetLast() { last_ = {}; }

// "Dim" and "Length" belong to both layouts and are not touched. Hiding a row takes its label
// along but keeps the value in the field.
void VariablePanel::setByPosition(bool byPosition) {
    byPosition_ = byPosition;
    // The casts are needed because the list mixes widget classes and has to have one element type.
    for (QWidget* field : {static_cast<QWidget*>(CB_Var_ToD), static_cast<QWidget*>(E_VIF_ASCII),
                           static_cast<QWidget*>(CB_Var_FF), static_cast<QWidget*>(CB_Var_Unit),
                           static_cast<QWidget*>(E_Sto_Num), static_cast<QWidget*>(E_Tariff),
                           static_cast<QWidget*>(CB_VIFE)})
        form_->setRowVisible(field, !byPosition);
    form_->setRowVisible(E_Position, byPosition);
}

// Changes the button's text only; the variable being modified is passed to take() by the caller.
void VariablePanel::setModifying(bool modifying) {
    btn_Add_Var->setText(qText(modifying ? kModifyVariable : kAddVariable));
}

// The order of the texts has to match the members of Typed: storage, tariff, length, position. All
// four are strings, so a swap would still compile.
VariablePanel::Typed VariablePanel::typed() const {
    return {utf8Text(E_Sto_Num->text()), utf8Text(E_Tariff->text()), utf8Text(E_Length->text()),
            utf8Text(E_Position->text())};
}

// Storage number and tariff count as shown only in the by-type layout, though their texts are
// passed along either way. The position is marked for checking only when the device is small and
// the layout is by position; one of the two alone is not enough.
mbus::VariableEntry VariablePanel::entryOf(const Typed& typed, bool smallDevice) const {
    mbus::VariableEntry entry;
    entry.storageNumberShown = !byPosition_;
    entry.storageNumber = typed.storage;
    entry.tariffShown = !byPosition_;
    entry.tariff = typed.tariff;
    entry.dim = comboValue(CB_Var_Dim);
    entry.length = typed.length;
    entry.positionChecked = smallDevice && byPosition_;
    entry.position = typed.position;
    return entry;
}

// Gives no sign of bad input: a number that does not parse becomes 0. entryOf carries the same
// texts, so a check has to come before this call.
mbus::TVariabile VariablePanel::take(const Typed& typed, const mbus::TVariabile* modifying) {
    mbus::TVariabile v;
    v.Enable = CB_Var_En->isChecked();
    v.Desc = utf8Text(E_New_Var_Desc->text());
    v.Type = comboValue(CB_Var_ToD);
    v.Fun_Field = comboValue(CB_Var_FF);
    v.Dim = comboValue(CB_Var_Dim);
    v.Unit = comboValue(CB_Var_Unit);
    // Read as an unsigned 32-bit number, unlike the other numbers here, so 3000000000 is accepted.
    v.StoNumber = parseUInt32(typed.storage).value_or(0);
    v.Tariff = parseInt(typed.tariff).value_or(0);
    v.VIFE = comboValue(CB_VIFE);
    v.VIF_ASCII = utf8Text(E_VIF_ASCII->text());
    v.Length = parseInt(typed.length).value_or(0);
    // The by-type layout hides the position, so its text is ignored there: a modified variable at
    // position 4 keeps 4, and a new one gets 0.
    v.Position = byPosition_ ? parseInt(typed.position).value_or(0) : (modifying ? modifying->Position : 0);
    // Storage number and tariff are hidden in the by-position layout, so the remembered texts
    // stay. If "3" was used by type and a by-position variable follows, startNew still offers "3".
    // Type and dim are remembered in both layouts.
    last_ = {v.Type, v.Dim, byPosition_ ? last_.storage : E_Sto_Num->text(), byPosition_ ? last_.tariff : E_Tariff->text()};
    return v;
}

// A disabled field keeps its text, and take() reads it all the same.
void VariablePanel::updateEnabling() {
    E_VIF_ASCII->setEnabled(comboValue(CB_Var_ToD) == mbus::kTypeVifInAscii);
    E_Length->setEnabled(comboValue(CB_Var_Dim) == mbus::kDimVariableLength);
}

}  // namespace kelvaro::configurator::mbus_editor
