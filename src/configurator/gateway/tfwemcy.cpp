/*
 * Edits two lists of EMCY words, one per tab, each shown as a tree of words with their bits as
 * children. The lists in tables_ are what is saved and exported, and the trees mirror them by
 * position, so whatever adds or removes a word must change both in step. Selecting an item copies
 * its values into the fields, and the fields reach tables_ only through the New and Modify
 * buttons. The handlers serve both tabs and take the tab's number, 0 or 1.
 */
#include "configurator/gateway/tfwemcy.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configurator/gateway/messages.h"
#include "core/gateway/messages.h"
#include "qt_text/qt_text.h"

namespace kelvaro::configurator {

namespace gw = core::gateway;
namespace txt = gateway;

// Draws the pictures in code, so a QGuiApplication must exist before this is called, as for any
// QPixmap. The order matters: appendItem takes 0 and 1 for a word and 2 and 3 for a bit, normal
// first and selected second.
std::array<QPixmap, 6> wordTreePictures() {
    std::array<QPixmap, 6> pictures;
    auto draw = [](const QColor& fill, const QColor& edge, bool word, bool selected) {
        QPixmap pixmap(16, 16);
        // A new pixmap has undefined contents, so it is cleared before the shape is drawn.
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing, false);
        if (word) {
            // A word: a register of two bytes.
            p.setPen(edge);
            p.setBrush(fill);
            p.drawRect(1, 4, 13, 8);
            // Divides the box into its two bytes.
            p.drawLine(8, 4, 8, 12);
        } else {
            // A bit: a small lamp.
            p.setPen(edge);
            p.setBrush(fill);
            p.drawEllipse(4, 4, 8, 8);
        }
        if (selected) {
            p.setPen(QPen(QColor(255, 255, 255), 1));
            p.drawLine(3, 6, 6, 6);
        }
        return pixmap;
    };
    pictures[0] = draw(QColor(70, 110, 190), QColor(20, 40, 90), true, false);
    pictures[1] = draw(QColor(240, 180, 40), QColor(120, 80, 0), true, true);
    pictures[2] = draw(QColor(60, 160, 70), QColor(20, 70, 25), false, false);
    pictures[3] = draw(QColor(240, 180, 40), QColor(120, 80, 0), false, true);
    pictures[4] = draw(QColor(160, 160, 160), QColor(80, 80, 80), true, false);
    pictures[5] = draw(QColor(160, 160, 160), QColor(80, 80, 80), false, false);
    return pictures;
}

namespace {

// Keeps the object names of the two tabs apart, such as E_Index_A and E_Index_B.
QString suffix(int tab) { return tab == 0 ? QStringLiteral("_A") : QStringLiteral("_B"); }

}  // namespace

TFWemcy::TFWemcy(Services& services, QWidget* parent)
    : GatewayTableDialog(services, parent, gw::msg::kCaptionWEmcy, gw::kWordTable), pictures_(wordTreePictures()) {
    setObjectName(QStringLiteral("FWemcy"));
    // Each makeTab call fills only its own entry of tab_, so the order in which the two arguments
    // are evaluated does not matter.
    setUpTabs(makeTab(0), qText(txt::kWordTabs[0]), makeTab(1), qText(txt::kWordTabs[1]));
}

