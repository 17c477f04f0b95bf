/*
 * Shows what importing a meter list would add, with the problems found in it, and lets the user
 * accept or cancel. The constructor builds the dialog from the plan from top to bottom: summary,
 * space label, table, buttons. Making the table also collects the rows with problems in
 * problemRows_, which the buttons and nextProblem then use, so the table must come before the
 * buttons. The dialog imports nothing itself; it only closes as accepted or rejected.
 */
#include "configurator/mbus_editor/import_preview.h"

#include <QBoxLayout>
#include <QBrush>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/messages.h"
#include "core/mbus/messages.h"

namespace kelvaro::configurator::mbus_editor {

namespace {

// The order must match the header labels and the texts in makeTable; the problems come last
// because that column is the one stretched.
enum PreviewColumn { kLineColumn, kGroupColumn, kNodeColumn, kVariableColumn, kTypeColumn, kProblemsColumn };

const QColor kErrorColour(255, 225, 225);
const QColor kWarningColour(255, 245, 200);

// Cells cannot be edited but stay selectable, which nextProblem needs to find and move the
// selection.
QTableWidgetItem* cell(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

// The problems of one line: "Tariff: Error!! Tariff must be ...", one per
// line of text, and whether all of them are warnings.
struct LineProblems {
    QStringList texts;
    // Starts true and is combined with each problem's flag, so a single error among warnings makes
    // it false for good.
    bool warningsOnly = true;
};

// Gathers the problems by line number. The map keeps the lines in ascending order, which
// previewLines relies on, and within a line the problems keep the plan's order.
std::map<std::size_t, LineProblems> problemsByLine(const core::mbus::MeterListPlan& plan) {
    std::map<std::size_t, LineProblems> byLine;
    for (const auto& p : plan.problems) {
        auto& line = byLine[p.line];
        // A problem that belongs to no column shows its message alone, without the colon.
        line.texts << (p.column.empty() ? qText(p.message) : qText(p.column) + QStringLiteral(": ") + qText(p.message));
        line.warningsOnly = line.warningsOnly && p.warning;
    }
    return byLine;
}

// With errors, the text gives the rows and the errors; without, the rows, nodes and variables to
// be added. Warnings are added to either.
QString summary(const core::mbus::MeterListPlan& plan) {
    const std::size_t errors = plan.errorCount();
    QString text = errors > 0 ? qText(kPreviewBlocked).arg(plan.rows.size()).arg(errors)
                              : qText(kPreviewReady).arg(plan.rows.size()).arg(plan.nodes).arg(plan.variables);
    // Whatever is not an error is a warning: 5 problems with 2 errors leave 3 warnings. With none,
    // nothing is added.
    if (const std::size_t warnings = plan.problems.size() - errors; warnings > 0)
        text += qText(kPreviewWarnings).arg(warnings);
    return text;
}

// The lines the table shows: problems of lines that are not rows (the list
// as a whole, the header, a broken row) first, then the rows.
using PreviewLine = std::pair<std::size_t, const core::mbus::MeterListRow*>;
std::vector<PreviewLine> previewLines(const core::mbus::MeterListPlan& plan,
                                      const std::map<std::size_t, LineProblems>& byLine) {
    std::vector<PreviewLine> lines;
    // A line with problems but no row gets a null row pointer, which makeTable shows as blank
    // cells beside the problems.
    for (const auto& [line, texts] : byLine)
        if (std::none_of(plan.rows.begin(), plan.rows.end(), [&](const auto& r) { return r.line == line; }))
            lines.emplace_back(line, nullptr);
    // The pointers lead into plan.rows, so the result must not outlive the plan or be kept while
    // its rows change.
    for (const auto& row : plan.rows) lines.emplace_back(row.line, &row);
    return lines;
}

}  // namespace

TFImportPreview::TFImportPreview(const core::mbus::MeterListPlan& plan, const QString& source, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FImportPreview"));
    setWindowTitle(qText(kPreviewCaption) + QStringLiteral(" - ") + nativePath(toPath(source)));
    auto* layout = new QVBoxLayout(this);
    L_Summary = new QLabel(summary(plan), this);
    L_Summary->setObjectName(QStringLiteral("L_Summary"));
    layout->addWidget(L_Summary);
    // The label appears only when the plan has worked out the space.
    if (plan.space) layout->addWidget(makeSpaceLabel(*plan.space));
    // The stretch factor gives the table the height left over when the dialog grows.
    layout->addWidget(makeTable(plan), 1);
    layout->addLayout(makeButtons(plan));
    resize(1000, 560);
}

// Whether the network image will fit the device, in red when it will not.
QLabel* TFImportPreview::makeSpaceLabel(const core::mbus::ImageSpace& space) {
    // An image that takes exactly the limit still fits.
    const bool fits = space.needed <= space.limit;
    L_Image_Space = new QLabel(qText(fits ? core::mbus::messages::listImageFits(space.needed, space.limit, space.largeDevice)
                                      : core::mbus::messages::listImageTooLarge(space.needed, space.limit,
                                                                                space.largeDevice)),
                               this);
    L_Image_Space->setObjectName(QStringLiteral("L_Image_Space"));
    if (!fits) L_Image_Space->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    return L_Image_Space;
}

// Fills one table row for each preview line and notes the rows with problems. The plan is only
// read while the table is built; the cells hold their own texts.
QTableWidget* TFImportPreview::makeTable(const core::mbus::MeterListPlan& plan) {
    const auto byLine = problemsByLine(plan);
    const auto lines = previewLines(plan, byLine);
    TW_Preview = new QTableWidget(static_cast<int>(lines.size()), 6, this);
    TW_Preview->setObjectName(QStringLiteral("TW_Preview"));
    TW_Preview->setHorizontalHeaderLabels({qText(kPreviewLine), qText(kPreviewGroup), qText(kPreviewNode), qText(kPreviewVariable),
                                           qText(kPreviewType), qText(kPreviewProblems)});
    TW_Preview->verticalHeader()->hide();
    TW_Preview->setSelectionBehavior(QAbstractItemView::SelectRows);
    TW_Preview->setWordWrap(true);
    TW_Preview->setTextElideMode(Qt::ElideNone);
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const auto& [line, row] = lines[static_cast<std::size_t>(r)];
        const auto found = byLine.find(line);
        // Points into byLine, which lives until the method ends.
        const LineProblems* problems = found != byLine.end() ? &found->second : nullptr;
        const QStringList texts = {line > 0 ? QString::number(line) : QString(),
                                   row ? qText(row->group) : QString(),
                                   row ? qText(row->node) : QString(),
                                   row ? qText(row->variable) : QString(),
                                   row ? qText(row->type) : QString(),
                                   problems ? problems->texts.join(QLatin1Char('\n')) : QString()};
        for (int c = 0; c < texts.size(); ++c) {
            auto* item = cell(texts[c]);
            if (problems) {
                // The whole row is coloured, not just the last cell, and each of its cells shows
                // the problems as its tip.
                item->setBackground(QBrush(problems->warningsOnly ? kWarningColour : kErrorColour));
                item->setToolTip(texts[kProblemsColumn]);
            }
            TW_Preview->setItem(r, c, item);
        }
        // Rows are visited from the top, so problemRows_ ends up sorted, as the binary search in
        // nextProblem requires.
        if (problems) problemRows_.push_back(r);
    }
    // Comes after the cells are filled, since the widths are measured from their texts.
    fitColumns();
    return TW_Preview;
}

// The short columns fit their texts (up to a third of the width); the
// problems take the rest and wrap, so each one is read whole.
void TFImportPreview::fitColumns() {
    TW_Preview->resizeColumnsToContents();
    for (int c = kLineColumn; c < kProblemsColumn; ++c)
        TW_Preview->setColumnWidth(c, std::min(TW_Preview->columnWidth(c), 260));
    TW_Preview->setColumnWidth(kProblemsColumn, 200);  // the stretch widens it to what is left
    TW_Preview->horizontalHeader()->setStretchLastSection(true);
    // Rows follow their wrapped text whenever the width changes.
    TW_Preview->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

QLayout* TFImportPreview::makeButtons(const core::mbus::MeterListPlan& plan) {
    auto* buttons = new QHBoxLayout;
    btn_Next_Problem = new QPushButton(qText(kPreviewNextProblem), this);
    btn_Next_Problem->setObjectName(QStringLiteral("btn_Next_Problem"));
    // Reads what makeTable collected; built before the table, the button would stay disabled.
    btn_Next_Problem->setEnabled(!problemRows_.empty());
    buttons->addWidget(btn_Next_Problem);
    buttons->addStretch(1);
    btn_Import_Add = new QPushButton(qText(kPreviewAdd), this);
    btn_Import_Add->setObjectName(QStringLiteral("btn_Import_Add"));
    // Nothing can be added from a blocked plan or from one without rows; warnings show in the
    // table but have no check of their own here.
    btn_Import_Add->setEnabled(!plan.blocked() && !plan.rows.empty());
    btn_Import_Cancel = new QPushButton(qText(kPreviewCancel), this);
    btn_Import_Cancel->setObjectName(QStringLiteral("btn_Import_Cancel"));
    buttons->addWidget(btn_Import_Add);
    buttons->addWidget(btn_Import_Cancel);
    connect(btn_Next_Problem, &QPushButton::clicked, this, &TFImportPreview::nextProblem);
    connect(btn_Import_Add, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_Import_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    return buttons;
}

// Selects the first row with a problem below the selected one (or from the
// top), from the top again after the last.
void TFImportPreview::nextProblem() {
    if (problemRows_.empty()) return;
    const auto selected = TW_Preview->selectionModel()->selectedRows();
    // Without a selection, -1 lies before row 0, so the search starts at the top.
    const int current = selected.isEmpty() ? -1 : selected.front().row();
    // Finds the first problem row strictly below the current one. With problems in rows 2, 5 and
    // 9, row 5 leads to 9, row 9 finds nothing and goes back to 2, and a row between them, such as
    // 3, leads to 5.
    const auto next = std::upper_bound(problemRows_.begin(), problemRows_.end(), current);
    const int row = next != problemRows_.end() ? *next : problemRows_.front();
    // The table selects whole rows, so this selects the row that the next call starts from.
    TW_Preview->setCurrentCell(row, kProblemsColumn);
    TW_Preview->scrollToItem(TW_Preview->item(row, kProblemsColumn), QAbstractItemView::PositionAtCenter);
    // Takes the focus from the button, so the arrow keys then move through the table.
    TW_Preview->setFocus();
}

}  // namespace kelvaro::configurator::mbus_editor
