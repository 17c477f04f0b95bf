// Drives the installed programs through one update, for
// scripts/test-install.sh and scripts/test-windows-programs.sh. A Qt generic
// plugin (key kelvaro_gui_driver), loaded into the installed
// Kelvaro_Concentrator_MBus the same way on Linux and on Windows: its folder
// generic/ lies in a folder named by QT_PLUGIN_PATH, and
// QT_QPA_GENERIC_PLUGINS=kelvaro_gui_driver has every windowed Qt program
// started with that environment load it. In the configurator it works the
// windows the way a user does,
// finding each control by its name: Open project on the folder
// KELVARO_DRIVE_PROJECT, Update Device, the port KELVARO_DRIVE_PORT typed into
// the serial front-end, Connect, Next, Execute, and once the updater has
// ended, the result must read "Update completed". The Ser_48213_Update that
// the configurator starts inherits the environment; there the driver only
// closes the updater's window when its automatic update has finished, as
// the user would.
//
// Every step is printed on standard error. A message box, a failed step or
// no progress within KELVARO_DRIVE_TIMEOUT seconds (default 240) ends the
// program with exit code 3 after naming what was on the screen.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QDir>
#include <QFileSystemModel>
#include <QGenericPlugin>
#include <QLabel>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

void say(const QString& text) {
    std::fprintf(stderr, "gui-driver: %s\n", qPrintable(text));
    std::fflush(stderr);
}

[[noreturn]] void fail(const QString& why) {
    say(QStringLiteral("FAIL: ") + why);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            say(QStringLiteral("  on screen: %1 \"%2\"").arg(window->objectName(), window->windowTitle()));
    std::_Exit(3);
}

QString environment(const char* name) {
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty()) fail(QStringLiteral("%1 is not set").arg(QString::fromLatin1(name)));
    return value;
}

QWidget* topLevel(const char* name) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->objectName() == QLatin1String(name)) return window;
    return nullptr;
}

// The modal dialog on top, when it is the one called name.
QWidget* modal(const char* name) {
    QWidget* top = QApplication::activeModalWidget();
    return top && top->isVisible() && top->objectName() == QLatin1String(name) ? top : nullptr;
}

template <typename T = QWidget>
T* control(QWidget* window, const char* name) {
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found) fail(QStringLiteral("%1 has no control %2").arg(window->objectName(), QString::fromLatin1(name)));
    return found;
}

// Clicks a button from the event loop, as the user's click arrives: a button
// that opens a modal dialog returns only when the dialog closes.
void press(QAbstractButton* button) {
    QTimer::singleShot(0, button, &QAbstractButton::click);
}

// Steps taken one after another, each polled until it has happened.
class Script : public QObject {
public:
    struct Step {
        const char* waitingFor;
        std::function<bool()> done;
    };

    explicit Script(std::vector<Step> steps) : QObject(qApp), steps_(std::move(steps)) {
        bool ok = false;
        const int seconds = qEnvironmentVariableIntValue("KELVARO_DRIVE_TIMEOUT", &ok);
        remainingPolls_ = (ok && seconds > 0 ? seconds : 240) * 1000 / kPollMs;
        connect(&timer_, &QTimer::timeout, this, &Script::poll);
        timer_.start(kPollMs);
    }

private:
    static constexpr int kPollMs = 50;

    void poll() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            fail(QStringLiteral("message box: ") + box->text());
        if (next_ == steps_.size()) return;
        if (steps_[next_].done()) {
            say(QStringLiteral("done: ") + QString::fromLatin1(steps_[next_].waitingFor));
            ++next_;
        } else if (--remainingPolls_ <= 0) {
            fail(QStringLiteral("timed out waiting for ") + QString::fromLatin1(steps_[next_].waitingFor));
        }
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    int remainingPolls_ = 0;
    QTimer timer_;
};

