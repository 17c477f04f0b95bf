#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "configurator/common/app_services.h"
#include "configurator/common/services.h"

namespace kelvaro::configurator::testing {

// Message boxes, recorded instead of shown.
struct RecordingMessages final : MessageService {
    enum Kind { Information, Error, Question, Choice };
    QList<QPair<Kind, QString>> shown;
    bool answer = true;
    int choice = -1;         // the button a choice answers with; -1 closes the box
    QStringList lastButtons;  // the buttons the last choice offered

    void information(QWidget*, const QString& text) override { shown.append({Information, text}); }
    void error(QWidget*, const QString& text) override { shown.append({Error, text}); }
    bool question(QWidget*, const QString& text) override {
        shown.append({Question, text});
        return answer;
    }
    int choose(QWidget*, const QString& text, const QStringList& buttons) override {
        shown.append({Choice, text});
        lastButtons = buttons;
        return choice;
    }
    QStringList texts() const {
        QStringList all;
        for (const auto& entry : shown) all << entry.second;
        return all;
    }
};

// The folder browser answers with a prepared folder (empty: cancelled).
struct FakeFiles final : FileDialogService {
    QString answer;
    QString saveAnswer;  // what a save dialog answers (empty: cancelled)
    QString caption, root, preselect;
    int browsed = 0;

    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return saveAnswer; }
    QString browseFolder(QWidget*, const QString& c, const QString& r, const QString& p) override {
        ++browsed;
        caption = c;
        root = r;
        preselect = p;
        return answer;
    }
};

// Serial ports from a prepared list; only the locations in `openable` open,
// the others fail with `reason`.
struct FakePorts final : SerialPortService {
    QList<SerialPortEntry> ports;
    QStringList openable;
    QString reason = QStringLiteral("No such file or directory");
    QStringList opened;  // every location an open was tried on
    QString open;        // the port open now
    int closes = 0;

    QList<SerialPortEntry> availablePorts() override { return ports; }
    PortOpenResult openTestPort(const QString& location) override {
        closeTestPort();
        opened << location;
        if (!openable.contains(location)) return {false, reason};
        open = location;
        return {true, {}};
    }
    void closeTestPort() override {
        ++closes;
        open.clear();
    }
    bool testPortOpen() const override { return !open.isEmpty(); }
};

// An echo that answers as told. Called from the ping's worker thread.
struct FakeEcho final : IcmpEchoService {
    Outcome outcome = Outcome::Reply;
    std::mutex lock;
    QString address;
    QByteArray payload;
    int timeoutMs = 0;
    int calls = 0;

    Outcome echo(const QString& a, const QByteArray& p, int t) override {
        std::lock_guard guard(lock);
        address = a;
        payload = p;
        timeoutMs = t;
        ++calls;
        return outcome;
    }
};

// Records what would have been started. runAndWait is called from a worker
// thread; read the fields once the window's wait has ended. With
// runsUntilStopped, a run lasts until stop() (a program that never ends by
// itself).
struct RecordingRunner final : ProgramRunner {
    QString program;
    QStringList arguments;
    int runs = 0;
    int exitCode = 0;
    bool runsUntilStopped = false;
    int stops = 0;  // stop() calls while a program ran
    std::function<void()> whileRunning;  // what the program does (on the waiting thread)

    ProgramRun runAndWait(const QString& p, const QStringList& a) override {
        std::unique_lock guard(lock_);
        program = p;
        arguments = a;
        ++runs;
        if (whileRunning) whileRunning();
        running_ = true;
        if (runsUntilStopped) wake_.wait(guard, [this] { return stopRequested_; });
        const bool stopped = stopRequested_;
        running_ = stopRequested_ = false;
        return {true, stopped ? -1 : exitCode, {}, stopped};
    }
    void stop() override {
        std::lock_guard guard(lock_);
        if (!running_) return;
        ++stops;
        stopRequested_ = true;
        wake_.notify_all();
    }
    // True while a run is under way.
    bool running() {
        std::lock_guard guard(lock_);
        return running_;
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool running_ = false;
    bool stopRequested_ = false;
};

struct RecordingWeb final : WebPageService {
    QList<QUrl> opened;
    void open(const QUrl& url) override { opened.append(url); }
};

// Watches, while it lives, for the next modal dialog and runs `act` on it
// once, from the event loop that the dialog's exec() runs.
class ModalWatcher {
public:
    explicit ModalWatcher(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QPointer<QWidget> modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            // Act once the dialog is the active window, as the user meets it
            // (its focus is then where it opened); on a busy machine that can
            // take a few event-loop turns after it became visible.
            if (!modal->isActiveWindow() && ++waits_ < kMaxActivationWaits) return;
            timer_.stop();
            opened_ = modal->objectName();
            act_(modal);
            // A failed check inside act_ returns early: close the dialog so
            // the test reports its failure instead of hanging in exec().
            if (QTest::currentTestFailed() && modal && modal->isVisible()) {
                if (auto* dialog = qobject_cast<QDialog*>(modal.data())) dialog->reject();
            }
        });
        timer_.start();
    }
    // The objectName of the dialog that opened; empty when none did.
    const QString& opened() const { return opened_; }

private:
    static constexpr int kMaxActivationWaits = 300;
    std::function<void(QWidget*)> act_;
    QTimer timer_;
    QString opened_;
    int waits_ = 0;
};

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeText(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Types text key by key into whichever widget has the focus at each key.
inline void typeIntoFocus(const QString& text) {
    for (const QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
}

// The control called `name` in `dialog`; a missing one ends the test program.
template <typename T = QWidget>
T* child(QWidget* dialog, const char* name) {
    T* found = dialog->findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no control %s", name);
    return found;
}

inline void click(QWidget* dialog, const char* name) {
    QTest::mouseClick(child<QAbstractButton>(dialog, name), Qt::LeftButton);
}

}  // namespace kelvaro::configurator::testing
