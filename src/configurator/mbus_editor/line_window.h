#pragma once

#include <QDialog>
#include <QSize>

#include <span>

#include "configurator/mbus_editor/mbus_job.h"

class QBoxLayout;
class QComboBox;
class QFormLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace kelvaro::configurator {

// What the scan and read windows share: the line they run a job on, the
// port and baud rate fields, the run row with its status line, and the
// table of results.
class LineWindow : public QDialog {
    Q_OBJECT
public:
    // Refills the port list; keeps what is typed.
    void refreshPorts();

protected:
    LineWindow(MbusLineService& line, QWidget* parent, const char* name, const char* caption);

    // A form whose first rows are the port (picked or typed) and the baud
    // rate; the window adds its own rows below.
    QFormLayout* lineForm();

    // Start, cancel and a progress bar in a row, with the status line below,
    // added to `layout`; the names are the controls' objectNames.
    struct RunNames {
        const char* start;
        const char* stop;
        const char* progress;
    };
    struct RunControls {
        QPushButton* start = nullptr;
        QPushButton* stop = nullptr;
        QProgressBar* progress = nullptr;
    };
    RunControls addRunControls(QBoxLayout* layout, const char* startText, const RunNames& names);

    // A read-only table with a header row of `columns` and no row numbers.
    QTableWidget* resultTable(const char* name, std::span<const char* const> columns, QSize minimum);

    MbusLineService& line_;
    MbusJob job_;
    QComboBox* CB_Port = nullptr;
    QComboBox* CB_Baud = nullptr;
    QLabel* L_Status = nullptr;
};

}  // namespace kelvaro::configurator
