#include "configurator/mbus_editor/tfmeter_bus.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <vector>

#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/messages.h"
#include "configurator/mbus_editor/tree_labels.h"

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

// --- The tree -------------------------------------------------------------

QTreeWidgetItem* TFMeter_Bus::rootItem() const { return TW->topLevelItem(0); }

void TFMeter_Bus::fillTree() {
    const QSignalBlocker blocker(TW);
    TW->clear();
    auto* root = new QTreeWidgetItem(TW, QStringList(q(txt::kRootLabel)));
    for (const auto& group : network_.groups) {
        auto* groupItem = new QTreeWidgetItem(root, QStringList(q(txt::groupLabel(group->Baudrate, group->Parity))));
        for (const auto& node : group->nodes) {
            auto* nodeItem = new QTreeWidgetItem(groupItem, QStringList(q(txt::nodeLabel(*node))));
            for (const auto& variable : node->variables)
                new QTreeWidgetItem(nodeItem, QStringList(q(txt::variableLabel(variable->Desc))));
        }
    }
    root->setExpanded(true);
    fitTreeColumn();
}

TFMeter_Bus::Selection TFMeter_Bus::selectionOf(QTreeWidgetItem* item) const {
    Selection sel;
    if (!item) return sel;
    // The chain of child positions from the root down tells the level:
    // one position for a group, two for a node, three for a variable.
    std::vector<int> path;
    for (auto* it = item; it->parent(); it = it->parent()) path.insert(path.begin(), it->parent()->indexOfChild(it));
    const auto depth = path.size();
    if (depth == 0 || depth > 3) return sel;
    sel.group = path[0];
    if (sel.group < 0 || sel.group >= static_cast<int>(network_.groups.size())) return {};
    sel.kind = Selection::Kind::Group;
    if (depth >= 2) {
        const auto& group = *network_.groups[static_cast<std::size_t>(sel.group)];
        sel.node = path[1];
        if (sel.node < 0 || sel.node >= static_cast<int>(group.nodes.size())) return {};
        sel.kind = Selection::Kind::Node;
        if (depth == 3) {
            const auto& node = *group.nodes[static_cast<std::size_t>(sel.node)];
            sel.variable = path[2];
            if (sel.variable < 0 || sel.variable >= static_cast<int>(node.variables.size())) return {};
            sel.kind = Selection::Kind::Variable;
        }
    }
    return sel;
}

QTreeWidgetItem* TFMeter_Bus::selectedGroupItem() const {
    return selection_.group >= 0 ? rootItem()->child(selection_.group) : nullptr;
}

QTreeWidgetItem* TFMeter_Bus::selectedNodeItem() const {
    auto* group = selectedGroupItem();
    return group && selection_.node >= 0 ? group->child(selection_.node) : nullptr;
}

QTreeWidgetItem* TFMeter_Bus::selectedVariableItem() const {
    auto* node = selectedNodeItem();
    return node && selection_.variable >= 0 ? node->child(selection_.variable) : nullptr;
}

// The selected elements; valid only for a selection of that level or below.
mbus::TBaud& TFMeter_Bus::selectedGroup() const { return *network_.groups.at(static_cast<std::size_t>(selection_.group)); }

mbus::TNodo& TFMeter_Bus::selectedNode() const {
    return *selectedGroup().nodes.at(static_cast<std::size_t>(selection_.node));
}

mbus::TVariabile& TFMeter_Bus::selectedVariable() const {
    return *selectedNode().variables.at(static_cast<std::size_t>(selection_.variable));
}

void TFMeter_Bus::TWClick(QTreeWidgetItem* item) {
    selection_ = selectionOf(item);
    using Kind = Selection::Kind;
    if (selection_.kind == Kind::Nothing) {
        const QSignalBlocker blocker(E_Title);
        setLimitedText(E_Title, q(network_.Title), mbus::kTitleMaxLength);
    } else {
        fillGroupFields(selectedGroup());
        if (selection_.kind == Kind::Group) {
            clearNodeFields();
            setNewVariableState();
        } else {
            const auto& node = selectedNode();
            fillNodeFields(node);
            if (selection_.kind == Kind::Node)
                setNewVariableState();
            else
                fillVariableFields(selectedVariable());
            applyVariablesLayout(node);
        }
    }
    updateCaptions();
    updateVariableEnabling();
    updateLabelChoice();
}

void TFMeter_Bus::selectNothing() {
    {
        const QSignalBlocker blocker(TW);
        TW->setCurrentItem(rootItem());
    }
    TWClick(nullptr);
}

void TFMeter_Bus::updateCaptions() {
    using Kind = Selection::Kind;
    btn_Add_Baud->setText(q(selection_.kind == Kind::Group ? txt::kModifyGroup : txt::kAddGroup));
    btn_Add_Node->setText(q(selection_.kind == Kind::Node ? txt::kModifyNode : txt::kAddNode));
    btn_Add_Var->setText(q(selection_.kind == Kind::Variable ? txt::kModifyVariable : txt::kAddVariable));
}

void TFMeter_Bus::reexpandRoot() {
    rootItem()->setExpanded(true);
    fitTreeColumn();
}

void TFMeter_Bus::fitTreeColumn() {
    const QAbstractItemView* view = TW;
    TW->header()->setMinimumSectionSize(view->sizeHintForColumn(0));
}

}  // namespace kelvaro::configurator
