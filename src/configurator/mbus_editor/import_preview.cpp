#include "configurator/mbus_editor/import_preview.h"

#include <QBoxLayout>
#include <QBrush>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <map>
#include <vector>

#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/messages.h"

namespace kelvaro::configurator::mbus_editor {

namespace {

QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// "Tariff: Error!! Tariff must be ...", one per line.
std::map<std::size_t, QStringList> problemsByLine(const core::mbus::MeterListPlan& plan) {
    std::map<std::size_t, QStringList> byLine;
    for (const auto& p : plan.problems)
        byLine[p.line] << (p.column.empty() ? q(p.message) : q(p.column) + QStringLiteral(": ") + q(p.message));
    return byLine;
}

}  // namespace

TFImportPreview::TFImportPreview(const core::mbus::MeterListPlan& plan, const QString& source, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FImportPreview"));
    setWindowTitle(q(kPreviewCaption) + QStringLiteral(" - ") + source);
    auto* layout = new QVBoxLayout(this);
    const bool blocked = !plan.problems.empty();
    L_Summary = new QLabel(blocked ? q(kPreviewBlocked).arg(plan.rows.size()).arg(plan.problems.size())
                                   : q(kPreviewReady).arg(plan.rows.size()).arg(plan.nodes).arg(plan.variables),
                           this);
    L_Summary->setObjectName(QStringLiteral("L_Summary"));
    layout->addWidget(L_Summary);

    auto byLine = problemsByLine(plan);
    // Problems of lines that are not rows (the header, a broken row) first.
    std::vector<std::pair<std::size_t, const core::mbus::MeterListRow*>> lines;
    for (const auto& [line, texts] : byLine)
        if (std::none_of(plan.rows.begin(), plan.rows.end(), [&](const auto& r) { return r.line == line; }))
            lines.emplace_back(line, nullptr);
    for (const auto& row : plan.rows) lines.emplace_back(row.line, &row);

    TW_Preview = new QTableWidget(static_cast<int>(lines.size()), 5, this);
    TW_Preview->setObjectName(QStringLiteral("TW_Preview"));
    TW_Preview->setHorizontalHeaderLabels(
        {q(kPreviewLine), q(kPreviewGroup), q(kPreviewNode), q(kPreviewVariable), q(kPreviewProblems)});
    TW_Preview->verticalHeader()->hide();
    TW_Preview->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const auto& [line, row] = lines[static_cast<std::size_t>(r)];
        const QStringList problems = byLine[line];
        const QStringList texts = {QString::number(line), row ? q(row->group) : QString(), row ? q(row->node) : QString(),
                                   row ? q(row->variable) : QString(), problems.join(QLatin1Char('\n'))};
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = cell(texts[c]);
            if (!problems.isEmpty()) item->setBackground(QBrush(QColor(255, 225, 225)));
            TW_Preview->setItem(r, c, item);
        }
    }
    TW_Preview->setWordWrap(false);
    TW_Preview->resizeColumnsToContents();
    TW_Preview->resizeRowsToContents();
    layout->addWidget(TW_Preview, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btn_Import_Add = new QPushButton(q(kPreviewAdd), this);
    btn_Import_Add->setObjectName(QStringLiteral("btn_Import_Add"));
    btn_Import_Add->setEnabled(!blocked && !plan.rows.empty());
    btn_Import_Cancel = new QPushButton(q(kPreviewCancel), this);
    btn_Import_Cancel->setObjectName(QStringLiteral("btn_Import_Cancel"));
    buttons->addWidget(btn_Import_Add);
    buttons->addWidget(btn_Import_Cancel);
    layout->addLayout(buttons);
    connect(btn_Import_Add, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_Import_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 480);
}

}  // namespace kelvaro::configurator::mbus_editor
