#pragma once

#include <QDialog>

#include <functional>

namespace kelvaro::configurator {

// Runs work on a worker thread and waits for it in a local event loop, with
// the window of `window` disabled meanwhile: the window takes no input but
// keeps repainting, and timers go on. Used for the waits that would
// otherwise freeze the window (a ping, an updater run). work must not touch
// widgets.
void runBlockingWork(QWidget* window, const std::function<void()>& work);

// True while runBlockingWork waits for the given window; its close handler
// refuses to close then.
bool isWaiting(const QWidget* window);

// A dialog that cannot be closed (close button, Escape, accept or reject)
// while runBlockingWork waits for it.
class WaitingAwareDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace kelvaro::configurator
