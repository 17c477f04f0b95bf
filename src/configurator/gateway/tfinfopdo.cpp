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

#include "core/gateway/messages.h"

namespace kelvaro::configurator {

namespace gw = core::gateway;

namespace {

QString suffix(int tab) { return tab == 0 ? QStringLiteral("_A") : QStringLiteral("_B"); }

constexpr int kChoices = 9;  // "none", "B1" .. "B8"

}  // namespace

TFInfopdo::TFInfopdo(Services& services, QWidget* parent)
    : GatewayTableDialog(services, parent, gw::msg::kCaptionInfoPdo, gw::kStorePdoTable) {
    setObjectName(QStringLiteral("FInfopdo"));
    setUpTabs(makeTab(0), QStringLiteral("CanA"), makeTab(1), QStringLiteral("CanB"));
}

QWidget* TFInfopdo::makeChoices(int tab, bool high, QButtonGroup*& group) {
    auto* box = new QGroupBox(QStringLiteral("Selected PDO Byte"));
    const QString kind = high ? QStringLiteral("High") : QStringLiteral("Low");
    box->setObjectName(QStringLiteral("GB_") + kind + suffix(tab));
    auto* grid = new QGridLayout(box);
    group = new QButtonGroup(box);
    group->setExclusive(true);
    for (int c = 0; c < kChoices; ++c) {
        auto* radio = makeRadio(c == 0 ? QStringLiteral("none") : QStringLiteral("B%1").arg(c),
                                QStringLiteral("RB_%1%2").arg(kind).arg(c) + suffix(tab));
        group->addButton(radio, c);
        grid->addWidget(radio, c / 5, c % 5);
    }
    return box;
}

QWidget* TFInfopdo::makeTab(int tab) {
    Tab& t = tab_[tab];
    const QString sfx = suffix(tab);
    const bool a = tab == 0;
    auto* page = new QWidget;
    auto* outer = new QHBoxLayout(page);

    auto* lists = new QGridLayout;
    auto* sdoLabel = new QLabel(a ? QStringLiteral("SDO CANB") : QStringLiteral("SDO CANA"));
    t.sdoList = new QListWidget;
    t.sdoList->setObjectName(QStringLiteral("LB_Sdo") + sfx);
    sdoLabel->setBuddy(t.sdoList);
    auto* pdoLabel = new QLabel(a ? QStringLiteral("Index PDO in CANA") : QStringLiteral("Index PDO in CANB"));
    t.pdoList = new QListWidget;
    t.pdoList->setObjectName(QStringLiteral("LB_Pdo") + sfx);
    pdoLabel->setBuddy(t.pdoList);
    lists->addWidget(sdoLabel, 0, 0);
    lists->addWidget(pdoLabel, 0, 1);
    lists->addWidget(new QLabel(QStringLiteral("Correlated")), 1, 1);
    lists->addWidget(t.sdoList, 2, 0);
    lists->addWidget(t.pdoList, 2, 1);
    t.sdoList->setMaximumWidth(110);
    t.pdoList->setMaximumWidth(140);
    outer->addLayout(lists);
    // A click, and a move with the keyboard, choose the line.
    connect(t.pdoList, &QListWidget::itemClicked, this, [this, tab] { LB_PdoClick(tab); });
    connect(t.sdoList, &QListWidget::itemClicked, this, [this, tab] { LB_SdoClick(tab); });
    connect(t.pdoList, &QListWidget::currentRowChanged, this, [this, tab] { LB_PdoClick(tab); });
    connect(t.sdoList, &QListWidget::currentRowChanged, this, [this, tab] { LB_SdoClick(tab); });

    auto* right = new QVBoxLayout;
    auto* fields = new QGridLayout;
    t.index = addField(fields, 0, 0, a ? QStringLiteral("Index SDO CANB") : QStringLiteral("Index SDO CANA"),
                       QStringLiteral("E_Index") + sfx);
    t.subindex = addField(fields, 1, 0,
                          a ? QStringLiteral("Subindex SDO CANB") : QStringLiteral("Subindex SDO CANA"),
                          QStringLiteral("E_Subindex") + sfx);
    right->addLayout(fields);

    auto* highRow = new QHBoxLayout;
    auto* highText = new QVBoxLayout;
    highText->addWidget(new QLabel(QStringLiteral("Traslate in")));
    highText->addWidget(new QLabel(QStringLiteral("High SDO Byte")));
    highRow->addLayout(highText);
    highRow->addWidget(makeChoices(tab, true, t.high));
    right->addLayout(highRow);

    auto* lowRow = new QHBoxLayout;
    auto* lowText = new QVBoxLayout;
    lowText->addWidget(new QLabel(a ? QStringLiteral("Trsalete in") : QStringLiteral("Traslate in")));
    lowText->addWidget(new QLabel(QStringLiteral("Low SDO Byte")));
    lowRow->addLayout(lowText);
    lowRow->addWidget(makeChoices(tab, false, t.low));
    right->addLayout(lowRow);

    auto* buttons = new QHBoxLayout;
    const std::array<std::pair<const char*, const char*>, 5> names{{{"New SDO", "btn_New"},
                                                                   {"Modify SDO", "btn_Modify"},
                                                                   {"Delete SDO", "btn_Delete"},
                                                                   {"Copy SDO", "btn_Copy"},
                                                                   {"Paste SDO", "btn_Paste"}}};
    std::array<QPushButton*, 5> made{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        made[i] = makeButton(QString::fromLatin1(names[i].first), QString::fromLatin1(names[i].second) + sfx);
        buttons->addWidget(made[i]);
    }
    connect(made[0], &QPushButton::clicked, this, [this, tab] { btn_NewClick(tab); });
    connect(made[1], &QPushButton::clicked, this, [this, tab] { btn_ModifyClick(tab); });
    connect(made[2], &QPushButton::clicked, this, [this, tab] { btn_DeleteClick(tab); });
    connect(made[3], &QPushButton::clicked, this, [this, tab] { btn_CopyClick(tab); });
    connect(made[4], &QPushButton::clicked, this, [this, tab] { btn_PasteClick(tab); });
    right->addLayout(buttons);
    right->addStretch(1);
    outer->addLayout(right, 1);
    return page;
}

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
    return gw::poscompOf(std::max(0, tab_[tab].high->checkedId()), std::max(0, tab_[tab].low->checkedId()));
}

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
        for (const gw::TClPdo& pdo : side(tab).pdos) tab_[tab].pdoList->addItem(qs(pdo.cobid));
    }
    for (const std::string& message : open.messages) plainMessage(message);
}

