#include "configurator/mbus_editor/tfmeter_bus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QUndoStack>

#include "configurator/mbus_editor/tfmeter_bus_names.h"
#include "core/mbus/checks.h"
#include "core/mbus/editor_rules.h"
#include "core/mbus/value_tables.h"
#include "core/util/int_parse.h"

namespace kelvaro::configurator {

using core::util::parseInt;
using core::util::parseUInt32;

// --- Commands -------------------------------------------------------------
// Every command builds one NetworkEdit and pushes it: the edit does the
// change, and Undo takes it back.

NetworkEdit* TFMeter_Bus::newEdit(const char* text) { return newEdit(qText(text)); }

// Whatever a command selects when it runs again or is undone, the status
// line of the last command no longer holds.
NetworkEdit* TFMeter_Bus::newEdit(const QString& text) {
    return new NetworkEdit(*tree_, text, [this](const ItemPath& place) {
        showStatus({});
        showPlace(place);
    });
}

void TFMeter_Bus::push(NetworkEdit* edit) {
    undoStack_->push(edit);
    fitTreeColumn();
}

void TFMeter_Bus::pushAddOrModify(bool modify, const char* text, const ItemPath& at, Element values) {
    auto* edit = newEdit(text);
    // Entering meters one after another: after ADD the same button adds the
    // next item, after MODIFY the item stays chosen. The panel keeps what
    // was typed.
    edit->keepPanelOnFirstRun();
    edit->selectAfter(selection_, selection_);
    if (modify) {
        edit->change(at, std::move(values));
    } else {
        edit->insert(at, std::move(values));
        edit->showAddedAfterRedo(at, [this](const ItemPath& added) { showAdded(added); });
    }
    push(edit);
    if (modify) showStatus(qText(txt::kStatusModified) + tree_->plainLabelOf(at));
}

void TFMeter_Bus::btn_Add_BaudClick() {
    const std::int32_t baudrate = comboValue(CB_New_Group_Baud);
    const std::int32_t parity = comboValue(CB_New_Group_Par);
    const bool modify = selection_.depth() == 1;
    if (const auto refusal = mbus::checkGroup(network_, baudrate, parity, modify ? &selectedGroup() : nullptr)) {
        services_.messages.error(this, qText(*refusal));
        return;
    }
    Element values;
    values.group = std::make_unique<mbus::TBaud>();
    values.group->Baudrate = baudrate;
    values.group->Parity = parity;
    const ItemPath at = modify ? selection_ : ItemPath{static_cast<int>(network_.groups.size())};
    pushAddOrModify(modify, modify ? txt::kEditModifyGroup : txt::kEditAddGroup, at, std::move(values));
}

void TFMeter_Bus::btn_Add_NodeClick() {
    if (selection_.depth() == 0) return;
    auto& group = selectedGroup();
    mbus::TNodo* modifying = selection_.depth() == 2 ? &selectedNode() : nullptr;

    const bool primaryChosen = RB_Node_ID->isChecked();
    const std::string primaryText = utf8Text(E_New_Node_ID->text());
    const std::string secondaryText = utf8Text(E_New_Node_Sec_ID->text());
    if (const auto refusal = mbus::checkNodeAddress(group, primaryChosen, primaryText, secondaryText, modifying)) {
        services_.messages.error(this, qText(*refusal));
        return;
    }

    // Every value is taken from the panel before anything changes.
    const auto addresses = mbus::nodeAddressesOf({primaryChosen, primaryText, secondaryText}, modifying);
    Element values;
    values.node = std::make_unique<mbus::TNodo>();
    auto& node = *values.node;
    node.Descrizione = utf8Text(E_New_Node_Desc->text());
    node.ID = addresses.id;
    node.Secondary_address = addresses.secondary;
    node.Type_ID = addresses.typeId;
    node.Send_SND_NKE = CB_SND_NKE->isChecked() ? 1 : 0;
    node.Reset_App = CB_Reset_App->isChecked() ? 1 : 0;
    node.Desc_or_Field = RB_Desc->isChecked() ? mbus::kLabelByDescription : mbus::kLabelByDataFields;
    node.F1_User = utf8Text(E_User->text());
    node.F2_Scale = utf8Text(E_Scale->text());
    node.F3_Floor = utf8Text(E_Floor->text());
    node.F4_Flat = utf8Text(E_Flat->text());
    node.Var_List_Type = smallDevice_ ? comboValue(CB_Var_list) : mbus::kVarListByType;
    // The label shows the address as typed.
    values.addressText = qText(primaryChosen ? primaryText : secondaryText);

    const ItemPath at = modifying ? selection_ : ItemPath{selection_.group, static_cast<int>(group.nodes.size())};
    pushAddOrModify(modifying != nullptr, modifying ? txt::kEditModifyNode : txt::kEditAddNode, at, std::move(values));
}

void TFMeter_Bus::btn_Add_VarClick() {
    if (selection_.depth() < 2) {
        // With a group selected there is no node to add to: say so.
        if (selection_.depth() == 1) services_.messages.error(this, qText(txt::kSelectNodeFirst));
        return;
    }
    auto& node = selectedNode();
    mbus::TVariabile* modifying = selection_.depth() == 3 ? &selectedVariable() : nullptr;

    const std::string storage = utf8Text(E_Sto_Num->text());
    const std::string tariff = utf8Text(E_Tariff->text());
    const std::string length = utf8Text(E_Length->text());
    const std::string position = utf8Text(E_Position->text());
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
        services_.messages.error(this, qText(*refusal));
        return;
    }

