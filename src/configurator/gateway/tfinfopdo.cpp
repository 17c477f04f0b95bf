/*
 * Edits, per tab, the SDO entries that belong to the PDOs read from the project. The choice runs
 * in two steps: picking a PDO lists its entries, and picking an entry loads its index, subindex
 * and byte choices into the fields. New and Modify take the fields back into tables_ after
 * accepted() has checked them, while Copy and Paste move field contents through a clipboard kept
 * per tab. List rows serve directly as indexes into the pdos and sdos vectors, so lists and
 * vectors have to change together.
 */
#include "configurator/gateway/tfinfopdo.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <tuple>

#include "configurator/gateway/messages.h"
#include "core/gateway/messages.h"
#include "qt_text/qt_text.h"

namespace kelvaro::configurator {

namespace gw = core::gateway;

namespace {

namespace txt = gateway;

QString suffix(int tab) { return tab == 0 ? QStringLiteral("_A") : QStringLiteral("_B"); }

constexpr int kChoices = 9;  // "none", "B1" .. "B8"

}  // namespace

TFInfopdo::TFInfopdo(Services& services, QWidget* parent)
    : GatewayTableDialog(services, parent, gw::msg::kCaptionInfoPdo, gw::kStorePdoTable) {
    setObjectName(QStringLiteral("FInfopdo"));
    setUpTabs(makeTab(0), qText(txt::kStoreTabs[0]), makeTab(1), qText(txt::kStoreTabs[1]));
}

// Builds one row of byte choices and hands the button group back through the reference, which
// makeChoiceRow() binds to the tab's high or low member. The box owns the group.
QWidget* TFInfopdo::makeChoices(int tab, bool high, QButtonGroup*& group) {
    auto* box = new QGroupBox(qText(txt::kSelectedByte));
    const QString kind = high ? QStringLiteral("High") : QStringLiteral("Low");
    box->setObjectName(QStringLiteral("GB_") + kind + suffix(tab));
    auto* grid = new QGridLayout(box);
    group = new QButtonGroup(box);
    group->setExclusive(true);
    for (int c = 0; c < kChoices; ++c) {
        auto* radio = makeRadio(c == 0 ? qText(txt::kNoByte) : qText(txt::kByteChoice).arg(c),
                                QStringLiteral("RB_%1%2").arg(kind).arg(c) + suffix(tab));
        // The button id is the byte position itself, 0 for "none", so checkedId() can go straight
        // to poscompOf(). Choice 7 gets id 7 and lands in row 1, column 2.
        group->addButton(radio, c);
        grid->addWidget(radio, c / 5, c % 5);
    }
    return box;
}

QWidget* TFInfopdo::makeTab(int tab) {
    auto* page = new QWidget;
    auto* outer = new QHBoxLayout(page);
    outer->addLayout(makeLists(tab));

    Tab& t = tab_[tab];
    const QString sfx = suffix(tab);
    auto* right = new QVBoxLayout;
    auto* fields = new QGridLayout;
    t.index = addField(fields, 0, 0, qText(txt::kStoreIndex[tab]), QStringLiteral("E_Index") + sfx);
    t.subindex = addField(fields, 1, 0, qText(txt::kStoreSubindex[tab]), QStringLiteral("E_Subindex") + sfx);
    right->addLayout(fields);
    right->addLayout(makeChoiceRow(tab, true));
    right->addLayout(makeChoiceRow(tab, false));
    right->addLayout(makeButtons(tab));
    right->addStretch(1);
    outer->addLayout(right, 1);
    return page;
}

// The SDO list and the PDO list beside it.
QLayout* TFInfopdo::makeLists(int tab) {
    Tab& t = tab_[tab];
    auto* lists = new QGridLayout;
    auto* sdoLabel = new QLabel(qText(txt::kSdoList[tab]));
    t.sdoList = new QListWidget;
    t.sdoList->setObjectName(QStringLiteral("LB_Sdo") + suffix(tab));
    sdoLabel->setBuddy(t.sdoList);
    auto* pdoLabel = new QLabel(qText(txt::kPdoList[tab]));
    t.pdoList = new QListWidget;
    t.pdoList->setObjectName(QStringLiteral("LB_Pdo") + suffix(tab));
    pdoLabel->setBuddy(t.pdoList);
    lists->addWidget(sdoLabel, 0, 0);
    lists->addWidget(pdoLabel, 0, 1);
    lists->addWidget(new QLabel(qText(txt::kCorrelated)), 1, 1);
    lists->addWidget(t.sdoList, 2, 0);
    lists->addWidget(t.pdoList, 2, 1);
    t.sdoList->setMaximumWidth(110);
    t.pdoList->setMaximumWidth(140);
    // A click, and a move with the keyboard, choose the line.
    connect(t.pdoList, &QListWidget::itemClicked, this, [this, tab] { LB_PdoClick(tab); });
    // A click on the line already current emits no row change, so both signals are connected. One
    // click may thus run a handler twice, which is harmless because it merely reloads from
    // tables_.
    connect(t.sdoList, &QListWidget::itemClicked, this, [this, tab] { LB_SdoClick(tab); });
    connect(t.pdoList, &QListWidget::currentRowChanged, this, [this, tab] { LB_PdoClick(tab); });
    connect(t.sdoList, &QListWidget::currentRowChanged, this, [this, tab] { LB_SdoClick(tab); });
    return lists;
}

// Where the high or the low SDO byte goes: its caption and its choices.
QLayout* TFInfopdo::makeChoiceRow(int tab, bool high) {
    auto* row = new QHBoxLayout;
    auto* text = new QVBoxLayout;
    text->addWidget(new QLabel(qText(high ? txt::kTranslateIn : txt::kLowTranslateIn[tab])));
    text->addWidget(new QLabel(qText(high ? txt::kHighByte : txt::kLowByte)));
    row->addLayout(text);
    // The conditional yields a reference to the member itself, so makeChoices() stores the new
    // group in tab_. setChoices() and poscompFromChoices() need both groups to exist.
    row->addWidget(makeChoices(tab, high, high ? tab_[tab].high : tab_[tab].low));
    return row;
}

QLayout* TFInfopdo::makeButtons(int tab) {
    using Handler = void (TFInfopdo::*)(int);
    // Pairs caption, object name and slot in display order; a further button needs just a line
    // here and a slot taking the tab number, plus the larger array size.
    const std::array<std::tuple<const char*, const char*, Handler>, 5> buttons{{
        {txt::kNewSdo, "btn_New", &TFInfopdo::btn_NewClick},
        {txt::kModifySdo, "btn_Modify", &TFInfopdo::btn_ModifyClick},
        {txt::kDeleteSdo, "btn_Delete", &TFInfopdo::btn_DeleteClick},
        {txt::kCopySdo, "btn_Copy", &TFInfopdo::btn_CopyClick},
        {txt::kPasteSdo, "btn_Paste", &TFInfopdo::btn_PasteClick},
    }};
    auto* row = new QHBoxLayout;
    for (const auto& [text, name, handler] : buttons) {
        QPushButton* button = makeButton(qText(text), QString::fromLatin1(name) + suffix(tab));
        row->addWidget(button);
        // The handler is copied into the lambda by name because C++17 does not allow a structured
        // binding to be captured directly. The array is gone by the time a button is clicked.
        connect(button, &QPushButton::clicked, this, [this, tab, handler = handler] { (this->*handler)(tab); });
    }
    return row;
}

// A line can be current without being selected; that counts as no choice and gives -1, which the
// callers test before indexing.
int TFInfopdo::selectedPdo(int tab) const {
    const QListWidget* list = tab_[tab].pdoList;
    const int row = list->currentRow();
    return row >= 0 && list->item(row)->isSelected() ? row : -1;
}

int TFInfopdo::selectedSdo(int tab) const {
    const QListWidget* list = tab_[tab].sdoList;
    const int row = list->currentRow();
    return row >= 0 && list->item(row)->isSelected() ? row : -1;
}

std::string TFInfopdo::poscompFromChoices(int tab) const {
    // checkedId() is -1 when no button is checked; it is raised to 0, the same as "none".
    return gw::poscompOf(std::max(0, tab_[tab].high->checkedId()), std::max(0, tab_[tab].low->checkedId()));
}

// The reverse of poscompFromChoices(): splits the stored text into its two positions and checks a
// button for each. The groups are exclusive, so the former choice is cleared by this.
void TFInfopdo::setChoices(int tab, const std::string& poscomp) {
    const auto [high, low] = gw::byteChoices(poscomp);
    // Positions outside "none" .. "B8" (above 8, or negative from a negative
    // poscomp in the file) have no choice; they show as "none".
    auto choice = [](int value) { return value >= 0 && value < kChoices ? value : 0; };
    tab_[tab].high->button(choice(high))->setChecked(true);
    tab_[tab].low->button(choice(low))->setChecked(true);
}

void TFInfopdo::clearFields(int tab) {
    tab_[tab].index->clear();
    tab_[tab].subindex->clear();
    setChoices(tab, "0");
}

// The lists are cleared with their signals on. That is harmless, since the handlers return when no
// line is selected.
void TFInfopdo::rebuild() {
    tables_ = {};
    for (int tab = 0; tab < 2; ++tab) {
        tab_[tab].sdoList->clear();
        tab_[tab].pdoList->clear();
        clearFields(tab);
    }
    tabs_->setCurrentIndex(0);
    gw::StorePdoOpen open = gw::openStorePdo(projectDir());
    tables_ = std::move(open.tables);
    for (int tab = 0; tab < 2; ++tab) {
        // No PDO is selected here, so the SDO list stays empty until the user picks one.
        for (const gw::TClPdo& pdo : side(tab).pdos) tab_[tab].pdoList->addItem(qText(pdo.cobid));
    }
    for (const std::string& message : open.messages) plainMessage(message);
}

void TFInfopdo::LB_PdoClick(int tab) {
    const int pdo = selectedPdo(tab);
    if (pdo < 0) return;
    QListWidget* list = tab_[tab].sdoList;
    // Without the block, clearing and refilling could call LB_SdoClick() half way through. The
    // lines are numbered by position: three entries give 0, 1 and 2.
    const QSignalBlocker block(list);
    list->clear();
    for (std::size_t i = 0; i < side(tab).pdos[pdo].sdos.size(); ++i) list->addItem(qText(txt::kSdoItem).arg(i));
    // No entry is selected after the refill, so the fields must not go on showing one of the
    // former PDO.
    clearFields(tab);
}

void TFInfopdo::LB_SdoClick(int tab) {
    const int pdo = selectedPdo(tab);
    const int sdo = selectedSdo(tab);
    if (pdo < 0 || sdo < 0) return;
    const gw::TClSdo& entry = side(tab).pdos[pdo].sdos[sdo];
    tab_[tab].index->setText(qText(entry.index));
    tab_[tab].subindex->setText(qText(entry.subindex));
    setChoices(tab, entry.poscomp);
}

// Tells two failures apart: an outer error means the check itself could not be done, and a value
// inside the result is the text of a refusal. The except pair holds the PDO and SDO positions of
// the entry being modified; New passes none.
bool TFInfopdo::accepted(int tab, std::optional<std::pair<std::size_t, std::size_t>> except) {
    const auto refusal = gw::validateSdo(side(tab), textOf(tab_[tab].index), textOf(tab_[tab].subindex), except);
    if (!refusal) {
        errorMessage(refusal.error().message);
        return false;
    }
    if (*refusal) {
        plainMessage(**refusal);
        return false;
    }
    return true;
}

void TFInfopdo::btn_NewClick(int tab) {
    const int pdo = selectedPdo(tab);
    // Without a selected PDO the check is not even run, so no message appears.
    if (pdo < 0 || !accepted(tab, std::nullopt)) return;
    std::vector<gw::TClSdo>& sdos = side(tab).pdos[pdo].sdos;
    sdos.push_back(gw::TClSdo{textOf(tab_[tab].index), textOf(tab_[tab].subindex), poscompFromChoices(tab)});
    QListWidget* list = tab_[tab].sdoList;
    // The count is taken before the line is added: with two entries the new one is numbered 2 and
    // sits in row 2. The entry is already in the vector, as setCurrentRow() leads to
    // LB_SdoClick(), which reads it.
    list->addItem(qText(txt::kSdoItem).arg(list->count()));
    list->setCurrentRow(list->count() - 1);
}

void TFInfopdo::btn_ModifyClick(int tab) {
    const int pdo = selectedPdo(tab);
    const int sdo = selectedSdo(tab);
    if (pdo < 0 || sdo < 0) return;
    if (!accepted(tab, std::pair{static_cast<std::size_t>(pdo), static_cast<std::size_t>(sdo)})) return;
    // The list needs no update, because its lines show a position and not the contents.
    side(tab).pdos[pdo].sdos[sdo] =
        gw::TClSdo{textOf(tab_[tab].index), textOf(tab_[tab].subindex), poscompFromChoices(tab)};
}

void TFInfopdo::btn_DeleteClick(int tab) {
    const int pdo = selectedPdo(tab);
    const int sdo = selectedSdo(tab);
    if (pdo < 0 || sdo < 0) return;
    std::vector<gw::TClSdo>& sdos = side(tab).pdos[pdo].sdos;
    sdos.erase(sdos.begin() + sdo);
    QListWidget* list = tab_[tab].sdoList;
    // Keeps LB_SdoClick() from loading the neighbour that becomes current, so the fields retain
    // the deleted values. takeItem() passes ownership, hence the delete.
    const QSignalBlocker block(list);
    delete list->takeItem(sdo);
    list->setCurrentRow(-1);
}

// Copies the fields as they stand, even if they were never stored. rebuild() does not reset the
// clipboard, so it outlasts a reopening of the same dialog object.
void TFInfopdo::btn_CopyClick(int tab) {
    tab_[tab].clipboard = Clipboard{textOf(tab_[tab].index), textOf(tab_[tab].subindex), poscompFromChoices(tab)};
}

void TFInfopdo::btn_PasteClick(int tab) {
    // Nothing copied in this tab yet: nothing to paste.
    if (!tab_[tab].clipboard) return;
    // Fills just the fields; New or Modify must follow to check and store the values.
    const Clipboard& clip = *tab_[tab].clipboard;
    tab_[tab].index->setText(qText(clip.index));
    tab_[tab].subindex->setText(qText(clip.subindex));
    setChoices(tab, clip.poscomp);
}

core::Result<void> TFInfopdo::save(const std::filesystem::path& folder) { return gw::writeStorePdo(folder, tables_); }

std::vector<gw::Row> TFInfopdo::exportLines() const { return gw::storePdoCsvLines(tables_); }

// Leaves tables_ and the PDO lines in place, unlike the EMCY editor, because the import works on
// the existing tables.
void TFInfopdo::clearForImport() {
    for (int tab = 0; tab < 2; ++tab) {
        tab_[tab].sdoList->clear();
        // The entry list now belongs to no PDO; a PDO is chosen again first.
        tab_[tab].pdoList->setCurrentRow(-1);
        tab_[tab].pdoList->clearSelection();
        clearFields(tab);
    }
}

// Changes tables_ in place. The SDO lists were emptied before, and LB_PdoClick() fills them from
// the new state once a PDO is chosen.
void TFInfopdo::importRecords(const std::vector<gw::Row>& records) { gw::importStorePdo(tables_, records); }

}  // namespace kelvaro::configurator