// Builds one page, with the tree on the left and the fields and buttons on the right, and records
// the controls in tab_[tab] for the other methods. The page is made without a parent and handed to
// the caller.
QWidget* TFWemcy::makeTab(int tab) {
    Tab& t = tab_[tab];
    const QString sfx = suffix(tab);
    auto* page = new QWidget;
    auto* outer = new QHBoxLayout(page);

    t.tree = new QTreeWidget;
    t.tree->setObjectName(QStringLiteral("TreeView") + sfx);
    t.tree->setAccessibleName(qText(txt::kEmcyWords));
    t.tree->setHeaderHidden(true);
    // The labels are made from the word's number and the bit's position; a label edited in the
    // tree would not reach tables_.
    t.tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t.tree->setIconSize(QSize(16, 16));
    t.tree->setMinimumWidth(140);
    outer->addWidget(t.tree);
    // Follows the current item, so moving by keyboard fills the fields just as a click does. The
    // lambda captures the tab's number, which the signal does not carry.
    connect(t.tree, &QTreeWidget::currentItemChanged, this, [this, tab] { TreeViewChange(tab); });

    auto* right = new QVBoxLayout;
    t.wordGroup = new QGroupBox(qText(txt::kWordGroup));
    t.wordGroup->setObjectName(QStringLiteral("GB_Word") + sfx);
    auto* wordLayout = new QVBoxLayout(t.wordGroup);
    auto* wordGrid = new QGridLayout;
    t.index = addField(wordGrid, 0, 0, qText(txt::kWordIndex[tab]),
                       QStringLiteral("E_Index") + sfx);
    t.subindex = addField(wordGrid, 1, 0, qText(txt::kWordSubindex[tab]), QStringLiteral("E_Subindex") + sfx);
    t.devid = addField(wordGrid, 2, 0, qText(txt::kWordDevid[tab]),
                       QStringLiteral("E_Devid") + sfx);
    wordLayout->addLayout(wordGrid);

    t.bitGroup = new QGroupBox(qText(txt::kBitGroup));
    t.bitGroup->setObjectName(QStringLiteral("GB_Bit") + sfx);
    auto* bitGrid = new QGridLayout(t.bitGroup);
    t.mask1 = addField(bitGrid, 0, 0, qText(txt::kMask1), QStringLiteral("E_Mask1") + sfx);
    t.mask2 = addField(bitGrid, 1, 0, qText(txt::kMask2[tab]),
                       QStringLiteral("E_Mask2") + sfx);
    t.emcy1 = addField(bitGrid, 2, 0, qText(txt::kEmcy1), QStringLiteral("E_Emcy1") + sfx);
    t.emcy2 = addField(bitGrid, 3, 0, qText(txt::kEmcy2), QStringLiteral("E_Emcy2") + sfx);
    wordLayout->addWidget(t.bitGroup);
    right->addWidget(t.wordGroup);

    auto* buttons = new QHBoxLayout;
    auto* newButton = makeButton(qText(txt::kNew), QStringLiteral("btn_New") + sfx);
    auto* modifyButton = makeButton(qText(txt::kModify), QStringLiteral("btn_Modify") + sfx);
    auto* deleteButton = makeButton(qText(txt::kDelete), QStringLiteral("btn_Delete") + sfx);
    buttons->addWidget(newButton);
    buttons->addWidget(modifyButton);
    buttons->addWidget(deleteButton);
    right->addLayout(buttons);
    right->addStretch(1);
    connect(newButton, &QPushButton::clicked, this, [this, tab] { btn_NewClick(tab); });
    connect(modifyButton, &QPushButton::clicked, this, [this, tab] { btn_ModifyClick(tab); });
    connect(deleteButton, &QPushButton::clicked, this, [this, tab] { btn_DeleteClick(tab); });

    outer->addLayout(right, 1);
    return page;
}

// Adds one word at the end of the tree, with a child for each of its bits. The end is the right
// place because words are also appended to the list, which keeps a word's top-level index equal to
// its index in words(tab). The word item and its children together must number kTreeItemsPerWord,
// or selectedPosition would count wrongly.
void TFWemcy::appendItem(int tab, const gw::TClWEmcy& word) {
    QIcon wordIcon(pictures_[0]);
    // The second pixmap is for the selected state, so Qt swaps the pictures without any code here.
    wordIcon.addPixmap(pictures_[1], QIcon::Selected);
    QIcon bitIcon(pictures_[2]);
    bitIcon.addPixmap(pictures_[3], QIcon::Selected);
    auto* item = new QTreeWidgetItem(QStringList{qText(txt::kWordItem).arg(word.number)});
    item->setIcon(0, wordIcon);
    for (int n = 0; n < gw::kWordBits; ++n) {
        auto* bit = new QTreeWidgetItem(item, QStringList{qText(txt::kBitItem).arg(n)});
        bit->setIcon(0, bitIcon);
    }
    tab_[tab].tree->addTopLevelItem(item);
}

