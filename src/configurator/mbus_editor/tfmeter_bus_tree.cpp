#include "configurator/mbus_editor/tfmeter_bus.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

#include "configurator/mbus_editor/node_panel.h"
#include "configurator/mbus_editor/tfmeter_bus_names.h"
#include "configurator/mbus_editor/variable_panel.h"

namespace kelvaro::configurator {

// --- The tree and the selection -------------------------------------------

QTreeWidgetItem* TFMeter_Bus::rootItem() const { return TW->topLevelItem(0); }

void TFMeter_Bus::fillTree() {
    tree_->setSmallDevice(smallDevice_);
    tree_->rebuild();
    fitTreeColumn();
}

// The selected elements; valid only for a selection of that level or below.
mbus::TBaud& TFMeter_Bus::selectedGroup() const { return *network_.groups.at(static_cast<std::size_t>(selection_.group)); }

mbus::TNodo& TFMeter_Bus::selectedNode() const {
    return *selectedGroup().nodes.at(static_cast<std::size_t>(selection_.node));
}

mbus::TVariabile& TFMeter_Bus::selectedVariable() const {
    return *selectedNode().variables.at(static_cast<std::size_t>(selection_.variable));
}

QTreeWidgetItem* TFMeter_Bus::selectedGroupItem() const {
    return selection_.depth() >= 1 ? tree_->itemAt({selection_.group}) : nullptr;
}

QTreeWidgetItem* TFMeter_Bus::selectedNodeItem() const {
    return selection_.depth() >= 2 ? tree_->itemAt({selection_.group, selection_.node}) : nullptr;
}

QTreeWidgetItem* TFMeter_Bus::selectedVariableItem() const {
    return selection_.depth() == 3 ? tree_->itemAt(selection_) : nullptr;
}

void TFMeter_Bus::TWClick(QTreeWidgetItem* item) {
    selection_ = tree_->pathOf(item);
    if (selection_.depth() == 0) {
        const QSignalBlocker blocker(E_Title);
        setLimitedText(E_Title, qText(network_.Title), mbus::kTitleMaxLength);
    } else {
        fillGroupFields(selectedGroup());
        if (selection_.depth() == 1) {
            nodePanel_->clear();
            variablePanel_->startNew();
        } else {
            const auto& node = selectedNode();
            nodePanel_->showNode(node);
            if (selection_.depth() == 2)
                variablePanel_->startNew();
            else
                variablePanel_->showVariable(selectedVariable());
            applyVariablesLayout(node);
        }
    }
    updateCaptions();
}

// Selects the item at `place`, unfolds what is above it, scrolls it into
// view and fills the panel as a click does.
void TFMeter_Bus::showPlace(const ItemPath& place) {
    QTreeWidgetItem* item = tree_->itemAt(place);
    if (!item) item = rootItem();
    for (auto* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
    {
        const QSignalBlocker blocker(TW);
        TW->setCurrentItem(item);
    }
    TW->scrollToItem(item);
    fitTreeColumn();
    TWClick(item);
}

void TFMeter_Bus::selectNothing() { showPlace({}); }

// The tab that works on an item at `depth`: BaudRate for a group, Nodes for
// a node, Variables for a variable. The tab that adds into the item (Nodes
// on a group, Variables on a node) and Delete Items stay, so entering the
// children of one item after another, or deleting one item after another,
// takes no click on a tab.
void TFMeter_Bus::showTabOf(int depth) {
    constexpr int kDeleteTab = 3;
    const int current = PageControl->currentIndex();
    if (depth <= 0 || current == kDeleteTab || current == depth) return;
    PageControl->setCurrentIndex(depth - 1);
}

void TFMeter_Bus::showAdded(const ItemPath& place) {
    QTreeWidgetItem* item = tree_->itemAt(place);
    if (!item || place.depth() == 0) return;
    for (auto* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
    TW->scrollToItem(item);
    markBriefly(item);
    showStatus(qText(txt::kStatusAdded) + tree_->plainLabelOf(place));
}

namespace {

QModelIndex indexOf(const QTreeWidget* tree, QTreeWidgetItem* item) {
    QTreeWidgetItem* parent = item->parent();
    if (!parent) return tree->model()->index(tree->indexOfTopLevelItem(item), 0);
    return tree->model()->index(parent->indexOfChild(item), 0, indexOf(tree, parent));
}

}  // namespace

// The row takes a pale shade of the selection colour, so it stands out on
// light and dark palettes alike without looking chosen. The mark follows the
// row when items move and goes with it when it is removed.
void TFMeter_Bus::markBriefly(QTreeWidgetItem* item) {
    clearMark();
    QColor shade = TW->palette().color(QPalette::Active, QPalette::Highlight);
    shade.setAlpha(90);
    item->setBackground(0, shade);
    marked_ = QPersistentModelIndex(indexOf(TW, item));
    markTimer_->start();
}

void TFMeter_Bus::clearMark() {
    if (marked_.isValid()) TW->model()->setData(marked_, QVariant(), Qt::BackgroundRole);
    marked_ = QPersistentModelIndex();
}

void TFMeter_Bus::showStatus(const QString& text) {
    L_Status->setText(text);
    L_Status->setToolTip(text);
}

void TFMeter_Bus::updateCaptions() {
    const int depth = selection_.depth();
    btn_Add_Baud->setText(qText(depth == 1 ? txt::kModifyGroup : txt::kAddGroup));
    nodePanel_->setModifying(depth == 2);
    variablePanel_->setModifying(depth == 3);
}

void TFMeter_Bus::fitTreeColumn() {
    const QAbstractItemView* view = TW;
    TW->header()->setMinimumSectionSize(view->sizeHintForColumn(0));
}

// Where the selection goes when `removed` is taken out (asked before): the
// item that takes its place, else the one before it, else the parent.
ItemPath TFMeter_Bus::nearestAfterRemoval(const ItemPath& removed) const {
    const ItemPath parent = removed.parent();
    const int left = tree_->itemAt(parent)->childCount() - 1;
    if (left <= 0) return parent;
    return removed.sibling(std::min(removed.position(), left - 1));
}

// The group that a paste or an import of a node goes into: the selected one,
// or the one of the selected node or variable; -1 with nothing selected.
int TFMeter_Bus::targetGroup() const { return selection_.group; }

}  // namespace kelvaro::configurator