    Element values;
    values.variable = std::make_unique<mbus::TVariabile>();
    auto& v = *values.variable;
    v.Enable = CB_Var_En->isChecked();
    v.Desc = utf8Text(E_New_Var_Desc->text());
    v.Type = comboValue(CB_Var_ToD);
    v.Fun_Field = comboValue(CB_Var_FF);
    v.Dim = comboValue(CB_Var_Dim);
    v.Unit = comboValue(CB_Var_Unit);
    v.StoNumber = parseUInt32(storage).value_or(0);
    v.Tariff = parseInt(tariff).value_or(0);
    v.VIFE = comboValue(CB_VIFE);
    v.VIF_ASCII = utf8Text(E_VIF_ASCII->text());
    v.Length = parseInt(length).value_or(0);
    v.Position = byPosition_ ? parseInt(position).value_or(0) : (modifying ? modifying->Position : 0);
    // The next new variable starts from these fields.
    kept_ = {v.Type, v.Dim, byPosition_ ? kept_.storage : E_Sto_Num->text(), byPosition_ ? kept_.tariff : E_Tariff->text()};

    const ItemPath at =
        modifying ? selection_ : ItemPath{selection_.group, selection_.node, static_cast<int>(node.variables.size())};
    pushAddOrModify(modifying != nullptr, modifying ? txt::kEditModifyVariable : txt::kEditAddVariable, at,
                    std::move(values));
}

void TFMeter_Bus::btn_Delete_ItemClick() {
    const int depth = selection_.depth();
    const char* question = depth == 0   ? txt::kAskRemoveAll
                           : depth == 2 ? txt::kAskRemoveNode
                           : depth == 3 ? txt::kAskRemoveVariable
                                        : nullptr;  // a group goes without a question
    if (question && !services_.messages.question(this, qText(question))) return;
    auto* edit = newEdit(txt::kEditDelete);
    if (depth == 0) {
        for (int g = static_cast<int>(network_.groups.size()) - 1; g >= 0; --g) edit->remove(ItemPath{g});
        edit->selectAfter({}, {});
    } else {
        edit->remove(selection_);
        edit->selectAfter(nearestAfterRemoval(selection_), selection_);
    }
    push(edit);
}

void TFMeter_Bus::addToNetwork(mbus::TMBusNetwork additions, const QString& commandText) {
    auto* edit = newEdit(commandText);
    if (!additions.Title.empty() && network_.Title.empty()) {
        Element title;
        title.title = additions.Title;
        edit->change({}, std::move(title));
    }
    ItemPath last;
    int appended = static_cast<int>(network_.groups.size());
    for (auto& group : additions.groups) {
        const auto same = std::find_if(network_.groups.begin(), network_.groups.end(), [&](const auto& g) {
            return g->Baudrate == group->Baudrate && g->Parity == group->Parity;
        });
        if (same == network_.groups.end()) {
            last = group->nodes.empty() ? ItemPath{appended} : ItemPath{appended, static_cast<int>(group->nodes.size()) - 1};
            Element element;
            element.group = std::move(group);
            edit->insert({appended++}, std::move(element));
            continue;
        }
        const int g = static_cast<int>(same - network_.groups.begin());
        int position = static_cast<int>((*same)->nodes.size());
        for (auto& node : group->nodes) {
            Element element;
            element.node = std::move(node);
            last = {g, position};
            edit->insert(last, std::move(element));
            ++position;
        }
    }
    if (edit->empty()) {
        delete edit;
        return;
    }
    edit->selectAfter(last, selection_);
    push(edit);
}

}  // namespace kelvaro::configurator
