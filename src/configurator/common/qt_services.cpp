/*
 * Puts the message and file choosers on screen with Qt's modal dialogs and the configurator's own
 * folder browser. Each call blocks until the user answers and turns the answer into a plain value:
 * a bool, a button index or a path. Nothing is kept between calls.
 */
#include "configurator/common/qt_services.h"

#include <QFileDialog>
#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>

#include "configurator/common/folder_browser.h"
#include "configurator/common/path_text.h"

namespace kelvaro::configurator {

void QtMessageService::information(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, qText(kAppTitle), text, QMessageBox::Ok);
}

void QtMessageService::error(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, qText(kAppTitle), text, QMessageBox::Ok);
}

bool QtMessageService::question(QWidget* parent, const QString& text) {
    // Anything but Yes counts as a refusal, including Escape, which Qt answers with No here.
    return QMessageBox::question(parent, qText(kAppTitle), text,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int QtMessageService::choose(QWidget* parent, const QString& text, const QStringList& buttons) {
    QMessageBox box(QMessageBox::Warning, qText(kAppTitle), text, QMessageBox::NoButton, parent);
    // Holds the buttons in the caller's order, because the platform's style decides how they are
    // laid out. For the captions Reload, Copy, Overwrite, pressing Overwrite gives 2; Cancel is
    // left out of the list, so indexOf() gives -1 for it.
    QList<QAbstractButton*> added;
    for (const QString& caption : buttons)
        added.append(static_cast<QAbstractButton*>(box.addButton(caption, QMessageBox::AcceptRole)));
    // Escape closes the box without a choice.
    box.setEscapeButton(static_cast<QAbstractButton*>(box.addButton(QMessageBox::Cancel)));
    box.exec();
    return static_cast<int>(added.indexOf(box.clickedButton()));
}

QString QtFileDialogService::openFile(QWidget* parent, const QString& caption, const QString& startDir,
                                      const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, startDir, filter);
}

QString QtFileDialogService::saveFile(QWidget* parent, const QString& caption, const QString& startDir,
                                      const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, startDir, filter);
}

QString QtFileDialogService::browseFolder(QWidget* parent, const QString& caption, const QString& root,
                                          const QString& preselect) {
    FolderBrowser browser(caption, root, preselect, parent);
    // A folder may be selected when the browser is cancelled; the empty text keeps it from being
    // taken as the user's choice.
    if (browser.exec() != QDialog::Accepted) return {};
    return browser.selectedFolder();
}

}  // namespace kelvaro::configurator
