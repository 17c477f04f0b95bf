/*
 * Edits two lists of EMCY entries, one per tab, held in tables_ and mirrored by a list widget in
 * which row n stands for element n. Choosing a row copies the entry into the fields; New and
 * Modify build an entry back from the fields, and Delete removes it from both places. Field edits
 * that were not taken over by New or Modify are neither saved nor exported. Opening and import
 * replace tables_ as a whole and refill the widgets through fillLists().
 */
#include "configurator/gateway/tfemcy.h"

#include <QCheckBox>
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

#include "configurator/gateway/messages.h"
#include "core/gateway/messages.h"
#include "qt_text/qt_text.h"

namespace kelvaro::configurator {

namespace gw = core::gateway;

namespace {

namespace txt = gateway;

// The table's attributes, also the fields' object names.
constexpr std::array<const char*, gw::kEmcyTexts> kFieldNames = {
    "id_dev",       "mask_eq_ec",   "mask_eq_er",   "mask_eq_m1",   "mask_eq_m2",  "mask_eq_m3",
    "enmask_eq_ec", "enmask_eq_er", "enmask_eq_m1", "enmask_eq_m2", "enmask_eq_m3"};
// Ties the caption tables to the loops below, which run to kEmcyTexts and kMaxAlias. Alias 0 has
// its own caption, so kAliases needs one entry per alias from 1 up.
static_assert(txt::kEmcyFields.size() == gw::kEmcyTexts && txt::kAliases.size() == gw::kMaxAlias);

QString suffix(int tab) { return tab == 0 ? QStringLiteral("_A") : QStringLiteral("_B"); }

}  // namespace

// The order in which the two makeTab() calls run does not matter, since each touches just its own
// element of tab_. setUpTabs() has to come before layout() is used, because it installs the
// layout; the fixed size then keeps the user from resizing the dialog.
TFemcy::TFemcy(Services& services, QWidget* parent)
    : GatewayTableDialog(services, parent, gw::msg::kCaptionEmcy, gw::kEmcyTable) {
    setObjectName(QStringLiteral("Femcy"));
    setUpTabs(makeTab(0), qText(txt::kEmcyTabs[0]), makeTab(1), qText(txt::kEmcyTabs[1]));
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TFemcy::makeTab(int tab) {
    Tab& t = tab_[tab];
    auto* page = new QWidget;
    auto* outer = new QHBoxLayout(page);

    t.list = new QListWidget;
    t.list->setObjectName(QStringLiteral("ListBox") + suffix(tab));
    t.list->setAccessibleName(qText(txt::kEmcyList));
    t.list->setMaximumWidth(110);
    outer->addWidget(t.list);
    // A click on the line that is already current does not change the row, so this signal is
    // needed to reload its entry and drop unsaved field edits. The row signal below covers the
    // keyboard and setCurrentRow().
    connect(t.list, &QListWidget::itemClicked, this, [this, tab](QListWidgetItem* item) {
        ListBoxClick(tab, tab_[tab].list->row(item));
    });
    connect(t.list, &QListWidget::currentRowChanged, this, [this, tab](int row) { ListBoxClick(tab, row); });

    auto* right = new QVBoxLayout;
    auto* grid = new QGridLayout;
    // One index i links the caption, the object name, the widget and entry.texts[i]. Position 0 is
    // the identifier, which New and Modify read from fields[0].
    for (int i = 0; i < static_cast<int>(gw::kEmcyTexts); ++i) {
        t.fields[i] = addField(grid, i, 0, qText(txt::kEmcyFields[i].label),
                               QStringLiteral("E_") + QString::fromLatin1(kFieldNames[i]) + suffix(tab),
                               qText(txt::kEmcyFields[i].range));
    }
    right->addLayout(grid);

    t.enabled = new QCheckBox(qText(txt::kEmcyEnabled[tab]));
    t.enabled->setObjectName(QStringLiteral("CB_Enabled") + suffix(tab));
    right->addWidget(t.enabled);
    right->addWidget(makeAliasGroup(tab));
    right->addLayout(makeButtons(tab));
    outer->addLayout(right);
    return page;
}

// The alias choices: none, or one of the EMCY's bytes.
QWidget* TFemcy::makeAliasGroup(int tab) {
    Tab& t = tab_[tab];
    auto* group = new QGroupBox(qText(txt::kAliasUse));
    group->setObjectName(QStringLiteral("GB_Alias") + suffix(tab));
    auto* groupLayout = new QHBoxLayout(group);
    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel(qText(txt::kAliasFrom[tab])));
    texts->addWidget(new QLabel(qText(txt::kTranslateIn)));
    texts->addWidget(new QLabel(qText(txt::kAliasTo[tab])));
    texts->addStretch(1);
    groupLayout->addLayout(texts);
    auto* choices = new QGridLayout;
    for (int a = 0; a <= gw::kMaxAlias; ++a) {
        const QString caption = qText(a == 0 ? txt::kNoAlias[tab] : txt::kAliases[a - 1]);
        t.alias[a] = makeRadio(caption, QStringLiteral("RB_Alias%1").arg(a) + suffix(tab));
        // Fills columns of five: alias 7 lands in row 2, column 1. The buttons end up with the
        // group box as parent, which makes them exclusive without a QButtonGroup.
        choices->addWidget(t.alias[a], a % 5, a / 5);
    }
    groupLayout->addLayout(choices);
    return group;
}

QLayout* TFemcy::makeButtons(int tab) {
    const QString sfx = suffix(tab);
    auto* buttons = new QHBoxLayout;
    auto* newButton = makeButton(qText(txt::kNewEmcy), QStringLiteral("btn_New") + sfx);
    auto* deleteButton = makeButton(qText(txt::kDeleteEmcy), QStringLiteral("btn_Delete") + sfx);
    auto* modifyButton = makeButton(qText(txt::kModifyEmcy[tab]), QStringLiteral("btn_Modify") + sfx);
    buttons->addWidget(newButton);
    buttons->addWidget(deleteButton);
    buttons->addWidget(modifyButton);
    connect(newButton, &QPushButton::clicked, this, [this, tab] { btn_NewClick(tab); });
    connect(modifyButton, &QPushButton::clicked, this, [this, tab] { btn_ModifyClick(tab); });
    connect(deleteButton, &QPushButton::clicked, this, [this, tab] { btn_DeleteClick(tab); });
    return buttons;
}

// Empties the entries before the widgets, and blocks the list's signals so that clearing it does
// not call ListBoxClick().
void TFemcy::clearAll() {
    tables_ = {};
    for (Tab& t : tab_) {
        const QSignalBlocker block(t.list);
        t.list->clear();
        for (QLineEdit* field : t.fields) field->clear();
        t.enabled->setChecked(false);
        t.alias[0]->setChecked(true);
    }
}

// Lists the identifiers and shows the first entry of each non-empty tab.
void TFemcy::fillLists() {
    for (int tab = 0; tab < 2; ++tab) {
        QListWidget* box = tab_[tab].list;
        {
            const QSignalBlocker block(box);
            box->clear();
            for (const gw::TClEmcy& entry : list(tab)) box->addItem(qText(entry.id()));
        }
        // Stands outside the blocked scope on purpose: the row change must reach ListBoxClick(),
        // which fills the fields from the first entry. An empty list leaves the fields as
        // clearAll() left them.
        if (box->count() > 0) box->setCurrentRow(0);
    }
}

void TFemcy::rebuild() {
    clearAll();
    tabs_->setCurrentIndex(0);
    gw::EmcyRead read = gw::readEmcy(projectDir());
    tables_ = std::move(read.tables);
    fillLists();
    // Reported last, so the message appears over a dialog that is already filled or cleared.
    reportRead(read.status);
}

void TFemcy::ListBoxClick(int tab, int row) {
    // Row -1 arrives when the list loses its current line; the fields then keep their contents.
    if (row < 0 || row >= static_cast<int>(list(tab).size())) return;
    const gw::TClEmcy& entry = list(tab)[row];
    Tab& t = tab_[tab];
    for (std::size_t i = 0; i < gw::kEmcyTexts; ++i) t.fields[i]->setText(qText(entry.texts[i]));
    t.enabled->setChecked(entry.enabled);
    // An alias the editor does not offer leaves the choice as it is.
    if (entry.alias >= 0 && entry.alias <= gw::kMaxAlias) t.alias[entry.alias]->setChecked(true);
}

// Reads the fields without storing anything. The texts pass through fillEmptyTexts(), so the
// stored entry can differ from what was typed.
gw::TClEmcy TFemcy::entryFromFields(int tab) const {
    const Tab& t = tab_[tab];
    gw::TClEmcy entry;
    for (std::size_t i = 0; i < gw::kEmcyTexts; ++i) entry.texts[i] = textOf(t.fields[i]);
    gw::fillEmptyTexts(entry);
    entry.enabled = t.enabled->isChecked();
    for (int a = 0; a <= gw::kMaxAlias; ++a) {
        if (t.alias[a]->isChecked()) entry.alias = a;
    }
    return entry;
}

void TFemcy::btn_NewClick(int tab) {
    const std::string id = textOf(tab_[tab].fields[0]);
    if (!gw::emcyIdAccepted(list(tab), id)) {
        plainMessage(gw::msg::kIndexNotValid);
        return;
    }
    // The entry goes in before the list line: setCurrentRow() calls ListBoxClick(), which ignores
    // a row beyond the end of the entries. That call also reloads the fields, showing what
    // fillEmptyTexts() changed.
    list(tab).push_back(entryFromFields(tab));
    QListWidget* box = tab_[tab].list;
    box->addItem(qText(id));
    box->setCurrentRow(box->count() - 1);
}

void TFemcy::btn_ModifyClick(int tab) {
    QListWidget* box = tab_[tab].list;
    const int row = box->currentRow();
    if (row < 0 || !box->item(row)->isSelected()) return;
    const std::string id = textOf(tab_[tab].fields[0]);
    // An unchanged identifier skips the check. For a changed one the entry's own row is passed
    // along, which New does not do.
    if (qText(id) != box->item(row)->text() && !gw::emcyIdAccepted(list(tab), id, static_cast<std::size_t>(row))) {
        plainMessage(gw::msg::kIndexNotValid);
        return;
    }
    gw::TClEmcy entry = entryFromFields(tab);
    list(tab)[row] = entry;
    // Keeps the line equal to the stored identifier, since the next Modify compares against this
    // text.
    box->item(row)->setText(qText(entry.id()));
}

void TFemcy::btn_DeleteClick(int tab) {
    QListWidget* box = tab_[tab].list;
    const int row = box->currentRow();
    if (row < 0 || !box->item(row)->isSelected()) return;
    list(tab).erase(list(tab).begin() + row);
    // Taking out the current line makes a neighbour current; blocked, this does not load the
    // neighbour, and the fields keep the deleted entry's values, ready for New. Row -1 then makes
    // Modify and Delete do nothing until a line is chosen.
    const QSignalBlocker block(box);
    delete box->takeItem(row);
    box->setCurrentRow(-1);
    box->clearSelection();
}

// Writes to the folder it is given, not to projectDir(), because saveCopy() passes a scratch
// folder.
core::Result<void> TFemcy::save(const std::filesystem::path& folder) { return gw::writeEmcy(folder, tables_); }

std::vector<gw::Row> TFemcy::exportLines() const { return gw::emcyCsvLines(tables_); }

void TFemcy::clearForImport() { clearAll(); }

void TFemcy::importRecords(const std::vector<gw::Row>& records) {
    tables_ = gw::importEmcy(records);
    fillLists();
}

}  // namespace kelvaro::configurator
