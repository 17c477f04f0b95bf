#pragma once

#include <QDialog>

#include <functional>

#include "configurator/mbus_editor/network_edit.h"
#include "core/project/project_check.h"

class QLabel;
class QTableWidget;

namespace kelvaro::configurator {

// Every problem of a project at once, one row each: how grave it is, where
// it is (the file and the item, or the line) and what is wrong, the place
// not repeated in the text. Long texts wrap, and each cell holds its whole
// text as a tooltip. A double-click on a row of the network asks to open the
// editor there. With no problem left the dialog says so.
class ProjectCheckDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProjectCheckDialog(QWidget* parent = nullptr);

    // Called with the place of a network row that is double-clicked.
    std::function<void(const mbus_editor::ItemPath&)> openAt;

    // Fills the list. While the dialog is hidden it also takes a size that
    // shows the rows (within the screen); once shown, the user's size stays.
    void showCheck(const core::project::ProjectCheck& check);
    QTableWidget* table() const { return table_; }

    // A problem's message split into its place and what is wrong.
    struct Row {
        QString where;
        QString problem;
    };
    static Row rowOf(const core::project::Problem& problem);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rowActivated(int row);
    void fitWhereColumn();
    void fitToRows();

    QLabel* result_ = nullptr;
    QTableWidget* table_ = nullptr;
    std::vector<mbus_editor::ItemPath> places_;
    int whereWidth_ = 0;  // what the longest place needs
};

}  // namespace kelvaro::configurator
