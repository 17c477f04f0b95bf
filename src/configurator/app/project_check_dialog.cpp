#include "configurator/app/project_check_dialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "configurator/app/messages.h"
#include "configurator/common/path_text.h"
#include "core/project/messages.h"

namespace kelvaro::configurator {

namespace msg = app::messages;
using core::project::Problem;
using core::project::Severity;

namespace {

constexpr int kSeverityColumn = 0;
constexpr int kWhereColumn = 1;
constexpr int kProblemColumn = 2;

// Takes the leading "PART: " off `rest` when PART is what `matches` accepts.
template <typename Match>
bool takePart(std::string& rest, std::vector<std::string>& place, Match matches) {
    const auto end = rest.find(": ");
    if (end == std::string::npos || end == 0 || !matches(std::string_view(rest).substr(0, end))) return false;
    place.push_back(rest.substr(0, end));
    rest.erase(0, end + 2);
    return true;
}

mbus_editor::ItemPath placeOf(const Problem& p) {
    auto index = [](const std::optional<std::size_t>& i) { return i ? static_cast<int>(*i) : -1; };
    mbus_editor::ItemPath place;
    place.group = index(p.group);
    place.node = p.group ? index(p.node) : -1;
    place.variable = p.group && p.node ? index(p.variable) : -1;
    return place;
}

QTableWidgetItem* cell(const QString& text, const QString& tip) {
    auto* item = new QTableWidgetItem(text);
    item->setToolTip(tip);
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
    return item;
}

}  // namespace

// A message begins with where it is: the area ("device images"), the file
// or a path ending with it, the item with what the item is called on screen
// ("ED_Hour (E_ED_HH)", "group 1 (2400 baud, EVEN), node 2 (ID 5 - Pump)").
// Those parts make the Where column; the rest is the problem. A file known
// by its line alone (a fault of the XML) is placed by its line; an item
// that is the subject of the text stays in the text.
ProjectCheckDialog::Row ProjectCheckDialog::rowOf(const Problem& p) {
    std::string rest = p.message;
    std::vector<std::string> place;
    std::string_view area(core::project::messages::kImageProblem);
    area.remove_suffix(2);  // ": "
    const std::string& file = p.where.file;
    const std::string& item = p.where.item;
    takePart(rest, place, [&](std::string_view part) { return part == area; });
    takePart(rest, place, [&](std::string_view part) {
        return !file.empty() && (part == file || part.ends_with("/" + file) || part.ends_with("\\" + file));
    });
    const bool itemTaken = takePart(rest, place, [&](std::string_view part) {
        if (item.empty() || !part.starts_with(item)) return false;
        const std::string_view after = part.substr(item.size());
        return after.empty() || (after.starts_with(" (") && after.ends_with(")"));
    });

    std::string where;
    for (const auto& part : place) where += (where.empty() ? "" : ": ") + part;
    if (place.empty()) where = file;
    // An item the text begins with ("En_Log is missing") is its subject and
    // places it well enough.
    const bool placed = itemTaken || (!item.empty() && rest.starts_with(item + " "));
    if (!placed && p.where.line > 0) {
        std::string at = "line " + std::to_string(p.where.line);
        if (p.where.column > 0) at += ", column " + std::to_string(p.where.column);
        where += (where.empty() ? "" : ", ") + at;
        if (rest.ends_with(" at " + at)) rest.resize(rest.size() - at.size() - 4);
    } else if (!placed && !item.empty()) {
        where += (where.empty() ? "" : ": ") + item;
    }
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    return {qText(where), qText(rest)};
}

ProjectCheckDialog::ProjectCheckDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FProjectCheck"));
    setWindowTitle(qText(msg::kCheckProjectCaption));
    result_ = new QLabel(qText(msg::kNoProblemsFound), this);
    result_->setObjectName(QStringLiteral("L_CheckResult"));
    result_->hide();
    table_ = new QTableWidget(0, 3, this);
    table_->setObjectName(QStringLiteral("ProblemTable"));
    table_->setHorizontalHeaderLabels(
        {qText(msg::kCheckSeverityColumn), qText(msg::kCheckWhereColumn), qText(msg::kCheckMessageColumn)});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setWordWrap(true);
    table_->setTextElideMode(Qt::ElideNone);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->verticalHeader()->hide();
    // Rows grow with their wrapped text, also when the window is resized.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(kWhereColumn, QHeaderView::Interactive);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setMinimumSize(480, 160);
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { rowActivated(row); });

    auto* buttons = new QDialogButtonBox(this);
    auto* close = buttons->addButton(qText(msg::kCheckClose), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("CheckClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(result_);
    layout->addWidget(table_, 1);
    layout->addWidget(buttons);
    resize(900, 360);
}

void ProjectCheckDialog::showCheck(const core::project::ProjectCheck& check) {
    table_->setRowCount(0);
    places_.clear();
    for (const Problem& p : check.problems) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        const Row text = rowOf(p);
        const char* severity = p.severity == Severity::Error ? msg::kCheckError : msg::kCheckWarning;
        table_->setItem(row, kSeverityColumn, cell(qText(severity), {}));
        table_->setItem(row, kWhereColumn, cell(text.where, text.where));
        table_->setItem(row, kProblemColumn, cell(text.problem, qText(p.message)));
        places_.push_back(placeOf(p));
    }
    result_->setVisible(check.problems.empty());
    table_->resizeColumnToContents(kSeverityColumn);
    const QAbstractItemView* view = table_;
    whereWidth_ = std::max(view->sizeHintForColumn(kWhereColumn), table_->horizontalHeader()->sectionSizeHint(kWhereColumn));
    fitWhereColumn();
    if (!isVisible()) fitToRows();
}

// The place takes what it needs up to 360 pixels and a third of the window;
// longer places wrap like the problems.
void ProjectCheckDialog::fitWhereColumn() {
    table_->setColumnWidth(kWhereColumn, std::min({whereWidth_, 360, width() / 3}));
}

void ProjectCheckDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    fitWhereColumn();
}

// As wide as the screen allows up to 1100 pixels, and as high as the rows
// need (wrapped at that width), within 80 % of the screen.
void ProjectCheckDialog::fitToRows() {
    const QSize screen = this->screen() ? this->screen()->availableGeometry().size() : QSize(1280, 800);
    const int width = std::min(1100, screen.width() * 9 / 10);
    const int chrome = 120;  // margins, header, buttons
    const QFontMetrics metrics(table_->font());
    const int whereWidth = std::min({whereWidth_, 360, width / 3});
    const int problemWidth = width - 60 - table_->columnWidth(kSeverityColumn) - whereWidth;
    int rows = 0;
    for (int row = 0; row < table_->rowCount(); ++row) {
        int height = 0;
        for (int column : {kWhereColumn, kProblemColumn}) {
            const int columnWidth = column == kWhereColumn ? whereWidth : problemWidth;
            const QRect box = metrics.boundingRect(QRect(0, 0, std::max(columnWidth - 12, 40), 0),
                                                   Qt::TextWordWrap, table_->item(row, column)->text());
            height = std::max(height, box.height() + 8);
        }
        rows += height;
    }
    resize(width, std::clamp(rows + chrome, 300, screen.height() * 8 / 10));
}

void ProjectCheckDialog::rowActivated(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= places_.size()) return;
    const auto place = places_[static_cast<std::size_t>(row)];
    if (place.depth() > 0 && openAt) openAt(place);
}

}  // namespace kelvaro::configurator
