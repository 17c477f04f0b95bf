#include "configurator/app/application.h"

#include <QMessageBox>

#include <exception>

#include "configurator/common/services.h"

namespace kelvaro::configurator {

KelvaroApplication::KelvaroApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QString::fromUtf8(kAppTitle));
}

bool KelvaroApplication::notify(QObject* receiver, QEvent* event) {
    QString text;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        text = QString::fromUtf8(error.what());
    } catch (...) {
        text = QStringLiteral("Unknown error");
    }
    QMessageBox::critical(activeWindow(), QString::fromUtf8(kAppTitle), text, QMessageBox::Ok);
    return false;
}

}  // namespace kelvaro::configurator
