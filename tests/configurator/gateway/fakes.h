/*
 * Lets dialog tests run unattended: message and file dialogs are replaced by recorders with ready
 * answers, and widgets are found by object name and driven with clicks. A test sets the next path
 * to open, acts on the dialog, then checks the recorded calls, the widgets or files in a temporary
 * folder. Calling reset first keeps one test's records and files out of the next.
 */
#pragma once

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>

#include "configurator/common/services.h"

namespace gwtest {

using kelvaro::configurator::FileDialogService;
using kelvaro::configurator::MessageService;

// Records every message instead of showing a box.
class RecordingMessages : public MessageService {
public:
    void information(QWidget*, const QString& text) override { infos << text; }
    void error(QWidget*, const QString& text) override { errors << text; }
    bool question(QWidget*, const QString& text) override {
        // The answer is yes every time, so tests only take the confirmed branch.
        questions << text;
        return true;
    }
    // Grouped by kind, not by order of arrival: an error shown before an info still comes after
    // it.
    QStringList all() const { return infos + errors + questions; }
    void clear() {
        infos.clear();
        errors.clear();
        questions.clear();
    }
    QStringList infos, errors, questions;
};

// Answers the open dialog with a set path and records how it was asked.
class ScriptedFiles : public FileDialogService {
public:
    QString openFile(QWidget*, const QString&, const QString& startDir, const QString& filter) override {
        startDirs << startDir;
        filters << filter;
        return nextOpen;
    }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString browseFolder(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString nextOpen;
    QStringList startDirs, filters;
};

inline QString fixture(const QString& name) {
    return QStringLiteral(KELVARO_TEST_DATA_DIR "/gateway/") + name;
}

inline void writeText(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // On failure QVERIFY by default marks the test failed and returns from this helper only; the
    // caller runs on.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

inline QByteArray readText(const QString& path) {
    QFile file(path);
    // A file that can't be opened gives the same empty result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <typename T>
T* child(QObject* parent, const QString& name) {
    T* found = parent->findChild<T*>(name);
    // qFatal ends the whole test run, so callers can use the result without a null check.
    if (!found) qFatal("no widget %s", qPrintable(name));
    return found;
}

inline QLineEdit* edit(QObject* dialog, const QString& name) { return child<QLineEdit>(dialog, name); }

inline QStringList lines(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// What every dialog test holds: the recording services and a project folder
// whose named files are removed before each test.
struct DialogTestBase {
    RecordingMessages messages_;
    ScriptedFiles files_;
    // Members initialise in declaration order, so this must stay below the two services it is
    // built from.
    kelvaro::configurator::Services services_{messages_, files_};
    QTemporaryDir dir_;

    QString file(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    void reset(std::initializer_list<const char*> names) {
        messages_.clear();
        // Assigning a fresh value also clears nextOpen, so set the path after reset, not before.
        files_ = ScriptedFiles{};
        for (const char* name : names) QFile::remove(file(name));
    }
};

// A disabled button ignores click(), so nothing happens and no failure is reported.
inline void click(QObject* dialog, const QString& name) { child<QAbstractButton>(dialog, name)->click(); }

// Clicks a list line as the user does: on its tab, with the mouse.
inline void clickLine(QWidget* dialog, QListWidget* list, int row) {
    auto* tabs = child<QTabWidget>(dialog, QStringLiteral("PageControl"));
    for (int i = 0; i < tabs->count(); ++i) {
        // isAncestorOf also matches a list nested deeper in the page.
        if (tabs->widget(i)->isAncestorOf(list)) tabs->setCurrentIndex(i);
    }
    QListWidgetItem* item = list->item(row);
    list->scrollToItem(item);
    // visualItemRect is in viewport coordinates, so the click goes to the viewport, after
    // scrolling has settled the line's position.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

}  // namespace gwtest
