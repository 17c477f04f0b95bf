#pragma once

#include <array>

#include <QPixmap>

#include "configurator/gateway/table_dialog.h"
#include "core/gateway/emcyword.h"

class QGroupBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace kelvaro::configurator {

// The six 16 x 16 pictures of the word trees: word, word selected, bit,
// bit selected, and two spare ones.
std::array<QPixmap, 6> wordTreePictures();

// The EMCY word definitions editor, "Define EMCY Word": per tab a tree of
// words with their sixteen bits, and the fields of the selected word or bit.
class TFWemcy : public GatewayTableDialog {
    Q_OBJECT
public:
    explicit TFWemcy(Services& services, QWidget* parent = nullptr);

    const core::gateway::WordTables& tables() const { return tables_; }

protected:
    void rebuild() override;
    core::Result<void> save(const std::filesystem::path& folder) override;
    std::vector<core::gateway::Row> exportLines() const override;
    void clearForImport() override;
    void importRecords(const std::vector<core::gateway::Row>& records) override;

private slots:
    void TreeViewChange(int tab);
    void btn_NewClick(int tab);
    void btn_ModifyClick(int tab);
    void btn_DeleteClick(int tab);

private:
    struct Tab {
        QTreeWidget* tree = nullptr;
        QGroupBox* wordGroup = nullptr;
        QGroupBox* bitGroup = nullptr;
        QLineEdit* index = nullptr;
        QLineEdit* subindex = nullptr;
        QLineEdit* devid = nullptr;
        QLineEdit* mask1 = nullptr;
        QLineEdit* mask2 = nullptr;
        QLineEdit* emcy1 = nullptr;
        QLineEdit* emcy2 = nullptr;
    };

    QWidget* makeTab(int tab);
    std::vector<core::gateway::TClWEmcy>& words(int tab) { return tab == 0 ? tables_.a : tables_.b; }
    // The selected item's position in the tab's tree, if any.
    std::optional<std::size_t> selectedPosition(int tab) const;
    void appendItem(int tab, const core::gateway::TClWEmcy& word);
    void clearAll();
    void fillTrees();

    std::array<Tab, 2> tab_;
    std::array<QPixmap, 6> pictures_;
    core::gateway::WordTables tables_;
};

}  // namespace kelvaro::configurator
