#pragma once

#include <QDialog>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "configurator/common/saved_file_guard.h"
#include "configurator/common/services.h"
#include "core/gateway/gateway_table.h"

class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;

namespace kelvaro::configurator {

// What the gateway table editors share: the project folder they work on,
// the buttons "OK", "Cancel", "Export" and "Import" below the tabs, and the
// ways the table file, the export and the import are handled. Each opening
// rebuilds the dialog from the files; only OK writes the table file.
class GatewayTableDialog : public QDialog {
    Q_OBJECT
public:
    // Rebuilds the dialog from the project's files, shows it modally and
    // returns its result.
    int execFor(const std::filesystem::path& projectDir);

    // The opening steps of execFor without the modal loop.
    void openFor(const std::filesystem::path& projectDir);

protected:
    GatewayTableDialog(Services& services, QWidget* parent, const char* caption, std::string_view table);

    // Lays out the two tabs (object name "PageControl") above the row of the
    // four buttons.
    void setUpTabs(QWidget* tabA, const QString& captionA, QWidget* tabB, const QString& captionB);

    // Empties the dialog and reads the files of the project folder.
    virtual void rebuild() = 0;
    // Writes the table file into `folder` (the project folder, or a scratch
    // folder for a copy); the error is reported and the dialog stays.
    virtual core::Result<void> save(const std::filesystem::path& folder) = 0;
    virtual std::vector<core::gateway::Row> exportLines() const = 0;
    // Empties what the import replaces; runs once a workbook is chosen.
    virtual void clearForImport() = 0;
    // Places the records of the table's sheet, when the workbook has one.
    virtual void importRecords(const std::vector<core::gateway::Row>& records) = 0;

    // "File XML not found" or "Error in reading file XML" for a reading.
    void reportRead(core::gateway::ReadStatus status);
    void plainMessage(const std::string& text);
    void errorMessage(const std::string& text);

    const std::filesystem::path& projectDir() const { return projectDir_; }

    // Builders for the tabs' widgets. A field gets its label as buddy.
    static QLineEdit* addField(QGridLayout* grid, int row, int column, const QString& label,
                               const QString& objectName, const QString& hint = {});
    static QPushButton* makeButton(const QString& text, const QString& objectName);
    static QRadioButton* makeRadio(const QString& text, const QString& objectName);

    Services& services_;
    QTabWidget* tabs_ = nullptr;

private slots:
    void btn_OKClick();
    void btn_ExportClick();
    void btn_ImportClick();

private:
    // The window's table written as `file`, anywhere ("Save a copy as…").
    core::Result<void> saveCopy(const std::filesystem::path& file);

    std::string table_;
    std::filesystem::path projectDir_;
    // The table file as read at opening.
    SavedFileGuard guard_{services_};
};

// Text of a line edit as UTF-8 and back.
std::string textOf(const QLineEdit* edit);

}  // namespace kelvaro::configurator
