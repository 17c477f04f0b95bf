#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>

#include "configurator/mbus_editor/line_window.h"
#include "configurator/mbus_editor/network_edit.h"
#include "core/mbus/model.h"
#include "core/mbus_wire/network_verify.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace kelvaro::configurator {

class FileDialogService;

// "Verify network": reads every node of the network as the device does,
// each group at its own line setting, off the GUI thread with progress and
// Cancel; lists each node with its variables and the meters on the line
// that the project lacks, sums up, and saves the commissioning report as
// HTML or PDF. A double-click on a node or variable asks the owner to show
// it in the editor.
class VerifyWindow : public LineWindow {
    Q_OBJECT
public:
    VerifyWindow(MbusLineService& line, FileDialogService& files, QWidget* parent = nullptr);

    // The network to verify (copied) and the project folder whose bin/ may
    // hold the last update's report.
    void setNetwork(const core::mbus::TMBusNetwork& network, const std::filesystem::path& projectDir);
    const core::mbus_wire::VerifyResult& result() const { return result_; }
    // Writes the report of the last verify: PDF when the name ends in .pdf,
    // else HTML. The error text, or an empty one.
    QString saveReport(const QString& file);

    std::function<void(const mbus_editor::ItemPath&)> onShowItem;

private:
    void buildUi();
    void start();
    void setRunning(bool running);
    void addNodeRow(const core::mbus_wire::NodeCheck& check);
    void addUnexpectedRow(const core::mbus_wire::UnexpectedMeter& meter);
    void finished(const QString& error);
    void fitColumns();
    std::string reportHtml() const;

    FileDialogService& files_;
    core::mbus::TMBusNetwork network_;
    std::filesystem::path projectDir_;
    core::mbus_wire::VerifyResult result_;
    QString when_;
    QString verifiedPort_;
    QTreeWidget* TV_Results = nullptr;
    QLabel* L_Summary = nullptr;
    QPushButton* btn_Verify = nullptr;
    QPushButton* btn_Stop_Verify = nullptr;
    QProgressBar* PB_Verify = nullptr;
    QPushButton* btn_Save_Report = nullptr;
    QPushButton* btn_Close = nullptr;
};

// Writes an HTML page as a PDF document (A4, the page's own tables).
QString writeHtmlAsPdf(const std::string& html, const QString& file);

}  // namespace kelvaro::configurator
