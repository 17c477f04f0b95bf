/*
 * Runs the shared life of a dialog that edits one table of a project. Opening sets the project
 * folder, has guard_ remember the table file and calls the subclass's rebuild(). While the dialog
 * is up, edits stay in the subclass: OK consults guard_ and then calls save(), Export writes
 * exportLines(), and Import hands the records of a sheet to importRecords(). The name in table_
 * picks the table file, the export file and the sheet, and openFor() has to set projectDir_ before
 * the buttons are used.
 */
#include "configurator/gateway/table_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include "configurator/common/path_text.h"
#include "configurator/gateway/messages.h"
#include "core/gateway/messages.h"
#include "core/gateway/xls_sheet.h"
#include "core/util/messages.h"
#include "core/util/text_format.h"

namespace kelvaro::configurator {

namespace gw = core::gateway;
namespace txt = gateway;

std::string textOf(const QLineEdit* edit) { return utf8Text(edit->text()); }
// Copies the name into table_, so the caller's view need not outlive the call. The subclass
// constructor adds the tabs through setUpTabs(); rebuild() is pure virtual here and waits for
// openFor().
GatewayTableDialog::GatewayTableDialog(Services& services, QWidget* parent, const char* caption,
                                       std::string_view table)
    : QDialog(parent), services_(services), table_(table) {
    setWindowTitle(qText(caption));
    setModal(true);
}

void GatewayTableDialog::setUpTabs(QWidget* tabA, const QString& captionA, QWidget* tabB,
                                   const QString& captionB) {
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("PageControl"));
    tabs_->addTab(tabA, captionA);
    tabs_->addTab(tabB, captionB);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(tabs_);
    auto* layout = new QHBoxLayout;
    outer->addLayout(layout);
    auto* ok = makeButton(qText(txt::kOk), QStringLiteral("btn_OK"));
    auto* cancel = makeButton(qText(txt::kCancel), QStringLiteral("btn_Cancel"));
    auto* exportButton = makeButton(qText(txt::kExport), QStringLiteral("btn_Export"));
    auto* importButton = makeButton(qText(txt::kImport), QStringLiteral("btn_Import"));
    layout->addWidget(exportButton);
    layout->addWidget(importButton);
    layout->addStretch(1);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    // With default and auto-default off, as makeButton() also arranges for the other buttons,
    // Enter in a line edit does not press OK and write the file.
    ok->setDefault(false);
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &GatewayTableDialog::btn_OKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(exportButton, &QPushButton::clicked, this, &GatewayTableDialog::btn_ExportClick);
    connect(importButton, &QPushButton::clicked, this, &GatewayTableDialog::btn_ImportClick);
}

void GatewayTableDialog::openFor(const std::filesystem::path& projectDir) {
    // Must come before rebuild(), which reads the files through projectDir().
    projectDir_ = projectDir;
    guard_.remember(gw::tableFile(projectDir, table_));
    rebuild();
}

int GatewayTableDialog::execFor(const std::filesystem::path& projectDir) {
    openFor(projectDir);
    // The editors open centred on the screen, not on the main window.
    if (layout()) layout()->activate();
    // move() takes the top left corner, so half the dialog is subtracted: on a 1920 x 1040 area at
    // the origin, centre (959, 519), a 400 x 300 dialog with centre (199, 149) goes to (760, 370).
    if (const QScreen* where = screen()) move(where->availableGeometry().center() - rect().center());
    return exec();
}

void GatewayTableDialog::reportRead(gw::ReadStatus status) {
    if (status == gw::ReadStatus::Missing) plainMessage(gw::msg::kXmlNotFound);
    if (status == gw::ReadStatus::Failed) plainMessage(gw::msg::kErrorReadingXml);
}

void GatewayTableDialog::plainMessage(const std::string& text) { services_.messages.information(this, qText(text)); }
void GatewayTableDialog::errorMessage(const std::string& text) { services_.messages.error(this, qText(text)); }