void driveConfigurator() {
    const QString project = QDir::fromNativeSeparators(environment("KELVARO_DRIVE_PROJECT"));
    const QString port = environment("KELVARO_DRIVE_PORT");
    auto main = std::make_shared<QWidget*>(nullptr);
    auto front = std::make_shared<QWidget*>(nullptr);
    new Script({
        {"the main window",
         [main] {
             *main = topLevel("FKelvaroneFirmWare");
             if (!*main) return false;
             press(control<QAbstractButton>(*main, "open"));
             return true;
         }},
        {"the folder browser showing the project",
         [project] {
             QWidget* browser = modal("FolderBrowser");
             if (!browser) return false;
             auto* tree = control<QTreeView>(browser, "FolderTree");
             auto* proxy = qobject_cast<QSortFilterProxyModel*>(tree->model());
             auto* files = proxy ? qobject_cast<QFileSystemModel*>(proxy->sourceModel()) : nullptr;
             if (!files) fail(QStringLiteral("the folder browser shows no folders"));
             // The folders are read in the background: poll until it is there.
             const QModelIndex index = proxy->mapFromSource(files->index(project));
             if (!index.isValid()) return false;
             tree->setCurrentIndex(index);
             press(control<QAbstractButton>(browser, "OK"));
             return true;
         }},
        {"the project open",
         [main, project] {
             if (QApplication::activeModalWidget()) return false;
             auto* update = control<QAbstractButton>(*main, "CreateBin");
             if (!update->isEnabled() || !(*main)->windowTitle().endsWith(QFileInfo(project).fileName()))
                 return false;
             say(QStringLiteral("title: ") + (*main)->windowTitle());
             press(update);
             return true;
         }},
        {"the serial front-end",
         [front, port] {
             *front = modal("FBootSer");
             if (!*front) return false;
             control<QComboBox>(*front, "CB_Com")->setEditText(port);
             press(control<QAbstractButton>(*front, "LbButton1"));
             return true;
         }},
        {"the port test",
         [front] {
             const QString state = control<QLabel>(*front, "LConnect")->text();
             if (state.isEmpty()) return false;
             if (state != QLatin1String("Port open")) fail(QStringLiteral("Connect: ") + state);
             press(control<QAbstractButton>(*front, "LbButton2"));
             return true;
         }},
        {"the options page",
         [front] {
             auto* execute = control<QAbstractButton>(*front, "LbButton4");
             if (!execute->isVisible() || !execute->isEnabled()) return false;
             say(control<QLabel>(*front, "LSummary")->text().replace(QLatin1Char('\n'), QLatin1String("; ")));
             press(execute);
             return true;
         }},
        {"the updater's end",
         [front] {
             const QString result = control<QLabel>(*front, "LResult")->text();
             if (result.isEmpty() || !(*front)->isEnabled()) return false;
             say(QStringLiteral("result: ") + result);
             if (result != QLatin1String("Update completed")) fail(QStringLiteral("the update did not complete"));
             QTimer::singleShot(0, *front, [dialog = qobject_cast<QDialog*>(*front)] { dialog->reject(); });
             return true;
         }},
        {"the main window closed",
         [main] {
             if (QApplication::activeModalWidget()) return false;
             press(control<QAbstractButton>(*main, "LbButton1"));
             return true;
         }},
    });
}

// Closes the updater's window once its automatic update has finished.
class UpdaterCloser : public QObject {
    Q_OBJECT
public:
    UpdaterCloser() : QObject(qApp) {
        connect(&timer_, &QTimer::timeout, this, &UpdaterCloser::findWindow);
        timer_.start(50);
    }

public slots:
    void finished(int exitCode) {
        say(QStringLiteral("the updater finished with exit code %1; closing its window").arg(exitCode));
        QTimer::singleShot(0, window_, &QWidget::close);
    }

private:
    void findWindow() {
        window_ = topLevel("TFUpdate");
        if (!window_) return;
        timer_.stop();
        if (!connect(window_, SIGNAL(automaticFinished(int)), this, SLOT(finished(int))))
            fail(QStringLiteral("the updater's window has no automaticFinished"));
    }

    QTimer timer_;
    QWidget* window_ = nullptr;
};

// Made while the application object is being made: the driver starts from
// its event loop, once the program's windows exist. Other programs (and
// runs without windows, which load no generic plugins) are left alone.
void startDriver() {
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const bool configurator = program == QLatin1String("Kelvaro_Concentrator_MBus");
    if (!configurator && program != QLatin1String("Ser_48213_Update")) return;
    QTimer::singleShot(0, qApp, [configurator] {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        if (configurator)
            driveConfigurator();
        else
            new UpdaterCloser;
    });
}

}  // namespace

class GuiDriverPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "gui_driver.json")
public:
    // Qt keeps the object returned and deletes it with the application.
    QObject* create(const QString& key, const QString&) override {
        if (key.compare(QLatin1String("kelvaro_gui_driver"), Qt::CaseInsensitive) != 0) return nullptr;
        say(QStringLiteral("loaded into ") + QCoreApplication::applicationFilePath());
        startDriver();
        return new QObject;
    }
};

#include "gui_driver.moc"
