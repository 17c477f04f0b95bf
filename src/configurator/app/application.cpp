/*
 * Runs the configurator's Qt application so that an exception leaving an event handler ends in a
 * message box instead of passing up into Qt's event loop.
 */
#include "configurator/app/application.h"

#include <QMessageBox>

#include <exception>

#include "configurator/common/path_text.h"
#include "configurator/common/services.h"

namespace kelvaro::configurator {

KelvaroApplication::KelvaroApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(qText(kAppTitle));
}

bool KelvaroApplication::notify(QObject* receiver, QEvent* event) {
    QString text;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        text = qText(error.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    // Shown after the catch blocks, when the exception is gone, hence the copy in text.
    QMessageBox::critical(activeWindow(), qText(kAppTitle), text, QMessageBox::Ok);
    return false;
}

}  // namespace kelvaro::configurator
