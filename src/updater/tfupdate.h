#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "link/update/command_line.h"
#include "link/update/sequence.h"
#include "link/update/update_link.h"
#include "updater/status_label.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kelvaro::updater {

class TFprogress;
class UpdaterServices;

// The updater's main window. With arguments it is the status panel of the
// automatic update (three status lines, a progress bar); without any it is
// the maintenance panel, whose controls are all hidden but wired, and whose
// Init command the automatic update borrows.
class TFUpdate : public QWidget {
    Q_OBJECT
public:
    // clock: the automatic sequence's timers; null for the real ones.
    TFUpdate(const link::UpdaterCommandLine& line, std::uint32_t expectedProtection,
             UpdaterServices& services, link::UpdateLinkFactory linkFactory, QString programFolder,
             std::unique_ptr<link::SequenceClock> clock = nullptr, QWidget* parent = nullptr);
    ~TFUpdate() override;

    bool automaticMode() const { return automatic_; }
    // The process exit code when the window closes: in automatic mode 0 only
    // when every requested stage ended "OK"; 0 in maintenance mode.
    int exitCode() const;
    const link::UpdateSequence* sequence() const { return sequence_.get(); }
    link::UpdateLink* updateLink() const { return link_.get(); }
    TFprogress* progressWindow() const { return progress_; }

    // Command-line state.
    int ArgumentCount = 0;
    QString PortArgument;
    bool WriteFirmware = false, ReadFirmware = false, WriteProject = false, ReadProject = false;
    QString FirmwareFile;
    QString BinFolder;
    QString ProgramFolder;
    bool ProtectionAccepted = false;

    // Status panel.
    QWidget* PanelStatus = nullptr;
    QLabel* LabelInitCaption = nullptr;
    QLabel* LabelFirmwareCaption = nullptr;
    QLabel* LabelProjectCaption = nullptr;
    StatusLabel* LabelInit = nullptr;
    StatusLabel* LabelFirmware = nullptr;
    StatusLabel* LabelProject = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* LabelVersion = nullptr;
    // Under the bar: the whole run's progress while it runs, then where the
    // report went (or why the port did not open).
    QLabel* LabelNote = nullptr;
    // Shown while the automatic update runs.
    QPushButton* btn_Stop = nullptr;

    // Maintenance panel.
    QWidget* PanelMaintenance = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* CB_ComPort = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Button12 = nullptr;
    QLabel* Label9 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button10 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* Button11 = nullptr;
    QPushButton* Button4 = nullptr;

    QTimer* Timer1 = nullptr;  // diagnostic line, every second

signals:
    // A show step of the automatic update.
    void statusShown(const kelvaro::link::StatusCodes& codes);
    void progressChanged(int percent);
    void overallChanged(const kelvaro::link::OverallProgress& overall);
    // The automatic update is over.
    void automaticFinished(int exitCode);

public slots:
    void Button2Click();   // Init
    void Button12Click();  // Read Protection
    void BitBtn1Click();   // Reset
    void Button1Click();   // Del ext memory
    void Button5Click();   // Read program memory
    void Button6Click();   // Write program memory
    void Button3Click();   // Read ext mem PG
    void Button7Click();   // Write ext mem PG
    void Button8Click();   // Read ext mem Var
    void Button10Click();  // Write ext mem Var
    void Button9Click();   // Read ext mem Page
    void Button11Click();  // Write ext mem Page
    void Button4Click();   // test request
    void Timer1Timer();
    // Stop: asks, saying what the device will hold, then stops the update.
    void btn_StopClick();

protected:
    void showEvent(QShowEvent* event) override;
    // Closing while the automatic update runs asks as Stop does; "No" keeps
    // the window open and the update going.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildStatusPanel();
    void buildMaintenancePanel();
    void ShowStatus(const link::StatusCodes& codes);
    void showOverall(const link::OverallProgress& overall);
    void showReport(const link::ReportOutcome& report);
    void showNote(const QString& text, const QString& toolTip = {});
    link::SequenceEvents sequenceEvents();
    // Asks before the running update is stopped and stops it on Yes. True
    // when nothing runs (any more) or it was stopped.
    bool askToStop();
    // Creates the link for the port in CB_ComPort and starts it.
    link::UpdateLink* initLink();
    // Protection check: starts a query and, once it has ended, sets Label9
    // and ProtectionAccepted and calls then(accepted).
    void checkProtection(std::function<void(bool)> then);
    void pollProtection(std::function<void(bool)> then, unsigned generation, int remainingMs);
    void protectionDecided(const std::function<void(bool)>& then);
    // Runs the action when the protection check accepts the device; shows
    // the "Protection" warning otherwise. Nothing happens before Init.
    void guarded(std::function<void()> action);
    enum class Direction { Read, Write };
    void transfer(Direction direction, bool external, int region, int showDelayMs = 0);

    UpdaterServices& services_;
    link::UpdateLinkFactory linkFactory_;
    std::uint32_t expectedProtection_;
    bool automatic_ = false;
    std::unique_ptr<link::UpdateLink> link_;
    unsigned linkGeneration_ = 0;
    std::unique_ptr<link::SequenceClock> clock_;
    std::unique_ptr<link::UpdateSequence> sequence_;
    TFprogress* progress_ = nullptr;
    bool centred_ = false;
};

}  // namespace kelvaro::updater

Q_DECLARE_METATYPE(kelvaro::link::StatusCodes)
Q_DECLARE_METATYPE(kelvaro::link::OverallProgress)
