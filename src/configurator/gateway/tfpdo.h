#pragma once

#include "configurator/gateway/table_dialog.h"
#include "core/gateway/rpdodef.h"

class QTableWidget;

namespace kelvaro::configurator {

// The PDO translation table editor, "Define Traslate PDO": one grid of ten
// rows per direction, edited in place.
class TFpdo : public GatewayTableDialog {
    Q_OBJECT
public:
    explicit TFpdo(Services& services, QWidget* parent = nullptr);

    // The tables as the grids hold them now.
    core::gateway::RpdoTables tables() const;

protected:
    void rebuild() override;
    core::Result<void> save(const std::filesystem::path& folder) override;
    std::vector<core::gateway::Row> exportLines() const override;
    void clearForImport() override;
    void importRecords(const std::vector<core::gateway::Row>& records) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showTables(const core::gateway::RpdoTables& tables);
    QTableWidget* makeGrid(const QString& objectName);
    // Sets the number of data rows, numbering new ones.
    static void setDataRows(QTableWidget* grid, int count);

    QTableWidget* gridA_ = nullptr;
    QTableWidget* gridB_ = nullptr;
};

}  // namespace kelvaro::configurator
