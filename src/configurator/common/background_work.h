#pragma once

#include <QDialog>
#include <QList>
#include <QObject>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace kelvaro::configurator {

class MessageService;

// The one way work leaves the GUI thread: a task runs its work on a thread of
// its own and hands everything back (progress, partial results, the end) to
// the thread of the object that owns it, through that thread's event loop.
// The work shares only the cancel flag with its owner. Destroying the task
// cancels the work and waits for it; what the work posted and `done` are
// then dropped, so nothing runs on a window that is gone.
class BackgroundTask : public QObject {
    Q_OBJECT
public:
    // What the work sees of its task.
    class Context {
    public:
        bool cancelled() const { return task_.cancel_.load(); }
        const std::atomic<bool>& cancelFlag() const { return task_.cancel_; }
        // Runs `f` on the owner's thread, unless the task is destroyed first.
        void post(std::function<void()> f) const { task_.post(std::move(f)); }

    private:
        friend class BackgroundTask;
        explicit Context(BackgroundTask& task) : task_(task) {}
        BackgroundTask& task_;
    };
    using Work = std::function<void(Context&)>;
    // Gets what escaped from the work (null when nothing did).
    using Done = std::function<void(std::exception_ptr)>;

    explicit BackgroundTask(QObject* parent = nullptr);
    ~BackgroundTask() override;

    // Starts `work` and returns at once; false (and nothing started) while
    // earlier work is under way. `done` runs on the owner's thread after
    // everything the work posted.
    bool start(Work work, Done done);
    // True from start until `done` has been called.
    bool running() const { return running_; }
    void cancel() { cancel_ = true; }
    // Blocks until the work has ended. `done` still comes from the event
    // loop, unless the task is destroyed before.
    void wait();
    // Queues `f` to run on this object's thread; callable from any thread.
    void post(std::function<void()> f);

private:
    std::thread thread_;
    std::atomic<bool> cancel_{false};
    bool running_ = false;
};

// Long waits (a ping, an updater run) happen off the window's thread, so the
// window never blocks and no event loop is nested: runInBackground starts
// `work` as a BackgroundTask of the window and returns at once; when the work has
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
