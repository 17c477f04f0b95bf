#include "configurator/common/background_work.h"

#include <QCloseEvent>
#include <QFuture>
#include <QFutureWatcher>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

#include "configurator/common/error_report.h"

namespace kelvaro::configurator {

namespace {

// The windows with work under way, and that work. Touched on the windows'
// thread only.
QHash<const QWidget*, QFuture<void>>& pendingWork() {
    static QHash<const QWidget*, QFuture<void>> pending;
    return pending;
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

    // Written by the worker before the future finishes, read after it.
    auto failure = std::make_shared<std::exception_ptr>();
    QFuture<void> future = QtConcurrent::run([work = std::move(work), failure] {
        try {
            work();
        } catch (...) {
            *failure = std::current_exception();
        }
    });
    pendingWork().insert(top, future);

    // The watcher belongs to the window: when the window goes first, its
    // destructor waits for the work (WaitingAwareDialog) and nothing is called.
    auto* watcher = new QFutureWatcher<void>(top);
    QObject::connect(watcher, &QFutureWatcherBase::finished, top,
                     [top, watcher, disabled, failure, &messages, done = std::move(done)] {
                         watcher->deleteLater();
                         pendingWork().remove(top);
                         for (const QPointer<QWidget>& part : disabled)
                             if (part) part->setEnabled(true);
                         runReportingErrors(top, messages, [&] {
                             if (*failure) std::rethrow_exception(*failure);
                             done();
                         });
                     });
    watcher->setFuture(future);
}

bool isWaiting(const QWidget* window) {
    return window && pendingWork().contains(window->window());
}

void waitForBackgroundWork(const QWidget* window) {
    const auto found = pendingWork().find(window);
    if (found == pendingWork().end()) return;
    QFuture<void> future = found.value();
    pendingWork().erase(found);
    future.waitForFinished();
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
