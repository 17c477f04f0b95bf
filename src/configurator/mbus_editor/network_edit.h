#pragma once

// Every change of the editor goes through one place: NetworkTree keeps the
// network and its tree in step, and NetworkEdit is one undoable command made
// of steps on it (put an element in, take one out, exchange the values of
// one). Undo runs the inverse steps in reverse order.

#include <QString>
#include <QUndoCommand>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/mbus/model.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace kelvaro::configurator::mbus_editor {

// A place in the network by positions; -1 where a level does not apply.
// The root (nothing) has none.
struct ItemPath {
    int group = -1;
    int node = -1;
    int variable = -1;

    int depth() const { return group < 0 ? 0 : node < 0 ? 1 : variable < 0 ? 2 : 3; }
    ItemPath parent() const;
    // The same level, another position.
    ItemPath sibling(int position) const;
    int position() const;  // of the deepest level; -1 for the root
    bool operator==(const ItemPath&) const = default;
};

// One element with what hangs below it, on its way into the network or out
// of it; or, for an exchange, the values of one (children not included).
struct Element {
    std::unique_ptr<core::mbus::TBaud> group;
    std::unique_ptr<core::mbus::TNodo> node;
    std::unique_ptr<core::mbus::TVariabile> variable;
    std::optional<std::string> title;  // the network's title (root path)
    QString addressText;  // a node's address as typed; empty: as a number
};

class NetworkTree {
public:
    NetworkTree(core::mbus::TMBusNetwork& network, QTreeWidget* tree);

    // Variable labels show the position instead of the type in by-position
    // lists, which exist on the small device only.
    void setSmallDevice(bool small) { smallDevice_ = small; }
    // Called after an exchange changed the title.
    void onTitleChanged(std::function<void()> callback) { titleChanged_ = std::move(callback); }

    void rebuild();
    QTreeWidgetItem* root() const;
    QTreeWidgetItem* itemAt(const ItemPath& path) const;
    // The place of a tree item in the network; the root for anything else.
    ItemPath pathOf(const QTreeWidgetItem* item) const;
    // The item's label in its fixed form, without the counts the tree adds:
    // "BAUDRATE : 2400 - PARITY : EVEN", "ID 6 - Flat 6", "VAR - Heat - Energy (Wh)".
    QString plainLabelOf(const ItemPath& path) const;

    void put(const ItemPath& at, Element element);
    Element take(const ItemPath& at);
    void exchange(const ItemPath& at, Element& values);

private:
    QTreeWidgetItem* makeItems(QTreeWidgetItem* parent, int index, const core::mbus::TNodo& node, const QString& text);
    void labelChain(const ItemPath& path);
    QString labelOf(const ItemPath& path) const;
    // A node's address as typed when it was added or modified, if it was.
    std::optional<std::string> typedAddressAt(const ItemPath& path) const;

    core::mbus::TMBusNetwork& network_;
    QTreeWidget* tree_;
    bool smallDevice_ = false;
    std::function<void()> titleChanged_;
};

class NetworkEdit : public QUndoCommand {
public:
    // `select` shows a place after the command ran or was undone.
    using Select = std::function<void(const ItemPath& place)>;
    NetworkEdit(NetworkTree& tree, const QString& text, Select select);

    void insert(const ItemPath& at, Element element);
    void remove(const ItemPath& at);
    void change(const ItemPath& at, Element values);
    // What is selected after redo and after undo.
    void selectAfter(const ItemPath& redo, const ItemPath& undo) {
        afterRedo_ = redo;
        afterUndo_ = undo;
    }
    // After an add or a modify the panel keeps what the user typed when the
    // command is pushed, and the selection stays; undo and redo show the
    // places given to selectAfter.
    void keepPanelOnFirstRun() { keepPanel_ = true; }
    // After every redo, the first run included, `show` is called with the
    // place of the element this command added (which is not selected).
    void showAddedAfterRedo(const ItemPath& added, Select show) {
        added_ = added;
        showAdded_ = std::move(show);
    }
    bool empty() const { return steps_.empty(); }

    void redo() override;
    void undo() override;

private:
    enum class Kind { Insert, Remove, Exchange };
    struct Step {
        Kind kind;
        ItemPath at;
        Element element;
    };
    void run(Step& step, bool forward);

    NetworkTree& tree_;
    Select select_;
    Select showAdded_;
    ItemPath added_;
    bool keepPanel_ = false;
    std::vector<Step> steps_;
    ItemPath afterRedo_, afterUndo_;
};

}  // namespace kelvaro::configurator::mbus_editor
