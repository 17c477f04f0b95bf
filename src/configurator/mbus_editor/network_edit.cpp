/*
 * Keeps a network's data and the tree widget that displays it in step, and wraps changes to both
 * as undoable commands. NetworkTree finds data and items through the same position path, so it
 * changes the lists and the items together and then relabels from the data. NetworkEdit records
 * steps first; nothing happens until redo runs them through put, take and exchange. An element
 * taken out is owned by its step until it is put back, so ownership moves between network and
 * command with each undo and redo.
 */
#include "configurator/mbus_editor/network_edit.h"

#include <QSignalBlocker>
#include <QTreeWidget>

#include <utility>

#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/messages.h"
#include "configurator/mbus_editor/tree_labels.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator::mbus_editor {

namespace mbus = core::mbus;

namespace {

// A node's address as typed when it was added or modified lives on its item,
// so the label keeps it through later label updates.
constexpr int kAddressTextRole = Qt::UserRole + 1;

// A negative position would wrap to a huge index, so callers pass only levels the path really has.
std::size_t at(int position) { return static_cast<std::size_t>(position); }

// A position equal to the list's size appends; a smaller one shifts the later elements up by one,
// which changes their paths.
template <typename T>
void insertAt(std::vector<std::unique_ptr<T>>& list, int position, std::unique_ptr<T> element) {
    list.insert(list.begin() + position, std::move(element));
}

template <typename T>
std::unique_ptr<T> takeAt(std::vector<std::unique_ptr<T>>& list, int position) {
    auto element = std::move(list[at(position)]);
    // The slot holds a null pointer after the move, so erasing it destroys no element and only
    // closes the gap.
    list.erase(list.begin() + position);
    return element;
}

}  // namespace

// Clears the deepest level that is set: {2, 5, 1} gives {2, 5, -1}, then {2, -1, -1}, then the
// root. The root's parent is the root itself.
ItemPath ItemPath::parent() const {
    ItemPath p = *this;
    if (p.variable >= 0)
        p.variable = -1;
    else if (p.node >= 0)
        p.node = -1;
    else
        p.group = -1;
    return p;
}

ItemPath ItemPath::sibling(int position) const {
    // The conditional below yields one of the copy's own fields as an assignable lvalue. For the
    // root it picks the group, so sibling(0) of the root is the first group.
    ItemPath p = *this;
    (variable >= 0 ? p.variable : node >= 0 ? p.node : p.group) = position;
    return p;
}

int ItemPath::position() const { return variable >= 0 ? variable : node >= 0 ? node : group; }

// Holds only a reference and a pointer, so the network and the widget must outlive this object and
// every command that uses it.
NetworkTree::NetworkTree(mbus::TMBusNetwork& network, QTreeWidget* tree) : network_(network), tree_(tree) {}

QTreeWidgetItem* NetworkTree::root() const { return tree_->topLevelItem(0); }

// The first -1 ends the walk, so a path for a group stops at the group's item. The result is null
// when the tree is empty or a position has no child.
QTreeWidgetItem* NetworkTree::itemAt(const ItemPath& path) const {
    QTreeWidgetItem* item = root();
    for (int position : {path.group, path.node, path.variable}) {
        if (position < 0 || !item) break;
        item = item->child(position);
    }
    return item;
}

ItemPath NetworkTree::pathOf(const QTreeWidgetItem* item) const {
    // Positions from the top down, built by inserting at the front while climbing. The top item
    // has no parent and adds nothing: the second node of the first group gives 0, 1, and the top
    // item gives an empty chain.
    std::vector<int> chain;
    for (auto* it = item; it && it->parent(); it = it->parent())
        chain.insert(chain.begin(), it->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(it)));
    if (!item || chain.empty() || chain.size() > 3 || item->treeWidget() != tree_) return {};
    ItemPath path;
    if (chain[0] < 0 || at(chain[0]) >= network_.groups.size()) return {};
    path.group = chain[0];
    if (chain.size() < 2) return path;
    const auto& group = *network_.groups[at(path.group)];
    if (chain[1] < 0 || at(chain[1]) >= group.nodes.size()) return {};
    path.node = chain[1];
    if (chain.size() < 3) return path;
    if (chain[2] < 0 || at(chain[2]) >= group.nodes[at(path.node)]->variables.size()) return {};
    path.variable = chain[2];
    return path;
}

std::optional<std::string> NetworkTree::typedAddressAt(const ItemPath& path) const {
    // The path must have an item, as the result of itemAt is used unchecked. An empty text means
    // that no typed form was kept.
    const QString typed = itemAt(path)->data(0, kAddressTextRole).toString();
    if (typed.isEmpty()) return std::nullopt;
    return utf8Text(typed);
}