void TFInfopdo::LB_PdoClick(int tab) {
    const int pdo = selectedPdo(tab);
    if (pdo < 0) return;
    QListWidget* list = tab_[tab].sdoList;
    const QSignalBlocker block(list);
    list->clear();
    for (std::size_t i = 0; i < side(tab).pdos[pdo].sdos.size(); ++i) list->addItem(QStringLiteral("Sdo%1").arg(i));
    clearFields(tab);
}

void TFInfopdo::LB_SdoClick(int tab) {
    const int pdo = selectedPdo(tab);
    const int sdo = selectedSdo(tab);
    if (pdo < 0 || sdo < 0) return;
    const gw::TClSdo& entry = side(tab).pdos[pdo].sdos[sdo];
    tab_[tab].index->setText(qs(entry.index));
    tab_[tab].subindex->setText(qs(entry.subindex));
    setChoices(tab, entry.poscomp);
}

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
    if (pdo < 0 || !accepted(tab, std::nullopt)) return;
    std::vector<gw::TClSdo>& sdos = side(tab).pdos[pdo].sdos;
    sdos.push_back(gw::TClSdo{textOf(tab_[tab].index), textOf(tab_[tab].subindex), poscompFromChoices(tab)});
    QListWidget* list = tab_[tab].sdoList;
    list->addItem(QStringLiteral("Sdo%1").arg(list->count()));
    list->setCurrentRow(list->count() - 1);
}

void TFInfopdo::btn_ModifyClick(int tab) {
    const int pdo = selectedPdo(tab);
    const int sdo = selectedSdo(tab);
    if (pdo < 0 || sdo < 0) return;
    if (!accepted(tab, std::pair{static_cast<std::size_t>(pdo), static_cast<std::size_t>(sdo)})) return;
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
    const QSignalBlocker block(list);
    delete list->takeItem(sdo);
    list->setCurrentRow(-1);
}

void TFInfopdo::btn_CopyClick(int tab) {
    tab_[tab].clipboard = Clipboard{textOf(tab_[tab].index), textOf(tab_[tab].subindex), poscompFromChoices(tab)};
}

void TFInfopdo::btn_PasteClick(int tab) {
    // Nothing copied in this tab yet: nothing to paste.
    if (!tab_[tab].clipboard) return;
    const Clipboard& clip = *tab_[tab].clipboard;
    tab_[tab].index->setText(qs(clip.index));
    tab_[tab].subindex->setText(qs(clip.subindex));
    setChoices(tab, clip.poscomp);
}

core::Result<void> TFInfopdo::save(const std::filesystem::path& folder) { return gw::writeStorePdo(folder, tables_); }

std::vector<gw::Row> TFInfopdo::exportLines() const { return gw::storePdoCsvLines(tables_); }

void TFInfopdo::clearForImport() {
    for (int tab = 0; tab < 2; ++tab) {
        tab_[tab].sdoList->clear();
        // The entry list now belongs to no PDO; a PDO is chosen again first.
        tab_[tab].pdoList->setCurrentRow(-1);
        tab_[tab].pdoList->clearSelection();
        clearFields(tab);
    }
}

void TFInfopdo::importRecords(const std::vector<gw::Row>& records) { gw::importStorePdo(tables_, records); }

}  // namespace kelvaro::configurator
