#pragma once

#include <QDialog>

#include <functional>

#include "configurator/mbus_editor/network_edit.h"
#include "core/project/project_check.h"

class QTableWidget;

namespace kelvaro::configurator {

// Every problem of a project at once, one row each: how grave it is, where
// it is (the file and line, or the item of the network) and what is wrong.
// A double-click on a row of the network asks to open the editor there.
class ProjectCheckDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProjectCheckDialog(QWidget* parent = nullptr);

    // Called with the place of a network row that is double-clicked.
    std::function<void(const mbus_editor::ItemPath&)> openAt;

    void showCheck(const core::project::ProjectCheck& check);
    QTableWidget* table() const { return table_; }

private:
    void rowActivated(int row);

    QTableWidget* table_ = nullptr;
    std::vector<mbus_editor::ItemPath> places_;
};

}  // namespace kelvaro::configurator
