#pragma once

#include <string_view>

#include "configurator/common/app_services.h"
#include "configurator/common/background_work.h"
#include "configurator/common/services.h"

class QHBoxLayout;
class QStackedWidget;

namespace kelvaro::core::workspace {
class Workspace;
}

namespace kelvaro::configurator {

class UpdateOptionsPage;

// What both update front-ends share: a first page of their own (the boot
// steps and the port, or the address and the ping), then the options page,
// which takes the first page's place at the window's size and has Back;
// and the run of the updater, waited for off the window's thread.
class UpdateFrontEnd : public WaitingAwareDialog {
    Q_OBJECT
public:
    bool optionsShown() const;

public slots:
    // Back from the options page.
    void btn_BackClick();
    // Stop, offered while a stoppable updater runs: asks, then ends it.
    void btn_StopClick();

protected:
    UpdateFrontEnd(Services& services, AppServices& app, core::workspace::Workspace& workspace, const char* name,
                   std::string_view caption, QWidget* parent);

    // Puts the first page and the options page into the window.
    void setPages(QWidget* firstPage);
    // "Next" and "Cancel" at the bottom right of the first page; Cancel
    // ends the dialog.
    QHBoxLayout* nextCancelRow(QWidget* page, QPushButton*& next);

    // Called at every non-spontaneous show: the dialog opens anew.
    virtual void FormShow() = 0;
    // The first page, at its own size, with what Next hid shown again.
    virtual void showFirstPage();
    // The options page in the first page's place; the window keeps its size.
    void showOptionsPage();

    // Starts the updater baseName from the program folder (beside the
    // running configurator) and waits for it to end, however long the device
    // needs; then updaterEnded runs. A stoppable updater can be ended with
    // Stop meanwhile, which asks stopQuestion first.
    void startUpdater(const QString& baseName, const QStringList& arguments);
    void setStoppable(const char* stopQuestion) { stopQuestion_ = stopQuestion; }
    // By default reports an updater that could not be started.
    virtual void updaterEnded(const ProgramRun& run);

    void showEvent(QShowEvent* event) override;

    Services& services_;
    AppServices& app_;
    core::workspace::Workspace& workspace_;
    UpdateOptionsPage* options_;

private:
    QStackedWidget* pages_ = nullptr;
    const char* stopQuestion_ = nullptr;  // set: the updater offers Stop
};

}  // namespace kelvaro::configurator
