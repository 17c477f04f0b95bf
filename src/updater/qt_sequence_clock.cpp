/*
 * Gives the update sequence its delays and its time from Qt. One single-shot timer holds at most
 * one pending action, which runs on the event loop of the thread that created the clock.
 */
#include "updater/qt_sequence_clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

namespace kelvaro::link {

namespace {

class QtSequenceClock final : public SequenceClock {
public:
    QtSequenceClock() {
        elapsed_.start();
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The action may schedule the next one: take it out first.
            auto action = std::move(action_);
            // A moved-from std::function has an unspecified value, so it is emptied explicitly
            // before the action runs.
            action_ = nullptr;
            if (action) {
                action();
            }
        });
    }

    void callAfter(int milliseconds, std::function<void()> action) override {
        // Replaces an action still pending, which then never runs; start() also restarts the delay
        // from zero.
        action_ = std::move(action);
        timer_.start(milliseconds);
    }

    void cancel() override {
        timer_.stop();
        action_ = nullptr;
    }

    LocalTime now() const override {
        const QDateTime t = QDateTime::currentDateTime();
        return {t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                t.time().minute(), t.time().second(), t.time().msec()};
    }

    // Unlike now(), this does not jump when the system time is changed, so it suits measuring
    // durations.
    std::int64_t monotonicMs() const override { return elapsed_.elapsed(); }

private:
    QElapsedTimer elapsed_;
    QTimer timer_;
    std::function<void()> action_;
};

}  // namespace

std::unique_ptr<SequenceClock> makeQtSequenceClock() {
    return std::make_unique<QtSequenceClock>();
}

}  // namespace kelvaro::link
