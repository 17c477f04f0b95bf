/*
 * Declares a dialog that keeps two entry lists in tables_ and one set of widgets for each in tab_.
 * The tab number, 0 or 1, that the slots receive picks both. The slots change tables_ in memory,
 * and the base class calls the overrides to load, save, export and import it.
 */
#pragma once

#include <array>

#include "configurator/gateway/table_dialog.h"
#include "core/gateway/emcydef.h"

class QCheckBox;
class QLayout;
class QListWidget;

namespace kelvaro::configurator {

// The EMCY translation table editor, "Set Traslate EMCY": per direction a
// list of EMCY producers with their masks, enable flag and alias.
class TFemcy : public GatewayTableDialog {
    Q_OBJECT
public:
    explicit TFemcy(Services& services, QWidget* parent = nullptr);

    const core::gateway::EmcyTables& tables() const { return tables_; }

protected:
    void rebuild() override;
    core::Result<void> save(const std::filesystem::path& folder) override;
    std::vector<core::gateway::Row> exportLines() const override;
    void clearForImport() override;
    void importRecords(const std::vector<core::gateway::Row>& records) override;

private slots:
    void ListBoxClick(int tab, int row);
    void btn_NewClick(int tab);
    void btn_ModifyClick(int tab);
    void btn_DeleteClick(int tab);

private:
    struct Tab {
        QListWidget* list = nullptr;
        // Same order as the texts of an entry; fields[0] is the identifier.
        std::array<QLineEdit*, core::gateway::kEmcyTexts> fields{};
        QCheckBox* enabled = nullptr;
        std::array<QRadioButton*, core::gateway::kMaxAlias + 1> alias{};
    };

    QWidget* makeTab(int tab);
    QWidget* makeAliasGroup(int tab);
    QLayout* makeButtons(int tab);
    // Returns a reference, so the slots edit tables_ directly.
    std::vector<core::gateway::TClEmcy>& list(int tab) { return tab == 0 ? tables_.a : tables_.b; }
    core::gateway::TClEmcy entryFromFields(int tab) const;
    void clearAll();
    void fillLists();

    std::array<Tab, 2> tab_;
    core::gateway::EmcyTables tables_;
};

}  // namespace kelvaro::configurator
