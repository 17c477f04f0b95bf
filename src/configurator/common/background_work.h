#pragma once

#include <QDialog>
#include <QList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kelvaro::configurator {

class MessageService;

// Long waits (a ping, an updater run) happen off the window's thread, so the
// window never blocks and no event loop is nested: runInBackground starts
// `work` on a thread of Qt's pool and returns at once; when the work has
// ended, `done` runs on the window's thread from its event loop.
//
// Meanwhile the window is disabled (it takes no input but keeps repainting,
// and its timers go on) and isWaiting() is true for it. An exception that
// escapes the work is carried back to the window's thread and shown as an
// error message, like any error that escapes a command; `done` does not run
// then. work must not touch widgets.
void runInBackground(QWidget* window, MessageService& messages, std::function<void()> work,
                     std::function<void()> done);

// The same, with only the `busy` parts of the window taking no input
// meanwhile: the rest (a button that stops the work) stays usable. The
// window still cannot be closed while the work is under way.
void runInBackground(QWidget* window, const QList<QWidget*>& busy, MessageService& messages,
                     std::function<void()> work, std::function<void()> done);

// Both for work that returns a value, which `done` receives.
template <typename T, typename Work, typename Done>
void runInBackground(QWidget* window, const QList<QWidget*>& busy, MessageService& messages, Work work, Done done) {
    auto value = std::make_shared<std::optional<T>>();
    runInBackground(
        window, busy, messages, [value, work = std::move(work)]() mutable { value->emplace(work()); },
        [value, done = std::move(done)]() mutable { done(std::move(**value)); });
}

template <typename T, typename Work, typename Done>
void runInBackground(QWidget* window, MessageService& messages, Work work, Done done) {
    runInBackground<T>(window, QList<QWidget*>{window->window()}, messages, std::move(work), std::move(done));
}

// True while background work of the window is under way.
bool isWaiting(const QWidget* window);

// Blocks until the background work of the window has ended, without running
// its `done`. For destructors: no work outlives what it refers to.
void waitForBackgroundWork(const QWidget* window);

// A dialog that cannot be closed (close button, Escape, accept or reject)
// while background work of it is under way, and that waits for that work
// when it is destroyed.
class WaitingAwareDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
    ~WaitingAwareDialog() override;
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace kelvaro::configurator
