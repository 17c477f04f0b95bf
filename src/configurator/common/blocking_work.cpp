/*
 * Keeps a window responsive during a long wait by running the work on a thread while a nested
 * event loop spins in the caller. The set of waiting top-level windows links the two halves: the
 * runner fills it, and the dialog overrides consult it to refuse closing.
 */
#include "configurator/common/blocking_work.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <thread>

namespace kelvaro::configurator {

namespace {
QSet<const QWidget*>& waitingWindows() {
    static QSet<const QWidget*> windows;
    return windows;
}
}  // namespace

void runBlockingWork(QWidget* window, const std::function<void()>& work) {
    QPointer<QWidget> top = window ? window->window() : nullptr;
    const bool wasEnabled = top && top->isEnabled();
    if (top) {
        waitingWindows().insert(top);
        top->setEnabled(false);
    }

    QEventLoop loop;
    std::thread worker([&work, &loop] {
        work();
        // Queued, so a quit posted before exec() starts is still delivered once the loop runs; a
        // direct call would be lost.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();

    if (top) {
        waitingWindows().remove(top);
        // A window that was already disabled beforehand stays disabled.
        if (wasEnabled) top->setEnabled(true);
    }
}

bool isWaiting(const QWidget* window) {
    return window && waitingWindows().contains(window->window());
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
