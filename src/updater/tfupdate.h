#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "link/update/command_line.h"
#include "link/update/sequence.h"
#include "link/update/update_link.h"

namespace kelvaro::updater {

class MaintenancePanel;
class UpdateStatusPanel;
class UpdaterServices;

// The updater's main window. With arguments it shows the status panel and
// runs the automatic update, on the link of the maintenance panel's Init
// command; without any it shows the maintenance panel.
class TFUpdate : public QWidget {
    Q_OBJECT
public:
    // clock: the automatic sequence's timers (kept for the window's life, as
    // a test's fake link may tell time by it); null for the real ones.
    TFUpdate(const link::UpdaterCommandLine& line, std::uint32_t expectedProtection,
             UpdaterServices& services, link::UpdateLinkFactory linkFactory, QString programFolder,
             std::unique_ptr<link::SequenceClock> clock = nullptr, QWidget* parent = nullptr);
    ~TFUpdate() override;

    bool automaticMode() const { return sequence_ != nullptr; }
    // The process exit code when the window closes: in automatic mode 0 only
    // when every requested stage ended "OK"; 0 in maintenance mode.
    int exitCode() const;
    const link::UpdateSequence* sequence() const { return sequence_.get(); }
    UpdateStatusPanel* statusPanel() const { return status_; }
    MaintenancePanel* maintenancePanel() const { return maintenance_; }

signals:
    // A show step of the automatic update.
    void statusShown(const kelvaro::link::StatusCodes& codes);
    void progressChanged(int percent);
    void overallChanged(const kelvaro::link::OverallProgress& overall);
    // The automatic update is over.
    void automaticFinished(int exitCode);

public slots:
    // Stop: asks, saying what the device will hold, then stops the update.
    void btn_StopClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Closing while the automatic update runs asks as Stop does; "No" keeps
    // the window open and the update going.
    void closeEvent(QCloseEvent* event) override;

private:
    void startAutomatic(const link::UpdaterCommandLine& line, std::uint32_t expectedProtection);
    link::SequenceEvents sequenceEvents();
    void showOverall(const link::OverallProgress& overall);
    // Asks before the running update is stopped and stops it on Yes. True
    // when nothing runs (any more) or it was stopped.
    bool askToStop();

    UpdaterServices& services_;
    UpdateStatusPanel* status_ = nullptr;
    MaintenancePanel* maintenance_ = nullptr;
    std::unique_ptr<link::SequenceClock> clock_;
    std::unique_ptr<link::UpdateSequence> sequence_;
    bool centred_ = false;
};

}  // namespace kelvaro::updater

Q_DECLARE_METATYPE(kelvaro::link::StatusCodes)
Q_DECLARE_METATYPE(kelvaro::link::OverallProgress)
