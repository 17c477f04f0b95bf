#include "configurator/mbus_editor/tfmeter_bus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/messages.h"
#include "configurator/mbus_editor/tree_labels.h"
#include "core/mbus/checks.h"
#include "core/mbus/editor_rules.h"
#include "core/mbus/value_tables.h"
#include "core/util/int_parse.h"

namespace kelvaro::configurator {

namespace mbus = core::mbus;
namespace txt = mbus_editor;
using mbus_editor::q;
using mbus_editor::s;
using mbus_editor::comboValue;
using mbus_editor::setComboValue;
using mbus_editor::setLimitedText;
using mbus_editor::lineEdit;
using mbus_editor::buddyLabel;
using mbus_editor::tableCombo;
using mbus_editor::kNoLimit;
using core::util::parseInt;
using core::util::parseUInt32;

// --- Commands -------------------------------------------------------------

void TFMeter_Bus::btn_Add_BaudClick() {
    const std::int32_t baudrate = comboValue(CB_New_Group_Baud);
    const std::int32_t parity = comboValue(CB_New_Group_Par);
    const bool modify = selection_.kind == Selection::Kind::Group;
    mbus::TBaud* group = modify ? &selectedGroup() : nullptr;
    if (const auto refusal = mbus::checkGroup(network_, baudrate, parity, group)) {
        services_.messages.error(this, q(*refusal));
        return;
    }
    const QString label = q(txt::groupLabel(baudrate, parity));
    if (modify) {
        group->Baudrate = baudrate;
        group->Parity = parity;
        selectedGroupItem()->setText(0, label);
    } else {
        network_.addGroup(baudrate, parity);
        new QTreeWidgetItem(rootItem(), QStringList(label));
    }
    reexpandRoot();
}

void TFMeter_Bus::btn_Add_NodeClick() {
    using Kind = Selection::Kind;
    if (selection_.kind == Kind::Nothing) return;
    auto& group = selectedGroup();
    mbus::TNodo* modifying =
        selection_.kind == Kind::Node ? &selectedNode() : nullptr;

    const bool primaryChosen = RB_Node_ID->isChecked();
    const std::string primaryText = s(E_New_Node_ID->text());
    const std::string secondaryText = s(E_New_Node_Sec_ID->text());
    if (const auto refusal = mbus::checkNodeAddress(group, primaryChosen, primaryText, secondaryText, modifying)) {
        services_.messages.error(this, q(*refusal));
        return;
    }

    // Every value is taken from the panel before anything changes.
    const auto addresses = mbus::nodeAddressesOf({primaryChosen, primaryText, secondaryText}, modifying);
    const std::string description = s(E_New_Node_Desc->text());
    const QString label = q(txt::nodeLabel(addresses.typeId, primaryChosen ? primaryText : secondaryText, description));

    mbus::TNodo values;
    values.Descrizione = description;
    values.ID = addresses.id;
    values.Secondary_address = addresses.secondary;
    values.Type_ID = addresses.typeId;
    values.Send_SND_NKE = CB_SND_NKE->isChecked() ? 1 : 0;
    values.Reset_App = CB_Reset_App->isChecked() ? 1 : 0;
    values.Desc_or_Field = RB_Desc->isChecked() ? mbus::kLabelByDescription : mbus::kLabelByDataFields;
    values.F1_User = s(E_User->text());
    values.F2_Scale = s(E_Scale->text());
    values.F3_Floor = s(E_Floor->text());
    values.F4_Flat = s(E_Flat->text());
    values.Var_List_Type = smallDevice_ ? comboValue(CB_Var_list) : mbus::kVarListByType;

    if (modifying) {
        values.variables = std::move(modifying->variables);
        *modifying = std::move(values);
        selectedNodeItem()->setText(0, label);
    } else {
        group.addNode(std::move(values));
        new QTreeWidgetItem(selectedGroupItem(), QStringList(label));
    }
    reexpandRoot();
}

void TFMeter_Bus::btn_Add_VarClick() {
    using Kind = Selection::Kind;
    if (selection_.kind != Kind::Node && selection_.kind != Kind::Variable) return;
    auto& node = selectedNode();
    mbus::TVariabile* modifying =
        selection_.kind == Kind::Variable ? &selectedVariable() : nullptr;

    const std::string storage = s(E_Sto_Num->text());
    const std::string tariff = s(E_Tariff->text());
    const std::string length = s(E_Length->text());
    const std::string position = s(E_Position->text());
    mbus::VariableEntry entry;
    entry.storageNumberShown = !byPosition_;
    entry.storageNumber = storage;
    entry.tariffShown = !byPosition_;
    entry.tariff = tariff;
    entry.dim = comboValue(CB_Var_Dim);
    entry.length = length;
    entry.positionChecked = smallDevice_ && byPosition_;
    entry.position = position;
    if (const auto refusal = mbus::checkVariableEntry(entry)) {
        services_.messages.error(this, q(*refusal));
        return;
    }

    mbus::TVariabile values;
    values.Enable = CB_Var_En->isChecked();
    values.Desc = s(E_New_Var_Desc->text());
    values.Type = comboValue(CB_Var_ToD);
    values.Fun_Field = comboValue(CB_Var_FF);
    values.Dim = comboValue(CB_Var_Dim);
    values.Unit = comboValue(CB_Var_Unit);
    values.StoNumber = parseUInt32(storage).value_or(0);
    values.Tariff = parseInt(tariff).value_or(0);
    values.VIFE = comboValue(CB_VIFE);
    values.VIF_ASCII = s(E_VIF_ASCII->text());
    values.Length = parseInt(length).value_or(0);
    if (byPosition_)
        values.Position = parseInt(position).value_or(0);
    else
        values.Position = modifying ? modifying->Position : 0;
    const QString label = q(txt::variableLabel(values.Desc));

    if (modifying) {
        *modifying = std::move(values);
        selectedVariableItem()->setText(0, label);
    } else {
        node.addVariable(std::move(values));
        new QTreeWidgetItem(selectedNodeItem(), QStringList(label));
    }
    reexpandRoot();
}

void TFMeter_Bus::btn_Delete_ItemClick() {
    using Kind = Selection::Kind;
    switch (selection_.kind) {
    case Kind::Nothing: {
        if (!services_.messages.question(this, q(txt::kAskRemoveAll))) return;
        network_.clearGroups();
        const QSignalBlocker blocker(TW);
        qDeleteAll(rootItem()->takeChildren());
        break;
    }
    case Kind::Group: {
        auto* item = selectedGroupItem();
        network_.removeGroup(&selectedGroup());
        const QSignalBlocker blocker(TW);
        delete item;
        break;
    }
    case Kind::Node: {
        if (!services_.messages.question(this, q(txt::kAskRemoveNode))) return;
        auto& group = selectedGroup();
        auto* item = selectedNodeItem();
        group.removeNode(&selectedNode());
        const QSignalBlocker blocker(TW);
        delete item;
        break;
    }
    case Kind::Variable: {
        if (!services_.messages.question(this, q(txt::kAskRemoveVariable))) return;
        auto& node = selectedNode();
        auto* item = selectedVariableItem();
        node.removeVariable(&selectedVariable());
        const QSignalBlocker blocker(TW);
        delete item;
        break;
    }
    }
    fitTreeColumn();
    selectNothing();
}

}  // namespace kelvaro::configurator
