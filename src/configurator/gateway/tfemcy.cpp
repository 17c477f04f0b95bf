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

#include "core/gateway/messages.h"

namespace kelvaro::configurator {

namespace gw = core::gateway;

namespace {

struct FieldLabel {
    const char* name;  // attribute, also the field's object name
    const char* label;
    const char* range;
};

constexpr FieldLabel kFields[gw::kEmcyTexts] = {
    {"id_dev", "ID_EMCY", "(1..127)"},
    {"mask_eq_ec", "Mask_error_code", "(0..65535)"},
    {"mask_eq_er", "MAsk_error_Reg", "(0..255)"},
    {"mask_eq_m1", "Mask_Manu1", "(0..65535)"},
    {"mask_eq_m2", "Mask_Manu2", "(0..65535)"},
    {"mask_eq_m3", "Mask_Manu3", "(0..255)"},
    {"enmask_eq_ec", "Enabled_mask_error_code", "(0..65535)"},
    {"enmask_eq_er", "Enabled_mask_error_Reg", "(0..255)"},
    {"enmask_eq_m1", "Enabled_Mask_Manu1", "(0..65535)"},
    {"enmask_eq_m2", "Enabled_Mask_Manu2", "(0..65535)"},
    {"enmask_eq_m3", "Enabled_Mask_Manu3", "(0..255)"},
};

constexpr const char* kAliasCaptions[gw::kMaxAlias + 1] = {
    nullptr,           "Error code byte  HIGH", "Error code byte LOW", "Error Reg",     "Manu1 byte HIGH",
    "Manu1 byte LOW", "Manu2 byte HIGH",        "Manu2 byte LOW",      "Manu3"};

QString suffix(int tab) { return tab == 0 ? QStringLiteral("_A") : QStringLiteral("_B"); }

}  // namespace

TFemcy::TFemcy(Services& services, QWidget* parent)
    : GatewayTableDialog(services, parent, gw::msg::kCaptionEmcy, gw::kEmcyTable) {
    setObjectName(QStringLiteral("Femcy"));
    setUpTabs(makeTab(0), QStringLiteral("From CAN A"), makeTab(1), QStringLiteral("From CAN B"));
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TFemcy::makeTab(int tab) {
    Tab& t = tab_[tab];
    const QString sfx = suffix(tab);
    auto* page = new QWidget;
    auto* outer = new QHBoxLayout(page);

    t.list = new QListWidget;
    t.list->setObjectName(QStringLiteral("ListBox") + sfx);
    t.list->setAccessibleName(QStringLiteral("EMCY list"));
    t.list->setMaximumWidth(110);
    outer->addWidget(t.list);
    connect(t.list, &QListWidget::itemClicked, this, [this, tab](QListWidgetItem* item) {
        ListBoxClick(tab, tab_[tab].list->row(item));
    });
    connect(t.list, &QListWidget::currentRowChanged, this, [this, tab](int row) { ListBoxClick(tab, row); });

    auto* right = new QVBoxLayout;
    auto* grid = new QGridLayout;
    for (int i = 0; i < static_cast<int>(gw::kEmcyTexts); ++i) {
        t.fields[i] = addField(grid, i, 0, QString::fromLatin1(kFields[i].label),
                               QStringLiteral("E_") + QString::fromLatin1(kFields[i].name) + sfx,
                               QString::fromLatin1(kFields[i].range));
    }
    right->addLayout(grid);

    t.enabled = new QCheckBox(tab == 0 ? QStringLiteral("Enabled_Traslate to CANB")
                                       : QStringLiteral("Enabled_Traslate to CANA"));
    t.enabled->setObjectName(QStringLiteral("CB_Enabled") + sfx);
    right->addWidget(t.enabled);

    auto* group = new QGroupBox(QStringLiteral("Allias use"));
    group->setObjectName(QStringLiteral("GB_Alias") + sfx);
    auto* groupLayout = new QHBoxLayout(group);
    auto* texts = new QVBoxLayout;
    texts->addWidget(new QLabel(tab == 0 ? QStringLiteral("ID CANA EMCY ") : QStringLiteral("ID CANB EMCY ")));
    texts->addWidget(new QLabel(QStringLiteral("Traslate in")));
    texts->addWidget(new QLabel(tab == 0 ? QStringLiteral("CANB EMCY at:") : QStringLiteral("CANA EMCY at:")));
    texts->addStretch(1);
    groupLayout->addLayout(texts);
    auto* choices = new QGridLayout;
    for (int a = 0; a <= gw::kMaxAlias; ++a) {
        const QString caption = a == 0 ? (tab == 0 ? QStringLiteral("No traslate ID CANA")
                                                   : QStringLiteral("No traslate ID CANB"))
                                       : QString::fromLatin1(kAliasCaptions[a]);
        t.alias[a] = makeRadio(caption, QStringLiteral("RB_Alias%1").arg(a) + sfx);
        choices->addWidget(t.alias[a], a % 5, a / 5);
    }
    groupLayout->addLayout(choices);
    right->addWidget(group);

    auto* buttons = new QHBoxLayout;
    auto* newButton = makeButton(QStringLiteral("New EMCY"), QStringLiteral("btn_New") + sfx);
    auto* deleteButton = makeButton(QStringLiteral("Delete EMCY"), QStringLiteral("btn_Delete") + sfx);
    auto* modifyButton = makeButton(tab == 0 ? QStringLiteral("Modify ENCY") : QStringLiteral("Modify EMCY"),
                                    QStringLiteral("btn_Modify") + sfx);
    buttons->addWidget(newButton);
    buttons->addWidget(deleteButton);
    buttons->addWidget(modifyButton);
    right->addLayout(buttons);
    connect(newButton, &QPushButton::clicked, this, [this, tab] { btn_NewClick(tab); });
    connect(modifyButton, &QPushButton::clicked, this, [this, tab] { btn_ModifyClick(tab); });
    connect(deleteButton, &QPushButton::clicked, this, [this, tab] { btn_DeleteClick(tab); });

    outer->addLayout(right);
    return page;
}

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
            for (const gw::TClEmcy& entry : list(tab)) box->addItem(qs(entry.id()));
        }
        if (box->count() > 0) box->setCurrentRow(0);
    }
}

