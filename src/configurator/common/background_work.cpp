#include "configurator/common/background_work.h"

#include <QCloseEvent>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include "configurator/common/error_report.h"

namespace kelvaro::configurator {

BackgroundTask::BackgroundTask(QObject* parent) : QObject(parent) {}

BackgroundTask::~BackgroundTask() {
    cancel_ = true;
    wait();
}

bool BackgroundTask::start(Work work, Done done) {
    if (running_) return false;
    wait();  // the thread of earlier work, whose end has been delivered
    cancel_ = false;
    running_ = true;
    thread_ = std::thread([this, work = std::move(work), done = std::move(done)] {
        std::exception_ptr failure;
        try {
            Context context(*this);
            work(context);
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued after everything the work posted.
        post([this, failure, done] {
            running_ = false;
            done(failure);
        });
    });
    return true;
}

void BackgroundTask::wait() {
    if (thread_.joinable()) thread_.join();
}

void BackgroundTask::post(std::function<void()> f) {
    QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

namespace {

// The windows with work under way, and that work. Touched on the windows'
// thread only.
QHash<const QWidget*, BackgroundTask*>& pendingWork() {
    static QHash<const QWidget*, BackgroundTask*> pending;
    return pending;
}

void forget(const QWidget* window, const QObject* task) {
    const auto found = pendingWork().find(window);
    if (found != pendingWork().end() && found.value() == task) pendingWork().erase(found);
}

}  // namespace

void runInBackground(QWidget* window, MessageService& messages, std::function<void()> work,
                     std::function<void()> done) {
    runInBackground(window, QList<QWidget*>{window->window()}, messages, std::move(work), std::move(done));
}

void runInBackground(QWidget* window, const QList<QWidget*>& busy, MessageService& messages,
                     std::function<void()> work, std::function<void()> done) {
    QWidget* top = window->window();
    if (pendingWork().contains(top)) return;  // one piece of work at a time
    // The parts disabled here, enabled again afterwards.
    QList<QPointer<QWidget>> disabled;
    for (QWidget* part : busy) {
        if (part->testAttribute(Qt::WA_ForceDisabled)) continue;  // disabled by its owner: stays so
        part->setEnabled(false);
        disabled.append(part);
    }

    // The task belongs to the window: when the window goes first, the task
    // waits for the work and nothing is called.
    auto* task = new BackgroundTask(top);
    pendingWork().insert(top, task);
    QObject::connect(task, &QObject::destroyed, [top, task] { forget(top, task); });
    task->start([work = std::move(work)](BackgroundTask::Context&) { work(); },
                [top, task, disabled, &messages, done = std::move(done)](std::exception_ptr failure) {
                    task->deleteLater();
                    forget(top, task);
                    for (const QPointer<QWidget>& part : disabled)
                        if (part) part->setEnabled(true);
                    runReportingErrors(top, messages, [&] {
                        if (failure) std::rethrow_exception(failure);
                        done();
                    });
                });
}

bool isWaiting(const QWidget* window) {
    return window && pendingWork().contains(window->window());
}

void waitForBackgroundWork(const QWidget* window) {
    const auto found = pendingWork().find(window);
    if (found == pendingWork().end()) return;
    // Destroying the task waits for its work and drops its `done`.
    delete found.value();
}

WaitingAwareDialog::~WaitingAwareDialog() {
    waitForBackgroundWork(this);
}

void WaitingAwareDialog::done(int result) {
    if (isWaiting(this)) return;
    QDialog::done(result);
}

void WaitingAwareDialog::closeEvent(QCloseEvent* event) {
    if (isWaiting(this)) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace kelvaro::configurator
