// The one way work leaves the GUI thread: what the work posts arrives on the
// owner's thread in order and before the end; cancelling and destroying stop
// the work without anything running afterwards.

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "configurator/common/background_work.h"
#include "configurator/mbus_editor/mbus_job.h"

using namespace kelvaro::configurator;

namespace {

// A line that never opens, with the system's reason.
class RefusingLine final : public MbusLineService {
public:
    QStringList portNames() override { return {}; }
    kelvaro::core::Result<std::unique_ptr<kelvaro::core::mbus_wire::BytePort>> open(const std::string& name) override {
        return kelvaro::core::fail(kelvaro::core::ErrorKind::NotFound, name + ": no such port");
    }
};

void spin() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace

class BackgroundTaskTest : public QObject {
    Q_OBJECT
private slots:
    // Progress and the end come back on the owner's thread, in the order the
    // work sent them; running() is true until `done` is called.
    void postsArriveInOrderThenTheEnd() {
        BackgroundTask task;
        QStringList seen;
        bool runningAtDone = true;
        bool ended = false;
        auto note = [&seen](const QString& what) {
            seen << what + (QThread::currentThread() == qApp->thread() ? "" : " off the GUI thread");
        };
        QVERIFY(task.start(
            [&note](BackgroundTask::Context& context) {
                for (int i = 1; i <= 3; ++i) context.post([&note, i] { note(QString::number(i)); });
            },
            [&](std::exception_ptr failure) {
                QVERIFY(!failure);
                runningAtDone = task.running();
                note(QStringLiteral("done"));
                ended = true;
            }));
        QVERIFY(!task.start([](BackgroundTask::Context&) {}, [](std::exception_ptr) {}));  // one at a time
        QVERIFY(task.running());
        QTRY_VERIFY(ended);
        QCOMPARE(seen, (QStringList{"1", "2", "3", "done"}));
        QVERIFY(!runningAtDone);
    }

    // What escapes from the work reaches `done` instead of ending the program.
    void escapingExceptionReachesDone() {
        BackgroundTask task;
        QString text;
        task.start([](BackgroundTask::Context&) { throw std::runtime_error("port driver failed"); },
                   [&text](std::exception_ptr failure) {
                       try {
                           std::rethrow_exception(failure);
                       } catch (const std::runtime_error& e) {
                           text = QString::fromLatin1(e.what());
                       }
                   });
        QTRY_COMPARE(text, QStringLiteral("port driver failed"));
    }

    // Cancel is seen by the work; destroying the task waits for the work and
    // drops what it posted and its end.
    void cancelAndDestroyStopTheWork() {
        std::atomic<bool> workEnded{false};
        int calls = 0;
        auto task = std::make_unique<BackgroundTask>();
        task->start(
            [&](BackgroundTask::Context& context) {
                while (!context.cancelled()) {
                    context.post([&calls] { ++calls; });
                    spin();
                }
                workEnded = true;
            },
            [&calls](std::exception_ptr) { calls += 1000; });
        QTRY_VERIFY(calls > 0);  // the work is under way
        const int before = calls;
        task.reset();
        QVERIFY(workEnded);
        QTest::qWait(20);
        QCOMPARE(calls, before);

        bool ended = false;
        BackgroundTask again;
        again.start(
            [](BackgroundTask::Context& context) {
                while (!context.cancelled()) spin();
            },
            [&ended](std::exception_ptr failure) { ended = !failure; });
        again.cancel();
        QTRY_VERIFY(ended);
    }

    // The M-Bus job runs on a task: a port that does not open reaches `done`
    // with the system's reason, and the job can start again afterwards.
    void mbusJobReportsAPortThatDoesNotOpen() {
        RefusingLine line;
        MbusJob job(line);
        QStringList errors;
        for (int run = 0; run < 2; ++run) {
            job.start("/dev/ttyNONE", {}, [](auto&, auto&) { QFAIL("the work ran"); },
                      [&errors](const QString& error) { errors << error; });
            QVERIFY(job.running());
            QTRY_VERIFY(!job.running());
        }
        QCOMPARE(errors, (QStringList{"/dev/ttyNONE: no such port", "/dev/ttyNONE: no such port"}));
    }
};

QTEST_MAIN(BackgroundTaskTest)
#include "background_task_test.moc"
