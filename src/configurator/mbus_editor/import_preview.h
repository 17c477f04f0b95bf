#pragma once

#include <QDialog>

#include <vector>

#include "core/mbus/meter_list.h"

class QLabel;
class QLayout;
class QPushButton;
class QTableWidget;

namespace kelvaro::configurator::mbus_editor {

// Shows what a meter list would add, one line per row with the row's
// problems (wrapped, and whole in the tooltip), and what the network image
// will need; "add" is offered only when there is no error. "Next problem"
// walks from one row with problems to the next.
class TFImportPreview : public QDialog {
    Q_OBJECT
public:
    TFImportPreview(const core::mbus::MeterListPlan& plan, const QString& source, QWidget* parent = nullptr);

private:
    QLabel* makeSpaceLabel(const core::mbus::ImageSpace& space);
    QTableWidget* makeTable(const core::mbus::MeterListPlan& plan);
    void fitColumns();
    QLayout* makeButtons(const core::mbus::MeterListPlan& plan);
    void nextProblem();

    QLabel* L_Summary = nullptr;
    QLabel* L_Image_Space = nullptr;
    QPushButton* btn_Next_Problem = nullptr;
    QTableWidget* TW_Preview = nullptr;
    QPushButton* btn_Import_Add = nullptr;
    QPushButton* btn_Import_Cancel = nullptr;
    std::vector<int> problemRows_;  // the table rows with problems, in order
};

}  // namespace kelvaro::configurator::mbus_editor
