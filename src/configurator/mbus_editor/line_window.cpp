#include "configurator/mbus_editor/line_window.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/messages.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator {

namespace txt = mbus_editor;
using mbus_editor::named;
using mbus_editor::q;

namespace {
constexpr int kDefaultBaudIndex = 3;  // 2400
}

LineFields addLineFields(QWidget* window, QFormLayout* form) {
    LineFields fields;
    fields.port = named(new QComboBox(window), "CB_Port");
    fields.port->setEditable(true);
    fields.port->setMinimumWidth(220);
    fields.baud = named(new QComboBox(window), "CB_Baud");
    form->addRow(q(txt::kPortLabel), fields.port);
    form->addRow(q(txt::kBaudLabel), fields.baud);
    return fields;
}

void fillLineFields(QComboBox* port, QComboBox* baud, const QStringList& ports) {
    const QString typed = port->currentText();
    port->clear();
    port->addItems(ports);
    if (!typed.isEmpty()) port->setEditText(typed);
    if (baud->count() == 0) {
        for (auto text : core::mbus::kBaudRateTexts) baud->addItem(q(text));
        baud->setCurrentIndex(kDefaultBaudIndex);
    }
}

RunControls addRunControls(QWidget* window, QBoxLayout* layout, const char* startText, const RunNames& names) {
    RunControls run;
    run.start = mbus_editor::commandButton(window, names.start, startText);
    run.stop = mbus_editor::commandButton(window, names.stop, txt::kStop);
    run.progress = named(new QProgressBar(window), names.progress);
    auto* row = new QHBoxLayout;
    row->addWidget(run.start);
    row->addWidget(run.stop);
    row->addWidget(run.progress, 1);
    layout->addLayout(row);
    run.status = named(new QLabel(window), "L_Status");
    layout->addWidget(run.status);
    return run;
}

QTableWidget* makeResultTable(QWidget* window, const char* name, std::span<const char* const> columns, QSize minimum) {
    auto* table = named(new QTableWidget(0, static_cast<int>(columns.size()), window), name);
    QStringList headers;
    for (const char* h : columns) headers << q(h);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setMinimumSize(minimum);
    return table;
}

}  // namespace kelvaro::configurator
