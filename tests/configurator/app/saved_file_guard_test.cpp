// Two windows on one project: a save never silently overwrites what the
// other one (or any other program) saved since the window read the file.
#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>

#include "configurator/app/instance_check.h"
#include "configurator/common/path_text.h"
#include "configurator/common/saved_file_guard.h"
#include "configurator/gateway/tfpdo.h"
#include "configurator/mbus_editor/tfmeter_bus.h"
#include "configurator/settings_dialog/tfpargen.h"
#include "core/mbus/network_file.h"
#include "core/workspace/temp_folder.h"
#include "fakes.h"

using namespace kelvaro::configurator;
using namespace kelvaro::configurator::testing;
namespace fs = std::filesystem;
namespace mbus = kelvaro::core::mbus;
namespace txt = saved_file_texts;

namespace {

// A network with one group at `baud` and one node, as a change by one window.
mbus::TMBusNetwork oneGroup(int baud, int address) {
    mbus::TMBusNetwork additions;
    mbus::TNodo node;
    node.ID = address;
    additions.addGroup(baud, 0).addNode(std::move(node));
    return additions;
}

QString changed(const char* file) {
    return QString::fromLatin1(file) + QStringLiteral(" was changed by another program since you opened it");
}

// A project folder and the windows' services.
struct Project {
    TempFolder dir;
    RecordingMessages messages;
    FakeFiles files;
    Services services{messages, files};
};

QString mbusXml(const fs::path& dir) { return toQString(dir / "M_Bus.xml"); }

int groupsIn(const QString& file) {
    return static_cast<int>(mbus::readNetworkFile(toPath(file)).value.groups.size());
}

}  // namespace

class SavedFileGuardTest : public QObject {
    Q_OBJECT

private slots:
    // Both editors open the same project; the second saves first. The first
    // one's OK asks, and each answer does what it says.
    void twoEditorWindows() {
        enum Answer { Reload, SaveCopy, Overwrite, Closed };
        struct Case {
            const char* name;
            Answer answer;
            int groupsInFile;     // M_Bus.xml afterwards
            bool firstClosed;     // the first window closed
            int groupsInFirst;    // what the first window shows afterwards
        };
        const Case cases[] = {
            {"reload", Reload, 1, false, 1},
            {"save a copy", SaveCopy, 1, true, 1},
            {"overwrite", Overwrite, 1, true, 1},
            {"box closed", Closed, 1, false, 1},
        };
        for (const Case& c : cases) {
            Project p;
            auto& [dir, messages, files, services] = p;
            TFMeter_Bus first(services), second(services);
            first.openFor(dir.path());
            second.openFor(dir.path());
            first.addToNetwork(oneGroup(2, 5), QStringLiteral("first"));
            second.addToNetwork(oneGroup(3, 7), QStringLiteral("second"));
            click(&second, "btn_OK");
            QCOMPARE(second.result(), int(QDialog::Accepted));
            QVERIFY2(messages.shown.isEmpty(), c.name);  // nothing changed under the second one
            const QByteArray secondSaved = readAll(mbusXml(dir.path()));

            QSignalSpy closed(&first, &QDialog::finished);
            const QString copy = toQString(dir.path() / "mine.xml");
            files.saveAnswer = copy;
            messages.choice = c.answer == Closed ? -1 : int(c.answer);
            click(&first, "btn_OK");

            QCOMPARE(messages.shown.size(), 1);
            QCOMPARE(messages.shown[0].first, RecordingMessages::Choice);
            QCOMPARE(messages.shown[0].second, changed("M_Bus.xml"));
            QCOMPARE(messages.lastButtons,
                     (QStringList{qText(txt::kReload), qText(txt::kSaveCopyAs), qText(txt::kOverwrite)}));
            QCOMPARE(closed.size() == 1, c.firstClosed);
            QCOMPARE(first.result() == QDialog::Accepted, c.answer == Overwrite);
            QCOMPARE(static_cast<int>(first.network().groups.size()), c.groupsInFirst);
            if (c.answer == Overwrite) {
                QVERIFY2(readAll(mbusXml(dir.path())) != secondSaved, c.name);
                QCOMPARE(first.network().groups[0]->Baudrate, 2);
            } else {
                QVERIFY2(readAll(mbusXml(dir.path())) == secondSaved, c.name);
            }
            if (c.answer == Reload) QCOMPARE(first.network().groups[0]->Baudrate, 3);
            QCOMPARE(QFile::exists(copy), c.answer == SaveCopy);
            if (c.answer == SaveCopy) QCOMPARE(groupsIn(copy), 1);
            QCOMPARE(groupsIn(mbusXml(dir.path())), c.groupsInFile);

            // After a reload the file is the one read: OK writes without a word.
            if (c.answer == Reload) {
                messages.shown.clear();
                click(&first, "btn_OK");
                QVERIFY(messages.shown.isEmpty());
                QCOMPARE(first.result(), int(QDialog::Accepted));
            }
        }
    }