// Empties the tables, the trees and the fields of both tabs, and takes the numbers out of the
// group titles.
void TFWemcy::clearAll() {
    tables_ = {};
    for (Tab& t : tab_) {
        // Clearing a tree can change its current item; the block keeps that from calling
        // TreeViewChange halfway through.
        const QSignalBlocker block(t.tree);
        t.tree->clear();
        for (QLineEdit* field : {t.index, t.subindex, t.devid, t.mask1, t.mask2, t.emcy1, t.emcy2}) field->clear();
        t.wordGroup->setTitle(qText(txt::kWordGroup));
        t.bitGroup->setTitle(qText(txt::kBitGroup));
    }
}

// Rebuilds both trees from tables_ with their signals blocked. The fields are left alone, so old
// text stays in them unless clearAll ran before.
void TFWemcy::fillTrees() {
    for (int tab = 0; tab < 2; ++tab) {
        const QSignalBlocker block(tab_[tab].tree);
        tab_[tab].tree->clear();
        for (const gw::TClWEmcy& word : words(tab)) appendItem(tab, word);
    }
}

void TFWemcy::rebuild() {
    clearAll();
    tabs_->setCurrentIndex(0);
    gw::WordRead read = gw::readWords(projectDir());
    // Only the tables are moved out; the status is still needed for the report below.
    tables_ = std::move(read.tables);
    fillTrees();
    reportRead(read.status);
}

// Counts the tree's items from the top, each word followed by its bits, whether or not the word is
// expanded. With 17 items per word (itself and sixteen bits), bit 3 of the second word is at 1 *
// 17 + 1 + 3 = 21, and the second word itself at 17. Without a current item there is no position.
std::optional<std::size_t> TFWemcy::selectedPosition(int tab) const {
    const QTreeWidget* tree = tab_[tab].tree;
    QTreeWidgetItem* item = tree->currentItem();
    if (!item) return std::nullopt;
    if (QTreeWidgetItem* parent = item->parent()) {
        return static_cast<std::size_t>(tree->indexOfTopLevelItem(parent)) * gw::kTreeItemsPerWord + 1 +
               static_cast<std::size_t>(parent->indexOfChild(item));
    }
    return static_cast<std::size_t>(tree->indexOfTopLevelItem(item)) * gw::kTreeItemsPerWord;
}

// Fills the fields from the selected word or bit. A bit also shows the three key fields of the
// word it belongs to.
void TFWemcy::TreeViewChange(int tab) {
    const auto position = selectedPosition(tab);
    if (!position) return;
    const gw::TreeItem item = gw::treeItemAt(*position);
    if (item.word >= words(tab).size()) return;
    const gw::TClWEmcy& word = words(tab)[item.word];
    for (Tab& t : tab_) {
        t.wordGroup->setTitle(qText(txt::kWordGroupOf).arg(item.word));
        t.bitGroup->setTitle(qText(txt::kBitGroupOf).arg(*position));
    }
    Tab& t = tab_[tab];
    t.index->setText(qText(word.index_addrm));
    t.subindex->setText(qText(word.subindex));
    t.devid->setText(qText(word.devid));
    // Part 0 is the word itself, which has no masks or codes to show, so what an earlier bit left
    // in those fields is removed.
    if (item.part == 0) {
        for (QLineEdit* field : {t.mask1, t.mask2, t.emcy1, t.emcy2}) field->clear();
        return;
    }
    // Parts of bits start at 1, so part 4 is bits[3].
    const gw::ClEbm& bit = word.bits[item.part - 1];
    t.mask1->setText(qText(bit.b0));
    t.mask2->setText(qText(bit.b1));
    // A bit never modified has no positions yet: its fields stay empty.
    const auto bytes = gw::splitPoscomp(bit.poscomp);
    t.emcy1->setText(bytes ? QString::number(bytes->first) : QString());
    t.emcy2->setText(bytes ? QString::number(bytes->second) : QString());
}

