#pragma once

#include <array>
#include <optional>

#include "configurator/gateway/table_dialog.h"
#include "core/gateway/sdopdo.h"

class QButtonGroup;
class QLayout;
class QListWidget;

namespace kelvaro::configurator {

// The stored PDO definitions editor, "Define Store PDO": per tab the PDOs of
// rpdodef.xml and, for the selected one, the SDO entries that take data from
// it and the PDO bytes they take.
class TFInfopdo : public GatewayTableDialog {
    Q_OBJECT
public:
    explicit TFInfopdo(Services& services, QWidget* parent = nullptr);

    const core::gateway::StorePdoTables& tables() const { return tables_; }

protected:
    void rebuild() override;
    core::Result<void> save(const std::filesystem::path& folder) override;
    std::vector<core::gateway::Row> exportLines() const override;
    void clearForImport() override;
    void importRecords(const std::vector<core::gateway::Row>& records) override;

private slots:
    void LB_PdoClick(int tab);
    void LB_SdoClick(int tab);
    void btn_NewClick(int tab);
    void btn_ModifyClick(int tab);
    void btn_DeleteClick(int tab);
    void btn_CopyClick(int tab);
    void btn_PasteClick(int tab);

private:
    struct Clipboard {
        std::string index;
        std::string subindex;
        std::string poscomp;
    };
    struct Tab {
        QListWidget* sdoList = nullptr;
        QListWidget* pdoList = nullptr;
        QLineEdit* index = nullptr;
        QLineEdit* subindex = nullptr;
        QButtonGroup* high = nullptr;
        QButtonGroup* low = nullptr;
        std::optional<Clipboard> clipboard;
    };

    QWidget* makeTab(int tab);
    QLayout* makeLists(int tab);
    QLayout* makeChoiceRow(int tab, bool high);
    QLayout* makeButtons(int tab);
    QWidget* makeChoices(int tab, bool high, QButtonGroup*& group);
    core::gateway::StorePdoTab& side(int tab) { return tab == 0 ? tables_.a : tables_.b; }
    int selectedPdo(int tab) const;
    int selectedSdo(int tab) const;
    std::string poscompFromChoices(int tab) const;
    void setChoices(int tab, const std::string& poscomp);
    void clearFields(int tab);
    // The conversion error or the refusal, reported; true when accepted.
    bool accepted(int tab, std::optional<std::pair<std::size_t, std::size_t>> except);

    std::array<Tab, 2> tab_;
    core::gateway::StorePdoTables tables_;
};

}  // namespace kelvaro::configurator