    // The settings dialog: pargen.xml written by another program while the
    // dialog was open, then OK; and a file that did not exist at opening
    // but does now.
    void settingsDialog() {
        Project p;
        auto& messages = p.messages;
        const QString pargen = toQString(p.dir.path() / "pargen.xml");
        TFpargen dialog(p.services);
        dialog.FormShow(toPath(pargen));
        writeText(pargen, "<Par_Gen><Identify>42</Identify></Par_Gen>");
        child<QLineEdit>(&dialog, "E_Identify")->setText(QStringLiteral("7"));

        messages.choice = -1;
        dialog.BitBtn1Click();
        QCOMPARE(messages.texts(), QStringList{changed("pargen.xml")});
        QCOMPARE(readAll(pargen), QByteArray("<Par_Gen><Identify>42</Identify></Par_Gen>"));

        messages.choice = 0;  // Reload: the other program's values are shown
        dialog.BitBtn1Click();
        QCOMPARE(child<QLineEdit>(&dialog, "E_Identify")->text(), QStringLiteral("42"));

        messages.shown.clear();
        child<QLineEdit>(&dialog, "E_Identify")->setText(QStringLiteral("8"));
        dialog.BitBtn1Click();
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(readAll(pargen).contains("<Identify>8</Identify>"));
    }

    // A gateway table: the copy holds the window's table, the project file
    // keeps the other program's.
    void gatewayTableCopy() {
        Project p;
        auto& [dir, messages, files, services] = p;
        const QString table = toQString(dir.path() / "rpdodef.xml");
        TFpdo dialog(services);
        dialog.openFor(dir.path());
        messages.shown.clear();  // "File XML not found" at opening
        writeText(table, "<rpdodef/>");

        messages.choice = 1;
        files.saveAnswer = toQString(dir.path() / "copy of rpdodef.xml");
        click(&dialog, "btn_OK");
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(readAll(table), QByteArray("<rpdodef/>"));
        QVERIFY(readAll(files.saveAnswer).startsWith("<rpdodef"));
        QCOMPARE(QDir(toQString(dir.path())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // A second configurator on the data folder is told who holds it and
    // goes on only when the user says so; alone, it asks nothing.
    void secondConfiguratorIsTold() {
        TempFolder data;
        RecordingMessages messages;
        {
            const auto alone = kelvaro::core::workspace::InstanceLock::acquire(data.path());
            QVERIFY(alone.held());
            QVERIFY(goOnBesideOtherConfigurator(messages, alone));
            QVERIFY(messages.shown.isEmpty());
        }
        writeText(toQString(data.path() / kelvaro::core::workspace::InstanceLock::kFileName), "4242 desk-7\n");
        const auto second = kelvaro::core::workspace::InstanceLock::acquire(data.path());
        for (const bool answer : {false, true}) {
            messages.answer = answer;
            QCOMPARE(goOnBesideOtherConfigurator(messages, second), answer);
        }
        QCOMPARE(messages.shown.size(), 2);
        const QString text = messages.shown[0].second;
        QVERIFY2(text.contains(QStringLiteral("(process 4242 on desk-7)")) && text.contains(nativePath(data.path())),
                 qPrintable(text));
    }
};

QTEST_MAIN(SavedFileGuardTest)
#include "saved_file_guard_test.moc"
