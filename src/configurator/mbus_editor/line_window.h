#pragma once

// The parts the scan and read windows share: the line fields, the run row
// with its status line, and the table of results.

#include <QSize>
#include <QStringList>

#include <span>

class QBoxLayout;
class QComboBox;
class QFormLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QWidget;

namespace kelvaro::configurator {

// The port (picked or typed) and the baud rate, added as rows of `form`.
struct LineFields {
    QComboBox* port = nullptr;
    QComboBox* baud = nullptr;
};
LineFields addLineFields(QWidget* window, QFormLayout* form);

// Refills the port list, keeping what is typed; the baud rates are filled
// once, at the usual rate.
void fillLineFields(QComboBox* port, QComboBox* baud, const QStringList& ports);

// Start, cancel and a progress bar in a row, with the status line below,
// added to `layout`; the names are the controls' objectNames.
struct RunControls {
    QPushButton* start = nullptr;
    QPushButton* stop = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* status = nullptr;
};
struct RunNames {
    const char* start;
    const char* stop;
    const char* progress;
};
RunControls addRunControls(QWidget* window, QBoxLayout* layout, const char* startText, const RunNames& names);

// A read-only table with a header row of `columns` and no row numbers.
QTableWidget* makeResultTable(QWidget* window, const char* name, std::span<const char* const> columns, QSize minimum);

}  // namespace kelvaro::configurator
