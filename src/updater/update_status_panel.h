#pragma once

#include <QString>
#include <QWidget>

#include "link/update/sequence.h"
#include "updater/status_label.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kelvaro::updater {

// The face of the automatic update: the three status lines, the progress
// bar, a note under it (the whole run's progress while it runs, then where
// the report went) and Stop while the update runs.
class UpdateStatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit UpdateStatusPanel(QWidget* parent = nullptr);

    // All three lines from their codes.
    void showStatus(const link::StatusCodes& codes);
    void showProgress(int percent);
    // "Overall: 43%, 1 min 05 s left" under the bar.
    void showOverall(const QString& figure);
    // A text about the run beyond the status lines (why the port did not
    // open, where a stop came). It stays the first thing said when the
    // report's place follows it.
    void showNotice(const QString& notice);
    void showReport(const link::ReportOutcome& report);

    QLabel* LabelInitCaption = nullptr;
    QLabel* LabelFirmwareCaption = nullptr;
    QLabel* LabelProjectCaption = nullptr;
    StatusLabel* LabelInit = nullptr;
    StatusLabel* LabelFirmware = nullptr;
    StatusLabel* LabelProject = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* LabelVersion = nullptr;
    QLabel* LabelNote = nullptr;
    // Shown while the automatic update runs.
    QPushButton* btn_Stop = nullptr;

signals:
    void stopClicked();

private:
    void buildStatusLines();
    void buildBarAndNote();
    void showNote(const QString& note, const QString& toolTip = {});

    // The notice the note shows, until the run's progress replaces it.
    QString notice_;
};

}  // namespace kelvaro::updater