// Adds a word from the three key fields, provided wordKeysAccepted agrees. The bit fields are not
// read: the new word's bits keep their default values and are filled in later, one at a time, with
// Modify.
void TFWemcy::btn_NewClick(int tab) {
    Tab& t = tab_[tab];
    if (!gw::wordKeysAccepted(words(tab), textOf(t.index), textOf(t.subindex), textOf(t.devid))) {
        plainMessage(gw::msg::kIndexNotValid);
        return;
    }
    gw::TClWEmcy word;
    word.index_addrm = textOf(t.index);
    word.subindex = textOf(t.subindex);
    word.devid = textOf(t.devid);
    // The number is worked out from the list as it stands before the new word joins it.
    word.number = gw::nextWordNumber(words(tab));
    words(tab).push_back(word);
    appendItem(tab, word);
}

// Stores the fields in the selected item: for a bit, its masks and codes only; for a word, its
// three keys only. Without a selection nothing happens. The tree needs no update, since no label
// depends on these values.
void TFWemcy::btn_ModifyClick(int tab) {
    const auto position = selectedPosition(tab);
    if (!position) return;
    const gw::TreeItem item = gw::treeItemAt(*position);
    if (item.word >= words(tab).size()) return;
    Tab& t = tab_[tab];
    gw::TClWEmcy& word = words(tab)[item.word];
    if (item.part > 0) {
        // Both codes are parsed before anything is assigned, so a bad one leaves the bit as it
        // was.
        const auto byte1 = gw::parseKey(textOf(t.emcy1));
        if (!byte1) return errorMessage(byte1.error().message);
        const auto byte2 = gw::parseKey(textOf(t.emcy2));
        if (!byte2) return errorMessage(byte2.error().message);
        gw::ClEbm& bit = word.bits[item.part - 1];
        bit.b0 = textOf(t.mask1);
        bit.b1 = textOf(t.mask2);
        bit.poscomp = gw::composePoscomp(*byte1, *byte2);
        return;
    }
    // The check also gets the position of the word being modified, which a new word does not have.
    if (!gw::wordKeysAccepted(words(tab), textOf(t.index), textOf(t.subindex), textOf(t.devid), item.word)) {
        plainMessage(gw::msg::kIndexNotValid);
        return;
    }
    word.index_addrm = textOf(t.index);
    word.subindex = textOf(t.subindex);
    word.devid = textOf(t.devid);
}

// Removes the selected word together with its bits. A selected bit is ignored, because a word's
// set of bits is fixed. Later words move up one place in both the list and the tree but keep their
// numbers.
void TFWemcy::btn_DeleteClick(int tab) {
    const auto position = selectedPosition(tab);
    if (!position) return;
    const gw::TreeItem item = gw::treeItemAt(*position);
    if (item.part != 0 || item.word >= words(tab).size()) return;
    words(tab).erase(words(tab).begin() + static_cast<std::ptrdiff_t>(item.word));
    // takeTopLevelItem hands the item over to the caller, so it is deleted here, and its children
    // with it.
    delete tab_[tab].tree->takeTopLevelItem(static_cast<int>(item.word));
}

// Writes tables_, not the fields: text typed but not yet stored with New or Modify is not saved.
core::Result<void> TFWemcy::save(const std::filesystem::path& folder) { return gw::writeWords(folder, tables_); }

std::vector<gw::Row> TFWemcy::exportLines() const { return gw::wordCsvLines(tables_); }

void TFWemcy::clearForImport() { clearAll(); }

// Replaces both lists with the imported ones, then rebuilds the trees to match.
void TFWemcy::importRecords(const std::vector<gw::Row>& records) {
    tables_ = gw::importWords(records);
    fillTrees();
}

}  // namespace kelvaro::configurator