void GatewayTableDialog::btn_OKClick() {
    // The guard gets two ways out besides writing: store the table elsewhere, or reopen from the
    // files, which drops the edits made here.
    const auto step = guard_.beforeWriting(
        this, [this](const std::filesystem::path& copy) { return saveCopy(copy); },
        [this] { openFor(projectDir_); });
    // The edits now live in the copy and not in the project, so the dialog closes as rejected.
    if (step == SavedFileGuard::Step::CopySaved) reject();
    if (step != SavedFileGuard::Step::Write) return;
    const auto saved = save(projectDir_);
    if (!saved) {
        errorMessage(saved.error().message);
        return;
    }
    accept();
}

core::Result<void> GatewayTableDialog::saveCopy(const std::filesystem::path& file) {
    // The table writers write into a folder under the table's own name: write
    // into a scratch folder beside the copy, then move the file into place.
    namespace fs = std::filesystem;
    // The scratch folder is the copy's name plus two tildes: "copy.xml" is built in "copy.xml~~"
    // in the same folder, so the later rename stays within one directory.
    const fs::path scratch = file.parent_path() / (file.filename().native() + fs::path::string_type(2, '~'));
    auto failed = [&](const std::error_code& ec) {
        return core::fail(core::ErrorKind::Io,
                          core::util::formatText(core::util::messages::kUnableToWrite,
                                                 {utf8Text(toQString(file)), ec.message()}));
    };
    std::error_code ec;
    fs::remove_all(scratch, ec);
    if (!fs::create_directory(scratch, ec)) return failed(ec);
    core::Result<void> written = save(scratch);
    if (written) {
        // Relies on save() having written to tableFile() of the folder it was given. A file
        // already under the chosen name is replaced.
        fs::rename(gw::tableFile(scratch, table_), file, ec);
        if (ec) written = failed(ec);
    }
    // Runs after success and failure alike; its own error is dropped and does not change the
    // result.
    fs::remove_all(scratch, ec);
    return written;
}

void GatewayTableDialog::btn_ExportClick() {
    // Exports the entries held in memory, including changes not yet written by OK.
    const auto written = gw::writeCsv(gw::exportFile(projectDir_, table_), exportLines());
    if (!written) errorMessage(written.error().message);
}

void GatewayTableDialog::btn_ImportClick() {
    const QString path = services_.files.openFile(this, qText(txt::kImportCaption),
                                                  toQString(projectDir_),
                                                  qText(gw::msg::kImportFilter));
    if (path.isEmpty()) return;
    // Comes after the cancel check, so cancelling keeps the contents. Nothing reaches the table
    // file until OK.
    clearForImport();
    // Any fault of the workbook ends the import silently; what was read
    // before it is placed.
    const auto sheet = gw::readSheet(toPath(path), table_);
    if (!sheet.value.found) return;
    importRecords(sheet.value.records);
}

QLineEdit* GatewayTableDialog::addField(QGridLayout* grid, int row, int column, const QString& label,
                                        const QString& objectName, const QString& hint) {
    auto* caption = new QLabel(label);
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    caption->setBuddy(edit);
    // A field spans up to three grid columns: at column 0 the label is in 0, the edit in 1 and the
    // hint in 2. The widgets start without a parent and get one from the widget that carries the
    // grid.
    grid->addWidget(caption, row, column);
    grid->addWidget(edit, row, column + 1);
    if (!hint.isEmpty()) grid->addWidget(new QLabel(hint), row, column + 2);
    return edit;
}

QPushButton* GatewayTableDialog::makeButton(const QString& text, const QString& objectName) {
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    return button;
}

QRadioButton* GatewayTableDialog::makeRadio(const QString& text, const QString& objectName) {
    auto* radio = new QRadioButton(text);
    radio->setObjectName(objectName);
    return radio;
}

}  // namespace kelvaro::configurator
