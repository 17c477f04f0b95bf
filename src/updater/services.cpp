/*
 * Asks the user through Qt's modal message boxes and file dialogs. Each call blocks in a nested
 * event loop until the user answers, so timers go on firing meanwhile.
 */
#include "updater/services.h"

#include <QFileDialog>
#include <QMessageBox>

#include "qt_text/qt_text.h"
#include "updater/messages.h"

namespace kelvaro::updater {

void QtUpdaterServices::warning(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, qText(messages::kTitle), text, QMessageBox::Ok);
}

void QtUpdaterServices::error(QWidget* parent, const QString& text) {
    QMessageBox::critical(parent, qText(messages::kTitle), text, QMessageBox::Ok);
}

bool QtUpdaterServices::question(QWidget* parent, const QString& text) {
    // No is the default button, so Enter does not confirm by accident; any result other than Yes
    // counts as a refusal.
    return QMessageBox::question(parent, qText(messages::kTitle), text,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

QString QtUpdaterServices::saveFile(QWidget* parent, const QString& startDir) {
    // A dialog object is used because the static getSaveFileName() has no way to set a default
    // suffix.
    QFileDialog dialog(parent, QString(), startDir);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("bin"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

QString QtUpdaterServices::openFile(QWidget* parent, const QString& startDir) {
    return QFileDialog::getOpenFileName(parent, QString(), startDir);
}

}  // namespace kelvaro::updater