// Needs a path of depth 1 to 3; the root has no group to index. Counts are read from the network,
// so the lists must already be up to date.
QString NetworkTree::labelOf(const ItemPath& path) const {
    const auto& group = *network_.groups[at(path.group)];
    if (path.depth() == 1) return qText(groupLabel(group, group.nodes.size()));
    const auto& node = *group.nodes[at(path.node)];
    if (path.depth() == 2) return qText(nodeLabel(node, typedAddressAt(path)));
    const bool byPosition = smallDevice_ && node.Var_List_Type == mbus::kVarListByPosition;
    return qText(variableLabel(*node.variables[at(path.variable)], byPosition));
}

QString NetworkTree::plainLabelOf(const ItemPath& path) const {
    if (path.depth() == 0) return qText(kRootLabel);
    const auto& group = *network_.groups[at(path.group)];
    if (path.depth() == 1) return qText(groupLabel(group.Baudrate, group.Parity));
    if (path.depth() == 2) return qText(plainNodeLabel(*group.nodes[at(path.node)], typedAddressAt(path)));
    return labelOf(path);  // a variable's label carries no count
}

// Relabels the item at `path` and every item above it (their counts).
void NetworkTree::labelChain(const ItemPath& path) {
    // For {0, 2, 1} this relabels the variable, then node {0, 2}, then group {0}. It stops before
    // the root, whose text is fixed.
    for (ItemPath p = path; p.depth() > 0; p = p.parent()) itemAt(p)->setText(0, labelOf(p));
}

// Creates a node's item with one blank child per variable; the caller sets the labels afterwards.
// The address text has to be stored before that, because the node's label reads it.
QTreeWidgetItem* NetworkTree::makeItems(QTreeWidgetItem* parent, int index, const mbus::TNodo& node,
                                        const QString& text) {
    auto* item = new QTreeWidgetItem;
    parent->insertChild(index, item);
    item->setData(0, kAddressTextRole, text);
    for (std::size_t v = 0; v < node.variables.size(); ++v) item->addChild(new QTreeWidgetItem);
    return item;
}

void NetworkTree::rebuild() {
    // Blocks the tree's signals until the function returns, so that no slot reacts while items and
    // data disagree.
    const QSignalBlocker blocker(tree_);
    tree_->clear();
    auto* rootItem = new QTreeWidgetItem(tree_, QStringList(qText(kRootLabel)));
    for (std::size_t g = 0; g < network_.groups.size(); ++g) {
        auto* groupItem = new QTreeWidgetItem(rootItem);
        const auto& group = *network_.groups[g];
        for (std::size_t n = 0; n < group.nodes.size(); ++n) makeItems(groupItem, static_cast<int>(n), *group.nodes[n], {});
        for (std::size_t n = 0; n < group.nodes.size(); ++n)
            for (std::size_t v = 0; v < group.nodes[n]->variables.size(); ++v)
                labelChain({static_cast<int>(g), static_cast<int>(n), static_cast<int>(v)});
        // The loop above already labelled nodes that have variables. This one reaches nodes
        // without any, and the call after it does the same for a group without nodes.
        for (std::size_t n = 0; n < group.nodes.size(); ++n) labelChain({static_cast<int>(g), static_cast<int>(n)});
        labelChain({static_cast<int>(g)});
    }
    rootItem->setExpanded(true);
}

// The path is the place the element will have once inserted. The pointer that is set decides the
// level, and its parent must already exist.
void NetworkTree::put(const ItemPath& path, Element element) {
    const QSignalBlocker blocker(tree_);
    QTreeWidgetItem* parent = itemAt(path.parent());
    if (element.group) {
        // Refers to the object, not to the pointer, so it stays valid when ownership moves into
        // the list on the next line.
        const auto& group = *element.group;
        insertAt(network_.groups, path.group, std::move(element.group));
        auto* item = new QTreeWidgetItem;
        parent->insertChild(path.group, item);
        for (std::size_t n = 0; n < group.nodes.size(); ++n) {
            makeItems(item, static_cast<int>(n), *group.nodes[n], {});
            for (std::size_t v = 0; v < group.nodes[n]->variables.size(); ++v)
                labelChain({path.group, static_cast<int>(n), static_cast<int>(v)});
            labelChain({path.group, static_cast<int>(n)});
        }
        labelChain(path);
    } else if (element.node) {
        auto& nodes = network_.groups[at(path.group)]->nodes;
        const auto& node = *element.node;
        insertAt(nodes, path.node, std::move(element.node));
        makeItems(parent, path.node, node, element.addressText);
        for (std::size_t v = 0; v < node.variables.size(); ++v) labelChain(ItemPath{path.group, path.node, static_cast<int>(v)});
        labelChain(path);
    } else if (element.variable) {
        auto& variables = network_.groups[at(path.group)]->nodes[at(path.node)]->variables;
        // The data goes in before the labels are made, since the parents' counts are taken from
        // the lists.
        insertAt(variables, path.variable, std::move(element.variable));
        parent->insertChild(path.variable, new QTreeWidgetItem);
        labelChain(path);
    }
}