void TFemcy::rebuild() {
    clearAll();
    tabs_->setCurrentIndex(0);
    gw::EmcyRead read = gw::readEmcy(projectDir());
    tables_ = std::move(read.tables);
    fillLists();
    reportRead(read.status);
}

void TFemcy::ListBoxClick(int tab, int row) {
    if (row < 0 || row >= static_cast<int>(list(tab).size())) return;
    const gw::TClEmcy& entry = list(tab)[row];
    Tab& t = tab_[tab];
    for (std::size_t i = 0; i < gw::kEmcyTexts; ++i) t.fields[i]->setText(qs(entry.texts[i]));
    t.enabled->setChecked(entry.enabled);
    // An alias the editor does not offer leaves the choice as it is.
    if (entry.alias >= 0 && entry.alias <= gw::kMaxAlias) t.alias[entry.alias]->setChecked(true);
}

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
    list(tab).push_back(entryFromFields(tab));
    QListWidget* box = tab_[tab].list;
    box->addItem(qs(id));
    box->setCurrentRow(box->count() - 1);
}

void TFemcy::btn_ModifyClick(int tab) {
    QListWidget* box = tab_[tab].list;
    const int row = box->currentRow();
    if (row < 0 || !box->item(row)->isSelected()) return;
    const std::string id = textOf(tab_[tab].fields[0]);
    if (qs(id) != box->item(row)->text() && !gw::emcyIdAccepted(list(tab), id, static_cast<std::size_t>(row))) {
        plainMessage(gw::msg::kIndexNotValid);
        return;
    }
    gw::TClEmcy entry = entryFromFields(tab);
    list(tab)[row] = entry;
    box->item(row)->setText(qs(entry.id()));
}

void TFemcy::btn_DeleteClick(int tab) {
    QListWidget* box = tab_[tab].list;
    const int row = box->currentRow();
    if (row < 0 || !box->item(row)->isSelected()) return;
    list(tab).erase(list(tab).begin() + row);
    const QSignalBlocker block(box);
    delete box->takeItem(row);
    box->setCurrentRow(-1);
    box->clearSelection();
}

core::Result<void> TFemcy::save(const std::filesystem::path& folder) { return gw::writeEmcy(folder, tables_); }

std::vector<gw::Row> TFemcy::exportLines() const { return gw::emcyCsvLines(tables_); }

void TFemcy::clearForImport() { clearAll(); }

void TFemcy::importRecords(const std::vector<gw::Row>& records) {
    tables_ = gw::importEmcy(records);
    fillLists();
}

}  // namespace kelvaro::configurator
