/*
 * Runs a two-page update dialog: a first page handed to setPages, the shared options page, then an
 * updater program in the background. setPages has to run before anything asks for or switches the
 * page, because pages_ is null until then. startUpdater finishes the images, starts the program
 * and ends in updaterEnded. With a stop question set, Stop is offered meanwhile, and btn_StopClick
 * ends the program through the same ProgramRunner.
 */
#include "configurator/update/update_front_end.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "configurator/common/path_text.h"
#include "configurator/common/widget_kit.h"
#include "configurator/update/messages.h"
#include "configurator/update/update_options.h"
#include "core/images/image_builder.h"
#include "core/workspace/workspace.h"

namespace kelvaro::configurator {

namespace msg = update::messages;

UpdateFrontEnd::UpdateFrontEnd(Services& services, AppServices& app, core::workspace::Workspace& workspace,
                               const char* name, std::string_view caption, QWidget* parent)
    : WaitingAwareDialog(parent), services_(services), app_(app), workspace_(workspace) {
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(qText(caption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    options_ = new UpdateOptionsPage(this);
    connect(options_->backButton(), &QPushButton::clicked, this, &UpdateFrontEnd::btn_BackClick);
    connect(options_->stopButton(), &QPushButton::clicked, this, &UpdateFrontEnd::btn_StopClick);
}

void UpdateFrontEnd::setPages(QWidget* firstPage) {
    pages_ = new QStackedWidget(this);
    pages_->addWidget(firstPage);
    pages_->addWidget(options_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    // The window follows its content's size hint and cannot be resized by hand, so the page
    // switches steer its size through the minimum size of pages_.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QHBoxLayout* UpdateFrontEnd::nextCancelRow(QWidget* page, QPushButton*& next) {
    next = makeButton(page, "LbButton2", msg::kNext);
    auto* cancel = makeButton(page, "LbButton3", msg::kCancel);
    // Without this, Enter in an input field of the page could press one of these buttons.
    for (QPushButton* button : {next, cancel}) button->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return rightAlignedRow({next, cancel});
}

bool UpdateFrontEnd::optionsShown() const {
    return pages_->currentWidget() == options_;
}

void UpdateFrontEnd::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, such as restoring a minimised window, and
    // must not reset the form.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void UpdateFrontEnd::showFirstPage() {
    // Lifts the minimum that showOptionsPage set, so that the first page is laid out at its own
    // size again.
    pages_->setMinimumSize(0, 0);
    pages_->setCurrentIndex(0);
}

void UpdateFrontEnd::showOptionsPage() {
    // Taken while the first page is still current: the window then cannot shrink when the options
    // replace it.
    pages_->setMinimumSize(pages_->size());
    options_->showResult({}, {});
    pages_->setCurrentWidget(options_);
    options_->executeButton()->setFocus();
}

void UpdateFrontEnd::btn_BackClick() {
    showFirstPage();
}

void UpdateFrontEnd::startUpdater(const QString& baseName, const QStringList& arguments) {
    // Both updaters send the bin folder's images: never a pair from two builds.
    const auto pair = core::images::finishImagePair(workspace_.binFolder());
    if (!pair) {
        services_.messages.error(this, qText(pair.error().message));
        return;
    }
    // A text returned with success is only a notice, and the update goes on after it.
    if (!pair->empty()) services_.messages.information(this, qText(*pair));
    const QString program = updaterProgram(toQString(workspace_.executableFolder()), baseName);
    options_->showResult({}, {});
    ProgramRunner& runner = app_.programs;
    // The program path and arguments are copied into the work, while the runner is held by
    // reference and must outlive the run.
    auto work = [&runner, program, arguments] { return runner.runAndWait(program, arguments); };
    if (!stopQuestion_) {
        runInBackground<ProgramRun>(this, services_.messages, work,
                                    [this](const ProgramRun& run) { updaterEnded(run); });
        return;
    }
    // Only the options take no input meanwhile, so that Stop can be pressed.
    QPushButton* stop = options_->stopButton();
    // A stop in an earlier run left the button disabled.
    stop->setEnabled(true);
    stop->show();
    stop->setFocus();
    runInBackground<ProgramRun>(this, options_->controls(), services_.messages, work,
                                [this, stop](const ProgramRun& run) {
                                    stop->hide();
                                    updaterEnded(run);
                                });
}

void UpdateFrontEnd::btn_StopClick() {
    if (!isWaiting(this) || !services_.messages.question(this, qText(stopQuestion_))) return;
    // The updater may have ended while the question was open.
    if (!isWaiting(this)) return;
    // The button is disabled so that one run is stopped once; it is hidden when the run ends.
    app_.programs.stop();
    options_->stopButton()->setEnabled(false);
    options_->showResult(qText(msg::kStopping), palette().color(QPalette::WindowText));
}

void UpdateFrontEnd::updaterEnded(const ProgramRun& run) {
    if (!run.started) services_.messages.error(this, run.error);
}

}  // namespace kelvaro::configurator
