#pragma once

#include <QDialog>

#include "core/mbus/meter_list.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace kelvaro::configurator::mbus_editor {

// Shows what a meter list would add, one line per row with the row's
// problems; "add" is offered only when there is none.
class TFImportPreview : public QDialog {
    Q_OBJECT
public:
    TFImportPreview(const core::mbus::MeterListPlan& plan, const QString& source, QWidget* parent = nullptr);

private:
    QLabel* L_Summary = nullptr;
    QTableWidget* TW_Preview = nullptr;
    QPushButton* btn_Import_Add = nullptr;
    QPushButton* btn_Import_Cancel = nullptr;
};

}  // namespace kelvaro::configurator::mbus_editor
