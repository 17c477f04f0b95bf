/*
 * Shows two PDO tables in two tabbed grids and lets the user edit them in place. The grids' cells
 * are the only store: loading, clearing and import all go through showTables, while saving and
 * export read the cells back through tables(). Row 0 and column 0 of a grid are fixed labels, so
 * value [r][c] of a table sits in cell (r + 1, c + 1), and both directions must keep that offset.
 */
#include "configurator/gateway/tfpdo.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

#include "configurator/common/path_text.h"
#include "configurator/gateway/messages.h"
#include "core/gateway/messages.h"
#include "qt_text/qt_text.h"

namespace kelvaro::configurator {

namespace gw = core::gateway;
namespace txt = gateway;

namespace {

constexpr int kColumns = static_cast<int>(txt::kPdoHeader.size());  // the row number and the five attributes
constexpr int kRows = 1 + static_cast<int>(gw::kPdoGridRows);

// A cell that was never written has no item, and reads as empty text.
QString cellText(const QTableWidget* grid, int row, int column) {
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Reuses the cell's item where there is one; a new item keeps Qt's default flags, so the user can
// edit it.
void setCell(QTableWidget* grid, int row, int column, const QString& text) {
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    item->setText(text);
}

}  // namespace

TFpdo::TFpdo(Services& services, QWidget* parent)
    : GatewayTableDialog(services, parent, gw::msg::kCaptionPdo, gw::kRpdoTable) {
    setObjectName(QStringLiteral("Fpdo"));
    gridA_ = makeGrid(QStringLiteral("SG_PdoA"));
    gridB_ = makeGrid(QStringLiteral("SG_PdoB"));
    setUpTabs(gridA_, qText(txt::kPdoTabs[0]), gridB_, qText(txt::kPdoTabs[1]));
    resize(640, 420);
}

QTableWidget* TFpdo::makeGrid(const QString& objectName) {
    auto* grid = new QTableWidget(kRows, kColumns);
    grid->setObjectName(objectName);
    grid->setAccessibleName(objectName);
    // The header row and the row numbers are cells of the grid itself, fixed
    // and not editable, as in a string grid.
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const QBrush fixed = grid->palette().button();
    for (int c = 0; c < kColumns; ++c) {
        auto* item = new QTableWidgetItem(qText(txt::kPdoHeader[c]));
        // Enabled alone leaves out the editable and selectable flags, which is what fixes the
        // cell.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(fixed);
        grid->setItem(0, c, item);
    }
    setDataRows(grid, kRows - 1);
    return grid;
}

// The count leaves out the header row, so ten data rows make a grid of eleven, numbered 0 to 9 in
// column 0. Rows that already have a number keep it; only rows added by growing get a new item.
void TFpdo::setDataRows(QTableWidget* grid, int count) {
    grid->setRowCount(count + 1);
    const QBrush fixed = grid->palette().button();
    for (int r = 1; r <= count; ++r) {
        if (grid->item(r, 0)) continue;
        auto* item = new QTableWidgetItem(QString::number(r - 1));
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(fixed);
        grid->setItem(r, 0, item);
    }
}

void TFpdo::resizeEvent(QResizeEvent* event) {
    GatewayTableDialog::resizeEvent(event);
    for (QTableWidget* grid : {gridA_, gridB_}) {
        // Hidden tabs have not been laid out; they take the width of the
        // tab shown.
        const int width = tabs_->currentWidget()->width();
        // An equal share of the page for each column, less 5 pixels. With six columns and a page
        // 628 wide, 104.67 rounds to 105 and gives 100. A page too narrow for a positive size
        // leaves the columns as they are.
        const int size = static_cast<int>(std::lround(static_cast<double>(width) / kColumns)) - 5;
        if (size > 0) grid->horizontalHeader()->setDefaultSectionSize(size);
    }
}

void TFpdo::showTables(const gw::RpdoTables& tables) {
    for (const bool isA : {true, false}) {
        QTableWidget* grid = isA ? gridA_ : gridB_;
        const gw::PdoGrid& rows = isA ? tables.a : tables.b;
        // The rows must exist before the cells are set, because QTableWidget takes no item outside
        // its range.
        setDataRows(grid, static_cast<int>(rows.rows.size()));
        for (int r = 0; r < static_cast<int>(rows.rows.size()); ++r) {
            for (int c = 0; c < 5; ++c) setCell(grid, r + 1, c + 1, qText(rows.rows[r][c]));
        }
    }
}

// The reverse of showTables: the number of rows comes from the grid, less its header row, and
// blank cells become empty strings.
gw::RpdoTables TFpdo::tables() const {
    gw::RpdoTables tables;
    for (const bool isA : {true, false}) {
        const QTableWidget* grid = isA ? gridA_ : gridB_;
        gw::PdoGrid& rows = isA ? tables.a : tables.b;
        rows.rows.resize(static_cast<std::size_t>(grid->rowCount() - 1));
        for (int r = 0; r + 1 < grid->rowCount(); ++r) {
            for (int c = 0; c < 5; ++c) rows.rows[r][c] = utf8Text(cellText(grid, r + 1, c + 1));
        }
        // Blank rows count too, as each grid row is copied.
        rows.filled = rows.rows.size();
    }
    return tables;
}

// Empties the grids before reading, then shows what was read whatever the status, and reports the
// status last, when the grids already hold the result.
void TFpdo::rebuild() {
    showTables({});
    tabs_->setCurrentIndex(0);
    const gw::RpdoRead read = gw::readRpdo(projectDir());
    showTables(read.tables);
    reportRead(read.status);
}

core::Result<void> TFpdo::save(const std::filesystem::path& folder) { return gw::writeRpdo(folder, tables()); }

std::vector<gw::Row> TFpdo::exportLines() const { return gw::rpdoCsvLines(tables()); }

void TFpdo::clearForImport() { showTables({}); }

// The imported tables replace the contents of both grids; nothing is merged.
void TFpdo::importRecords(const std::vector<gw::Row>& records) { showTables(gw::importRpdo(records)); }

}  // namespace kelvaro::configurator
