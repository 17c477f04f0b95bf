#include "configurator/app/project_check_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "configurator/app/messages.h"
#include "configurator/common/path_text.h"

namespace kelvaro::configurator {

namespace msg = app::messages;
using core::project::Problem;
using core::project::Severity;

namespace {

QString whereText(const Problem& p) {
    if (p.group) return QString::fromStdString(p.where.item);
    QString text = QString::fromStdString(p.where.file);
    if (p.where.line > 0) text += QStringLiteral(":%1").arg(p.where.line);
    if (p.where.line > 0 && p.where.column > 0) text += QStringLiteral(":%1").arg(p.where.column);
    if (!p.where.item.empty() && p.where.line <= 0)
        text += QStringLiteral(" (") + QString::fromStdString(p.where.item) + QStringLiteral(")");
    return text;
}

mbus_editor::ItemPath placeOf(const Problem& p) {
    auto index = [](const std::optional<std::size_t>& i) { return i ? static_cast<int>(*i) : -1; };
    mbus_editor::ItemPath place;
    place.group = index(p.group);
    place.node = p.group ? index(p.node) : -1;
    place.variable = p.group && p.node ? index(p.variable) : -1;
    return place;
}

}  // namespace

ProjectCheckDialog::ProjectCheckDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FProjectCheck"));
    setWindowTitle(qText(msg::kCheckProjectCaption));
    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("ProblemTable"));
    table_->setHorizontalHeaderLabels(
        {qText(msg::kCheckSeverityColumn), qText(msg::kCheckWhereColumn), qText(msg::kCheckMessageColumn)});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setMinimumSize(760, 260);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { rowActivated(row); });

    auto* buttons = new QDialogButtonBox(this);
    auto* close = buttons->addButton(qText(msg::kCheckClose), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CheckClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addWidget(buttons);
}

void ProjectCheckDialog::showCheck(const core::project::ProjectCheck& check) {
    table_->setRowCount(0);
    places_.clear();
    for (const Problem& p : check.problems) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        const char* severity = p.severity == Severity::Error ? msg::kCheckError : msg::kCheckWarning;
        table_->setItem(row, 0, new QTableWidgetItem(qText(severity)));
        table_->setItem(row, 1, new QTableWidgetItem(whereText(p)));
        table_->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(p.message)));
        places_.push_back(placeOf(p));
    }
    table_->resizeColumnsToContents();
}

void ProjectCheckDialog::rowActivated(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= places_.size()) return;
    const auto place = places_[static_cast<std::size_t>(row)];
    if (place.depth() > 0 && openAt) openAt(place);
}

}  // namespace kelvaro::configurator
