/*
 * Builds the widgets that windows running a job on an M-Bus line have in common. The constructor
 * only names the window and ties line_ and job_ to the same line service; a derived window then
 * calls the builders. lineForm must run before refreshPorts, because CB_Port and CB_Baud are null
 * until it has created them. The run controls and the table go back to the caller, and nothing
 * here connects them to job_.
 */
#include "configurator/mbus_editor/line_window.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/messages.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator {

namespace txt = mbus_editor;
using mbus_editor::named;

namespace {

// Index into kBaudRateTexts counted from 0, so the fourth entry; reordering that table changes the
// default.
constexpr int kDefaultBaudIndex = 3;  // 2400

void fillLineFields(QComboBox* port, QComboBox* baud, const QStringList& ports) {
    // Read before clear(), which also empties the edit field.
    const QString typed = port->currentText();
    port->clear();
    port->addItems(ports);
    // Adding items to the empty box selects the first port, so typed text is put back last; with
    // nothing typed, the first port stays.
    if (!typed.isEmpty()) port->setEditText(typed);
    // Filled only once: a later refresh finds entries here and leaves the chosen rate alone.
    if (baud->count() == 0) {
        for (auto text : core::mbus::kBaudRateTexts) baud->addItem(qText(text));
        baud->setCurrentIndex(kDefaultBaudIndex);
    }
}

}  // namespace

LineWindow::LineWindow(MbusLineService& line, QWidget* parent, const char* name, const char* caption)
    : QDialog(parent), line_(line), job_(line) {
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(qText(caption));
}

void LineWindow::refreshPorts() { fillLineFields(CB_Port, CB_Baud, line_.portNames()); }

QFormLayout* LineWindow::lineForm() {
    auto* form = new QFormLayout;
    CB_Port = named(new QComboBox(this), "CB_Port");
    CB_Port->setEditable(true);
    CB_Port->setMinimumWidth(220);
    // lineEdit() is null until the box is editable, so setEditable(true) has to come first.
    CB_Port->lineEdit()->setPlaceholderText(qText(txt::kPortPlaceholder));
    CB_Baud = named(new QComboBox(this), "CB_Baud");
    form->addRow(qText(txt::kPortLabel), CB_Port);
    form->addRow(qText(txt::kBaudLabel), CB_Baud);
    return form;
}

LineWindow::RunControls LineWindow::addRunControls(QBoxLayout* layout, const char* startText, const RunNames& names) {
    RunControls run;
    run.start = mbus_editor::commandButton(this, names.start, startText);
    run.stop = mbus_editor::commandButton(this, names.stop, txt::kStop);
    run.progress = named(new QProgressBar(this), names.progress);
    auto* row = new QHBoxLayout;
    row->addWidget(run.start);
    row->addWidget(run.stop);
    row->addWidget(run.progress, 1);
    layout->addLayout(row);
    L_Status = named(new QLabel(this), "L_Status");
    layout->addWidget(L_Status);
    return run;
}

QTableWidget* LineWindow::resultTable(const char* name, std::span<const char* const> columns, QSize minimum) {
    auto* table = named(new QTableWidget(0, static_cast<int>(columns.size()), this), name);
    QStringList headers;
    for (const char* h : columns) headers << qText(h);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setMinimumSize(minimum);
    return table;
}

}  // namespace kelvaro::configurator
