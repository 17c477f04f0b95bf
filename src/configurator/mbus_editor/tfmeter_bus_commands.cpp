/*
 * Turns the buttons of the editor into changes of the network that Undo can take back. The Add
 * handlers read their panel, let the core checks refuse bad input, pack the values into an Element
 * and hand it to pushAddOrModify, where the depth of selection_ has decided between adding and
 * modifying. Delete and addToNetwork build their edits themselves, the latter for whole groups and
 * nodes from a list or from the line. Checks and questions come before an edit is made, so a
 * refusal leaves the undo stack as it was.
 */
#include "configurator/mbus_editor/tfmeter_bus.h"

#include <QTreeWidget>
#include <QUndoStack>

#include "configurator/mbus_editor/node_panel.h"
#include "configurator/mbus_editor/tfmeter_bus_names.h"
#include "configurator/mbus_editor/variable_panel.h"
#include "core/mbus/checks.h"
#include "core/mbus/editor_rules.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator {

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
    // QUndoStack takes ownership and runs the edit at once, so the network has changed when this
    // returns. The column is fitted afterwards, to the labels as they now are.
    undoStack_->push(edit);
    fitTreeColumn();
}

// `at` is the chosen item itself for a modify, and the place one past the last sibling for an add.
// The caller fills the one member of `values` that fits that level.
void TFMeter_Bus::pushAddOrModify(bool modify, const char* text, const ItemPath& at, Element values) {
    auto* edit = newEdit(text);
    // Entering meters one after another: after ADD the same button adds the
    // next item, after MODIFY the item stays chosen. The panel keeps what
    // was typed.
    edit->keepPanelOnFirstRun();
    // The same place for both directions: running again and undoing both come back to the item
    // that was chosen when the button was pressed.
    edit->selectAfter(selection_, selection_);
    if (modify) {
        edit->change(at, std::move(values));
    } else {
        edit->insert(at, std::move(values));
        // showAdded unfolds, scrolls to and marks the new row but leaves selection_ alone, so the
        // next press adds a sibling instead of modifying the new item.
        edit->showAddedAfterRedo(at, [this](const ItemPath& added) { showAdded(added); });
    }
    push(edit);
    // Comes after the push, because only then does the label in the tree carry the new values.
    if (modify) showStatus(qText(txt::kStatusModified) + tree_->plainLabelOf(at));
}

void TFMeter_Bus::btn_Add_BaudClick() {
    const std::int32_t baudrate = comboValue(CB_New_Group_Baud);
    const std::int32_t parity = comboValue(CB_New_Group_Par);
    // Only a selected group is modified. With the root, a node or a variable selected, a new group
    // goes to the end: with two groups in the network, `at` is {2}.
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
    // The root has no group to take a node. Depth 1 adds to the selected group, depth 2 modifies
    // the selected node, and depth 3 adds another node to the group that holds the selected
    // variable.
    if (selection_.depth() == 0) return;
    auto& group = selectedGroup();
    mbus::TNodo* modifying = selection_.depth() == 2 ? &selectedNode() : nullptr;

    const auto typed = nodePanel_->address();
    if (const auto refusal = mbus::checkNodeAddress(group, typed.primaryChosen, typed.primaryText,
                                                    typed.secondaryText, modifying)) {
        services_.messages.error(this, qText(*refusal));
        return;
    }

    // Every value is taken from the panel before anything changes.
    const auto addresses =
        mbus::nodeAddressesOf({typed.primaryChosen, typed.primaryText, typed.secondaryText}, modifying);
    Element values;
    values.node = std::make_unique<mbus::TNodo>();
    auto& node = *values.node;
    nodePanel_->takeInto(node);
    // Written after takeInto, so the three address fields end up as nodeAddressesOf worked them
    // out from the typed text.
    node.ID = addresses.id;
    node.Secondary_address = addresses.secondary;
    node.Type_ID = addresses.typeId;
    // The label shows the address as typed.
    values.addressText = qText(typed.primaryChosen ? typed.primaryText : typed.secondaryText);

    // A new node goes behind the last one: in group 1 with four nodes, `at` is {1, 4}.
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

    // Read once and used for both the check and the take, so the values stored are the values
    // checked.
    const auto typed = variablePanel_->typed();
    if (const auto refusal = mbus::checkVariableEntry(variablePanel_->entryOf(typed, smallDevice_))) {
        services_.messages.error(this, qText(*refusal));
        return;
    }
    Element values;
    values.variable = std::make_unique<mbus::TVariabile>(variablePanel_->take(typed, modifying));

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
        // From the last group to the first, so that taking one out does not shift the places of
        // those still to go: with three groups the order is 2, 1, 0.
        for (int g = static_cast<int>(network_.groups.size()) - 1; g >= 0; --g) edit->remove(ItemPath{g});
        edit->selectAfter({}, {});
    } else {
        edit->remove(selection_);
        // Must be asked before the push, since nearestAfterRemoval counts the children while the
        // item is still in the tree. Removing the last of three nodes, position 2, selects
        // position 1; Undo selects the restored item.
        edit->selectAfter(nearestAfterRemoval(selection_), selection_);
    }
    push(edit);
}

// Merges `additions` by baud rate and parity: nodes of a group that exists go behind its own
// nodes, other groups are appended whole. The groups and nodes are moved out of `additions`.
void TFMeter_Bus::addToNetwork(mbus::TMBusNetwork additions, const QString& commandText) {
    auto* edit = newEdit(commandText);
    // A title comes in only where the network has none; an existing one is kept. The empty path
    // stands for the root.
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
            // Worked out before the group is moved away below. A group appended as number 2 with
            // three nodes gives {2, 2}; without nodes the group itself is the place.
            last = group->nodes.empty() ? ItemPath{appended} : ItemPath{appended, static_cast<int>(group->nodes.size()) - 1};
            Element element;
            element.group = std::move(group);
            edit->insert({appended++}, std::move(element));
            continue;
        }
        const int g = static_cast<int>(same - network_.groups.begin());
        // Counted on by hand, as the inserts take effect with the push. Two nodes for group 1,
        // which has five, go to {1, 5} and {1, 6}.
        int position = static_cast<int>((*same)->nodes.size());
        for (auto& node : group->nodes) {
            Element element;
            element.node = std::move(node);
            last = {g, position};
            edit->insert(last, std::move(element));
            ++position;
        }
    }
    // Happens, for example, when the incoming groups exist already and bring no nodes. The stack
    // has not taken the edit, so it is deleted here, and Undo gets no step that does nothing.
    if (edit->empty()) {
        delete edit;
        return;
    }
    edit->selectAfter(last, selection_);
    push(edit);
}

}  // namespace kelvaro::configurator
