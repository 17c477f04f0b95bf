#pragma once

#include <QApplication>

namespace kelvaro::configurator {

// The configurator's application object. An error that escapes an event
// handler ends that handler and is shown in an error message box with its
// text; the program goes on.
class KelvaroApplication : public QApplication {
public:
    KelvaroApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace kelvaro::configurator