Element NetworkTree::take(const ItemPath& path) {
    const QSignalBlocker blocker(tree_);
    Element element;
    QTreeWidgetItem* item = itemAt(path);
    if (path.depth() == 1) {
        element.group = takeAt(network_.groups, path.group);
    } else if (path.depth() == 2) {
        // The typed address exists only on the item, so it is saved before the item is deleted and
        // travels with the node for a later put.
        element.addressText = item->data(0, kAddressTextRole).toString();
        element.node = takeAt(network_.groups[at(path.group)]->nodes, path.node);
    } else if (path.depth() == 3) {
        element.variable = takeAt(network_.groups[at(path.group)]->nodes[at(path.node)]->variables, path.variable);
    }
    // Deleting an item also detaches it from its parent and deletes its children.
    delete item;
    if (path.depth() > 1) labelChain(path.parent());
    return element;
}

// Swaps rather than assigns: afterwards the argument holds the old values, so running the same
// call again restores them. Undo and redo therefore share this code.
void NetworkTree::exchange(const ItemPath& path, Element& values) {
    const QSignalBlocker blocker(tree_);
    if (values.title) {
        std::swap(network_.Title, *values.title);
        if (titleChanged_) titleChanged_();
    }
    if (path.depth() == 0) return;
    auto& group = *network_.groups[at(path.group)];
    if (values.group) {
        // The values change places; the children stay where they are.
        std::swap(group, *values.group);
        // The swap of the whole group moved its node list as well; this second swap brings the
        // list back, so the items below still match.
        std::swap(group.nodes, values.group->nodes);
    } else if (values.node) {
        auto& node = *group.nodes[at(path.node)];
        std::swap(node, *values.node);
        std::swap(node.variables, values.node->variables);
        QTreeWidgetItem* item = itemAt(path);
        // The typed address is part of the swap, or undoing would show the old node under the new
        // text.
        const QString typed = item->data(0, kAddressTextRole).toString();
        item->setData(0, kAddressTextRole, values.addressText);
        values.addressText = typed;
        // The variable labels follow the node's list type.
        for (std::size_t v = 0; v < node.variables.size(); ++v) labelChain(ItemPath{path.group, path.node, static_cast<int>(v)});
    } else if (values.variable) {
        std::swap(*group.nodes[at(path.node)]->variables[at(path.variable)], *values.variable);
    }
    labelChain(path);
}

NetworkEdit::NetworkEdit(NetworkTree& tree, const QString& text, Select select)
    : QUndoCommand(text), tree_(tree), select_(std::move(select)) {}

void NetworkEdit::insert(const ItemPath& at, Element element) {
    steps_.push_back({Kind::Insert, at, std::move(element)});
}

// The element starts empty and is filled by take when the step runs.
void NetworkEdit::remove(const ItemPath& at) { steps_.push_back({Kind::Remove, at, {}}); }

void NetworkEdit::change(const ItemPath& at, Element values) {
    steps_.push_back({Kind::Exchange, at, std::move(values)});
}

void NetworkEdit::run(Step& step, bool forward) {
    // Insert going forward and Remove going back both put the element in; the other two
    // combinations take it out. Exchange ignores this value, being its own inverse.
    const bool putIn = (step.kind == Kind::Insert) == forward;
    if (step.kind == Kind::Exchange)
        tree_.exchange(step.at, step.element);
    else if (putIn)
        tree_.put(step.at, std::move(step.element));
    else
        step.element = tree_.take(step.at);
}

void NetworkEdit::redo() {
    // Each path is read against the state left by the steps before it. To remove neighbours 1 and
    // 2, record 2 then 1, or 1 twice, since the second moves up after the first is gone.
    for (auto& step : steps_) run(step, true);
    // The flag is cleared as it is read, so only the first run skips the selection and later redos
    // make it.
    if (select_ && !std::exchange(keepPanel_, false)) select_(afterRedo_);
    if (showAdded_) showAdded_(added_);
}

void NetworkEdit::undo() {
    // A step's path is right only in the state that step left behind, hence the walk from last to
    // first.
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) run(*it, false);
    if (select_) select_(afterUndo_);
}

}  // namespace kelvaro::configurator::mbus_editor
