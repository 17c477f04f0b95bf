/*
 * Builds the updater's main window, which shows either the maintenance panel or the status of an
 * automatic update. In automatic mode an UpdateSequence runs on a clock, gets its link from the
 * hidden maintenance panel and reports through callbacks that update the status panel. Several of
 * these callbacks also emit a signal. The Stop button and closing the window share one question
 * before a run is interrupted.
 */
#include "updater/tfupdate.h"

#include <QCloseEvent>
#include <QFont>
#include <QPushButton>
#include <QScreen>

#include "updater/qt_sequence_clock.h"
#include "updater/maintenance_panel.h"
#include "updater/messages.h"
#include "updater/panel_controls.h"
#include "updater/services.h"
#include "updater/update_status_panel.h"

namespace kelvaro::updater {

TFUpdate::TFUpdate(const link::UpdaterCommandLine& line, std::uint32_t expectedProtection,
                   UpdaterServices& services, link::UpdateLinkFactory linkFactory, QString programFolder,
                   std::unique_ptr<link::SequenceClock> clock, QWidget* parent)
    : QWidget(parent), services_(services), clock_(std::move(clock)) {
    setObjectName(QStringLiteral("TFUpdate"));
    setWindowTitle(qText(messages::kTitle));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Verdana"), 8));

    status_ = new UpdateStatusPanel(this);
    maintenance_ = new MaintenancePanel(expectedProtection, services, std::move(linkFactory),
                                        std::move(programFolder), this);
    connect(status_, &UpdateStatusPanel::stopClicked, this, &TFUpdate::btn_StopClick);

    // Returning early leaves sequence_ null, which the rest of the class takes as no run: closing
    // asks nothing and exitCode() gives 0.
    if (link::updaterMode(line) != link::UpdaterMode::Automatic) {
        status_->hide();
        maintenance_->show();
        setFixedSize(442, 237);
        return;
    }
    maintenance_->hide();
    status_->show();
    setFixedSize(402, 162);
    startAutomatic(line, expectedProtection);
}

void TFUpdate::startAutomatic(const link::UpdaterCommandLine& line, std::uint32_t expectedProtection) {
    status_->showProgress(0);
    status_->btn_Stop->show();
    // A clock passed to the constructor is kept. It must exist before the sequence, which is built
    // on a reference to it.
    if (!clock_) clock_ = link::makeQtSequenceClock();
    sequence_ = std::make_unique<link::UpdateSequence>(
        link::sequenceRequest(line, expectedProtection), *clock_,
        [this](const std::string& port) { return maintenance_->initOn(qText(port)); },
        sequenceEvents());
    // Started only after the assignment, so that code reached from within start() already finds
    // sequence_ set.
    sequence_->start();
}

// The handlers capture this, so the window must outlive the sequence. Where a handler emits a
// signal, it updates the window first, so receivers see the new state.
link::SequenceEvents TFUpdate::sequenceEvents() {
    link::SequenceEvents events;
    events.show = [this](const link::StatusCodes& codes) {
        status_->showStatus(codes);
        emit statusShown(codes);
    };
    events.progress = [this](int percent) {
        status_->showProgress(percent);
        emit progressChanged(percent);
    };
    events.finished = [this](int code) {
        // Removes the overall figure that showOverall() had added to the title.
        setWindowTitle(qText(messages::kTitle));
        status_->btn_Stop->hide();
        emit automaticFinished(code);
    };
    events.overall = [this](const link::OverallProgress& overall) { showOverall(overall); };
    events.notice = [this](const std::string& note) { status_->showNotice(qText(note)); };
    events.reported = [this](const link::ReportOutcome& report) { status_->showReport(report); };
    return events;
}

void TFUpdate::showOverall(const link::OverallProgress& overall) {
    const QString figure = qText(link::overallText(overall));
    setWindowTitle(qText(messages::kTitle) + QStringLiteral(" - ") + figure);
    status_->showOverall(figure);
    emit overallChanged(overall);
}

TFUpdate::~TFUpdate() {
    // The sequence's pending timer goes first, then the link with its worker
    // (the maintenance panel's, deleted with the panel).
    sequence_.reset();
    // Released after the sequence, which refers to this clock.
    clock_.reset();
}

void TFUpdate::btn_StopClick() { askToStop(); }

// True means that the window may close, either because nothing is running or because the user
// agreed to stop. The event loop goes on behind the question, so the update continues until Yes is
// chosen.
bool TFUpdate::askToStop() {
    if (!sequence_ || !sequence_->isRunning()) return true;
    const QString question = qText(messages::kStopQuestion) + QStringLiteral("\n\n") +
                             qText(sequence_->stopConsequence());
    if (!services_.question(this, question)) return false;
    // The run may have ended while the question was open; then this does nothing.
    sequence_->stop();
    return true;
}

void TFUpdate::closeEvent(QCloseEvent* event) {
    if (!askToStop()) {
        // Ignoring the event keeps the window open and the update running after a No.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TFUpdate::showEvent(QShowEvent* event) {
    // Centred on the screen, as a dialog-style window.
    if (!centred_ && screen() != nullptr) {
        // Set once, so that showing the window again leaves it where the user has moved it.
        centred_ = true;
        move(screen()->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(event);
}

// The maintenance panel has no sequence, so it ends with 0 whatever its commands did.
int TFUpdate::exitCode() const { return sequence_ ? sequence_->exitCode() : 0; }

}  // namespace kelvaro::updater
