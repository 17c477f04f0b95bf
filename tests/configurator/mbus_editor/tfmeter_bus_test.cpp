// GUI tests of the M-Bus network editor. They drive the real dialog through
// its controls, found by objectName, on a temporary project folder, with a
// recording fake in place of the message boxes.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <QTableWidget>
#include <QUndoStack>

#include <deque>
#include <functional>
#include <optional>
#include <filesystem>
#include <memory>

#include "configurator/mbus_editor/editor_prompts.h"
#include "configurator/mbus_editor/messages.h"
#include "configurator/mbus_editor/tfmeter_bus.h"
#include "core/mbus/messages.h"
#include "core/mbus/value_tables.h"
#include "core/mbus/network_file.h"

using kelvaro::configurator::FileDialogService;
using kelvaro::configurator::MessageService;
using kelvaro::configurator::Services;
using kelvaro::configurator::TFMeter_Bus;
namespace txt = kelvaro::configurator::mbus_editor;
namespace msg = kelvaro::core::mbus::messages;
namespace mbus = kelvaro::core::mbus;
namespace fs = std::filesystem;

namespace {

QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

struct Shown {
    enum Kind { Information, Error, Question } kind;
    QString text;
};

// Records every box; questions take their answers from a script.
class FakeMessages final : public MessageService {
public:
    void information(QWidget*, const QString& text) override { shown.push_back({Shown::Information, text}); }
    void error(QWidget*, const QString& text) override { shown.push_back({Shown::Error, text}); }
    bool question(QWidget*, const QString& text) override {
        shown.push_back({Shown::Question, text});
        if (answers.empty()) {
            unscripted = true;
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    std::vector<Shown> shown;
    std::deque<bool> answers;
    bool unscripted = false;
};

// The file dialogs answer with the paths a test sets (empty: cancelled).
class NoFiles final : public FileDialogService {
public:
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override { return openPath; }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override { return savePath; }
    QString browseFolder(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString openPath;
    QString savePath;
};

// Scripted answers to the editor's input prompts; each records its label.
class FakePrompts final : public kelvaro::configurator::mbus_editor::EditorPrompts {
public:
    std::optional<QString> askText(QWidget*, const QString& label, const QString& initial) override {
        asked << label;
        shownInitial = initial;
        return text;
    }
    std::optional<QString> askLines(QWidget*, const QString& label, const QString& initial) override {
        asked << label;
        shownInitial = initial;
        return lines;
    }
    std::optional<int> askCount(QWidget*, const QString& label, int, int) override {
        asked << label;
        return count;
    }
    QString clipboardText() override { return clipboard; }

    std::optional<QString> text, lines;
    std::optional<int> count;
    QString clipboard, shownInitial;
    QStringList asked;
};

// Runs `act` on the next modal dialog, from the loop that its exec() runs.
void onNextModal(std::function<void(QDialog*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(dialog);
        if (dialog->isVisible()) dialog->reject();  // a failed check must not leave the loop running
    });
    timer->start();
}

QString writeText(const fs::path& file, const QByteArray& bytes) {
    QFile out(QString::fromStdString(file.string()));
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    return QString::fromStdString(file.string());
}

QByteArray readBytes(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void copyFixture(const char* name, const fs::path& target) {
    fs::copy_file(fs::path(KELVARO_TEST_DATA_DIR) / "mbus_editor" / name, target,
                  fs::copy_options::overwrite_existing);
}

}  // namespace

class TFMeterBusTest : public QObject {
    Q_OBJECT

private:
    // One editor on one temporary project folder.
    struct Harness {
        QTemporaryDir dir;
        FakeMessages messages;
        NoFiles files;
        FakePrompts prompts;
        Services services{messages, files};
        std::unique_ptr<TFMeter_Bus> editor;

        fs::path project() const { return fs::path(dir.path().toStdString()); }
        fs::path mbusXml() const { return project() / "M_Bus.xml"; }

        // Copies the fixtures in (nullptr: none) and opens the editor shown,
        // not modal, so the test can drive it.
        void open(const char* network, const char* pargen = nullptr) {
            if (network) copyFixture(network, mbusXml());
            if (pargen) copyFixture(pargen, project() / "pargen.xml");
            if (!editor) editor = std::make_unique<TFMeter_Bus>(services, nullptr, &prompts);
            editor->openFor(project());
            editor->show();
            QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        }

        template <typename T>
        T* w(const char* name) const {
            auto* widget = editor->findChild<T*>(QLatin1String(name));
            if (!widget) qFatal("no control %s", name);
            return widget;
        }

        QTreeWidget* tree() const { return w<QTreeWidget>("TW"); }
        QTreeWidgetItem* root() const { return tree()->topLevelItem(0); }
        QTreeWidgetItem* item(int group, int node = -1, int variable = -1) const {
            QTreeWidgetItem* it = root()->child(group);
            if (it && node >= 0) it = it->child(node);
            if (it && variable >= 0) it = it->child(variable);
            return it;
        }

        // A real mouse click on the item, unfolding its parents first.
        void click(QTreeWidgetItem* it) {
            QVERIFY(it);
            for (auto* p = it->parent(); p; p = p->parent()) p->setExpanded(true);
            tree()->scrollToItem(it);
            const QRect rect = tree()->visualItemRect(it);
            QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        }
        void press(const char* button) { QTest::mouseClick(w<QPushButton>(button), Qt::LeftButton); }
        void type(const char* edit, const QString& text) { w<QLineEdit>(edit)->setText(text); }
        void choose(const char* box, int index) { w<QComboBox>(box)->setCurrentIndex(index); }
        QString text(const char* name) const {
            if (auto* edit = editor->findChild<QLineEdit*>(QLatin1String(name))) return edit->text();
            if (auto* box = editor->findChild<QComboBox*>(QLatin1String(name))) return box->currentText();
            if (auto* label = editor->findChild<QLabel*>(QLatin1String(name))) return label->text();
            return w<QAbstractButton>(name)->text();
        }
        QStringList errors() const {
            QStringList list;
            for (const auto& s : messages.shown)
                if (s.kind == Shown::Error) list << s.text;
            return list;
        }
        QStringList childLabels(QTreeWidgetItem* parent) const {
            QStringList list;
            for (int i = 0; i < parent->childCount(); ++i) list << parent->child(i)->text(0);
            return list;
        }
        const mbus::TMBusNetwork& net() const { return editor->network(); }
        int undoCount() const { return editor->undoStack()->count(); }
        // Every label of the tree, indented by level, folded or not.
        QStringList dump() const {
            QStringList lines;
            const std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* it, int level) {
                lines << QString(level, QLatin1Char(' ')) + it->text(0);
                for (int i = 0; i < it->childCount(); ++i) walk(it->child(i), level + 1);
            };
            walk(root(), 0);
            return lines;
        }
        // Shown on its page: the page may not be the current tab.
        bool shown(const char* name) const { return !w<QWidget>(name)->isHidden(); }

        // A node of kind 1 in group `group`, added through the panel.
        void addPrimaryNode(int group, const QString& id, const QString& description = QString()) {
            click(item(group));
            w<QRadioButton>("RB_Node_ID")->setChecked(true);
            type("E_New_Node_ID", id);
            type("E_New_Node_Desc", description);
            press("btn_Add_Node");
        }
    };

private slots:
    // Opening a project without M_Bus.xml: the empty tree, the window's
    // captions, tabs and first defaults.
    void opensMissingFileWithDefaults() {
        Harness h;
        h.open(nullptr);
        QCOMPARE(h.editor->windowTitle(), QStringLiteral("M-Bus Network"));
        QCOMPARE(h.tree()->topLevelItemCount(), 1);
        QCOMPARE(h.root()->text(0), QStringLiteral("M-Bus Network"));
        QCOMPARE(h.root()->childCount(), 0);
        QCOMPARE(h.text("E_Title"), QString());
        QVERIFY(h.messages.shown.empty());

        auto* tabs = h.w<QTabWidget>("PageControl");
        QCOMPARE(tabs->tabPosition(), QTabWidget::West);
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i) captions << tabs->tabText(i);
        QCOMPARE(captions, QStringList({"  BaudRate    ", "  Nodes    ", "  Variables    ", "  Delete Items    "}));
        QCOMPARE(h.w<QWidget>("GB_Title")->property("title").toString(), QStringLiteral(" Title "));

        QCOMPARE(h.text("btn_Add_Baud"), QStringLiteral("ADD GROUP"));
        QCOMPARE(h.text("btn_Add_Node"), QStringLiteral("ADD NODE"));
        QCOMPARE(h.text("btn_Add_Var"), QStringLiteral("ADD VARIABLE"));
        QCOMPARE(h.text("btn_Delete_Item"), QStringLiteral("DELETE ITEM"));
        QCOMPARE(h.text("btn_OK"), QStringLiteral("OK"));
        QCOMPARE(h.text("btn_CANCEL"), QStringLiteral("CANCEL"));

        QCOMPARE(h.text("CB_New_Group_Baud"), QStringLiteral("300"));
        QCOMPARE(h.text("CB_New_Group_Par"), QStringLiteral("NONE"));
        QVERIFY(h.w<QRadioButton>("RB_Node_ID")->isChecked());
        QCOMPARE(h.text("E_New_Node_ID"), QStringLiteral("1"));
        QCOMPARE(h.text("E_New_Node_Sec_ID"), QStringLiteral("1"));
        QCOMPARE(h.text("CB_Var_ToD"), QStringLiteral("Energy (Wh)"));
        QCOMPARE(h.text("CB_Var_FF"), QStringLiteral("Instantaneous Value"));
        QCOMPARE(h.text("CB_Var_Dim"), QStringLiteral("8"));
        QCOMPARE(h.text("CB_Var_Unit"), QStringLiteral("0"));
        QCOMPARE(h.text("CB_VIFE"), QStringLiteral("Not Selected"));
        QCOMPARE(h.w<QComboBox>("CB_VIFE")->count(), 126);
        QCOMPARE(h.w<QComboBox>("CB_Var_Unit")->count(), 11);

        const std::pair<const char*, int> limits[] = {{"E_Title", 232}, {"E_New_Node_Desc", 50}, {"E_User", 29},
                                                      {"E_Scale", 3},    {"E_Floor", 4},          {"E_Flat", 4}};
        for (const auto& [name, max] : limits) QCOMPARE(h.w<QLineEdit>(name)->maxLength(), max);

        // Large device: no list type; by-type layout.
        QVERIFY(!h.shown("CB_Var_list"));
        QVERIFY(!h.shown("L_Var_list"));
        QVERIFY(!h.shown("E_Position"));
        QVERIFY(h.shown("E_Sto_Num"));
        // Labels lead to their fields.
        const auto labels = h.editor->findChildren<QLabel*>();
        const auto buddyOf = [&](const QString& text) -> QWidget* {
            for (auto* l : labels)
                if (l->text() == text && l->buddy()) return l->buddy();
            return nullptr;
        };
        QCOMPARE(buddyOf("VIFE"), h.w<QWidget>("CB_VIFE"));
        QCOMPARE(buddyOf("Storage Num"), h.w<QWidget>("E_Sto_Num"));
        QCOMPARE(buddyOf("Flat"), h.w<QWidget>("E_Flat"));
    }

    // Tree labels as read: addresses as numbers, the 300/NONE fallbacks,
    // the root unfolded and the groups folded.
    void labelsOfAReadNetwork() {
        Harness h;
        h.open("network.xml");
        QVERIFY(h.messages.shown.empty());
        QCOMPARE(h.text("E_Title"), QStringLiteral("Plant"));
        QCOMPARE(h.childLabels(h.root()),
                 QStringList({"BAUDRATE : 2400 - PARITY : EVEN (2 nodes)", "BAUDRATE : 300 - PARITY : NONE (0 nodes)",
                              "BAUDRATE : 38400 - PARITY : ODD (0 nodes)"}));
        QCOMPARE(h.childLabels(h.item(0)),
                 QStringList({"ID 5 - Boiler (2 variables)", "Secondary ID 87654321 - Meter B (1 variable)"}));
        QCOMPARE(h.childLabels(h.item(0, 0)), QStringList({"VAR - Heat - Energy (Wh)", "VAR - Label - VIF is in ASCII"}));
        QVERIFY(h.root()->isExpanded());
        QVERIFY(!h.item(0)->isExpanded());
    }

    // What a click puts into the panel, per kind of item, with the captions.
    void clickFillsThePanel() {
        Harness h;
        h.open("network.xml");

        h.click(h.item(0, 1));
        QCOMPARE(h.text("btn_Add_Baud"), QStringLiteral("ADD GROUP"));
        QCOMPARE(h.text("btn_Add_Node"), QStringLiteral("MODIFY NODE"));
        QCOMPARE(h.text("btn_Add_Var"), QStringLiteral("ADD VARIABLE"));
        QCOMPARE(h.text("CB_New_Group_Baud"), QStringLiteral("2400"));
        QCOMPARE(h.text("CB_New_Group_Par"), QStringLiteral("EVEN"));
        QCOMPARE(h.text("E_New_Node_Desc"), QStringLiteral("Meter B"));
        QCOMPARE(h.text("E_New_Node_ID"), QStringLiteral("9"));
        QCOMPARE(h.text("E_New_Node_Sec_ID"), QStringLiteral("87654321"));
        QVERIFY(h.w<QRadioButton>("RB_Node_SecID")->isChecked());
        QVERIFY(!h.w<QCheckBox>("CB_SND_NKE")->isChecked());
        QVERIFY(h.w<QCheckBox>("CB_Reset_App")->isChecked());
        QVERIFY(h.w<QRadioButton>("RB_Data")->isChecked());
        QCOMPARE(h.text("E_User"), QStringLiteral("Rossi"));
        QCOMPARE(h.text("E_Flat"), QStringLiteral("7"));
        QCOMPARE(h.text("CB_Var_list"), QStringLiteral("By Position"));
        // The new-variable state.
        QVERIFY(h.w<QCheckBox>("CB_Var_En")->isChecked());
        QCOMPARE(h.text("E_Sto_Num"), QStringLiteral("0"));
        QCOMPARE(h.text("CB_VIFE"), QStringLiteral("Not Selected"));

        h.click(h.item(0, 0, 1));
        QCOMPARE(h.text("btn_Add_Node"), QStringLiteral("ADD NODE"));
        QCOMPARE(h.text("btn_Add_Var"), QStringLiteral("MODIFY VARIABLE"));
        QCOMPARE(h.text("E_New_Node_Desc"), QStringLiteral("Boiler"));
        QVERIFY(h.w<QRadioButton>("RB_Node_ID")->isChecked());
        QVERIFY(h.w<QRadioButton>("RB_Desc")->isChecked());
        QVERIFY(h.w<QCheckBox>("CB_SND_NKE")->isChecked());
        QVERIFY(!h.w<QCheckBox>("CB_Var_En")->isChecked());
        QCOMPARE(h.text("E_New_Var_Desc"), QStringLiteral("Label"));
        QCOMPARE(h.text("CB_Var_ToD"), QStringLiteral("VIF is in ASCII"));
        QCOMPARE(h.text("CB_Var_FF"), QStringLiteral("Maximum Value"));
        QCOMPARE(h.text("CB_Var_Dim"), QStringLiteral("Varaible Length"));
        QCOMPARE(h.text("E_VIF_ASCII"), QStringLiteral("kWh"));
        QCOMPARE(h.text("E_Length"), QStringLiteral("12"));
        QCOMPARE(h.text("E_Sto_Num"), QStringLiteral("1"));
        QVERIFY(h.w<QWidget>("E_VIF_ASCII")->isEnabled());
        QVERIFY(h.w<QWidget>("E_Length")->isEnabled());

        h.click(h.item(0, 0, 0));
        QCOMPARE(h.text("E_Sto_Num"), QStringLiteral("4294967295"));
        QCOMPARE(h.text("CB_VIFE"), QStringLiteral("Customer"));
        QCOMPARE(h.text("CB_Var_Unit"), QStringLiteral("3"));
        QVERIFY(!h.w<QWidget>("E_VIF_ASCII")->isEnabled());
        QVERIFY(!h.w<QWidget>("E_Length")->isEnabled());

        // A group clears the node fields and resets the variable fields.
        h.click(h.item(2));
        QCOMPARE(h.text("btn_Add_Baud"), QStringLiteral("MODIFY GROUP"));
        QCOMPARE(h.text("btn_Add_Node"), QStringLiteral("ADD NODE"));
        QCOMPARE(h.text("CB_New_Group_Baud"), QStringLiteral("38400"));
        QCOMPARE(h.text("CB_New_Group_Par"), QStringLiteral("ODD"));
        for (const char* name : {"E_New_Node_Desc", "E_New_Node_ID", "E_New_Node_Sec_ID", "E_User", "E_Flat",
                                 "E_New_Var_Desc", "E_Length", "E_VIF_ASCII"})
            QVERIFY2(h.text(name).isEmpty(), name);
        QCOMPARE(h.text("E_Sto_Num"), QStringLiteral("0"));
        QCOMPARE(h.text("E_Tariff"), QStringLiteral("0"));
        QVERIFY(h.w<QRadioButton>("RB_Node_ID")->isChecked());
        QVERIFY(h.w<QRadioButton>("RB_Desc")->isChecked());
        QVERIFY(!h.w<QCheckBox>("CB_SND_NKE")->isChecked());
        QVERIFY(!h.w<QCheckBox>("CB_Reset_App")->isChecked());
        QCOMPARE(h.text("CB_Var_ToD"), QStringLiteral("Energy (Wh)"));
        QCOMPARE(h.text("CB_Var_Dim"), QStringLiteral("8"));

        // The root: title shown, the other fields stay as they are.
        h.type("E_New_Var_Desc", "kept");
        h.click(h.root());
        QCOMPARE(h.text("btn_Add_Baud"), QStringLiteral("ADD GROUP"));
        QCOMPARE(h.text("E_New_Var_Desc"), QStringLiteral("kept"));
        QCOMPARE(h.text("E_Title"), QStringLiteral("Plant"));
    }

    // Moving through the tree with the keyboard fills the panel as a click.
    void keyboardSelectionFillsThePanel() {
        Harness h;
        h.open("network.xml");
        h.item(0)->setExpanded(true);
        h.tree()->setFocus();
        h.click(h.root());
        QTest::keyClick(h.tree(), Qt::Key_Down);  // group 2400 EVEN
        QCOMPARE(h.text("btn_Add_Baud"), QStringLiteral("MODIFY GROUP"));
        QCOMPARE(h.text("CB_New_Group_Baud"), QStringLiteral("2400"));
        QTest::keyClick(h.tree(), Qt::Key_Down);  // node ID 5
        QCOMPARE(h.text("btn_Add_Node"), QStringLiteral("MODIFY NODE"));
        QCOMPARE(h.text("E_New_Node_Desc"), QStringLiteral("Boiler"));
        QTest::keyClick(h.tree(), Qt::Key_Down);  // node Meter B (node 0 is folded)
        QCOMPARE(h.text("E_New_Node_Desc"), QStringLiteral("Meter B"));
        QTest::keyClick(h.tree(), Qt::Key_Home);
        QCOMPARE(h.text("btn_Add_Node"), QStringLiteral("ADD NODE"));
        QCOMPARE(h.text("btn_Add_Baud"), QStringLiteral("ADD GROUP"));
    }

    // A click shows the clicked item's tab, unless the tab shown adds into
    // that item or deletes.
    void clickShowsTheItemsTab_data() {
        QTest::addColumn<int>("tab");  // shown before the click
        QTest::addColumn<QList<int>>("place");
        QTest::addColumn<int>("shown");
        QTest::newRow("node from BaudRate") << 0 << QList<int>{0, 0} << 1;
        QTest::newRow("variable from BaudRate") << 0 << QList<int>{0, 0, 1} << 2;
        QTest::newRow("group from Variables") << 2 << QList<int>{1} << 0;
        QTest::newRow("variable from Nodes") << 1 << QList<int>{0, 0, 0} << 2;
        QTest::newRow("node from Variables: adds to it") << 2 << QList<int>{0, 1} << 2;
        QTest::newRow("group from Nodes: adds to it") << 1 << QList<int>{2} << 1;
        QTest::newRow("Delete stays") << 3 << QList<int>{0, 0, 0} << 3;
        QTest::newRow("root leaves the tab") << 2 << QList<int>{} << 2;
    }
    void clickShowsTheItemsTab() {
        QFETCH(int, tab);
        QFETCH(QList<int>, place);
        Harness h;
        h.open("network.xml");
        auto* tabs = h.w<QTabWidget>("PageControl");
        tabs->setCurrentIndex(tab);
        h.click(place.isEmpty() ? h.root() : h.item(place.value(0), place.value(1, -1), place.value(2, -1)));
        QTEST(tabs->currentIndex(), "shown");
        // The keyboard moves the same way.
        tabs->setCurrentIndex(0);
        h.tree()->setFocus();
        QTest::keyClick(h.tree(), Qt::Key_Home);
        QTest::keyClick(h.tree(), Qt::Key_Down);
        QCOMPARE(tabs->currentIndex(), 0);
        h.item(0)->setExpanded(true);
        QTest::keyClick(h.tree(), Qt::Key_Down);
        QCOMPARE(h.tree()->currentItem(), h.item(0, 0));
        QCOMPARE(tabs->currentIndex(), 1);
    }

    // The window can be made larger: the tree takes the room, the panel
    // keeps its width.
    void resizingGrowsTheTree() {
        Harness h;
        h.open("network.xml");
        QVERIFY(h.editor->isSizeGripEnabled());
        auto* tabs = h.w<QTabWidget>("PageControl");
        const QSize tree = h.tree()->size();
        const int panel = tabs->width();
        h.editor->resize(h.editor->size() + QSize(300, 200));
        QTRY_COMPARE(h.tree()->width(), tree.width() + 300);
        QCOMPARE(h.tree()->height(), tree.height() + 200);
        QCOMPARE(tabs->width(), panel);
    }

    void enablingRules() {
        Harness h;
        h.open(nullptr);
        auto* vifAscii = h.w<QWidget>("E_VIF_ASCII");
        auto* length = h.w<QWidget>("E_Length");
        QVERIFY(!vifAscii->isEnabled());
        QVERIFY(!length->isEnabled());
        h.choose("CB_Var_ToD", 21);
        QVERIFY(vifAscii->isEnabled());
        h.choose("CB_Var_ToD", 20);
        QVERIFY(!vifAscii->isEnabled());
        h.choose("CB_Var_Dim", 7);
        QVERIFY(length->isEnabled());
        h.choose("CB_Var_Dim", 6);
        QVERIFY(!length->isEnabled());

        QVERIFY(h.w<QWidget>("E_New_Node_Desc")->isEnabled());
        QVERIFY(!h.w<QWidget>("E_User")->isEnabled());
        QTest::mouseClick(h.w<QRadioButton>("RB_Data"), Qt::LeftButton);
        QVERIFY(!h.w<QWidget>("E_New_Node_Desc")->isEnabled());
        for (const char* name : {"E_User", "E_Scale", "E_Floor", "E_Flat"}) QVERIFY(h.w<QWidget>(name)->isEnabled());
        QTest::mouseClick(h.w<QRadioButton>("RB_Node_SecID"), Qt::LeftButton);
        QVERIFY(h.w<QWidget>("E_New_Node_ID")->isEnabled());
        QVERIFY(h.w<QWidget>("E_New_Node_Sec_ID")->isEnabled());
    }

    // The VIFE list shows seven rows at a time in a pop-up wider than the box.
    void vifeListIsWiderThanItsBox() {
        Harness h;
        h.open(nullptr);
        h.w<QTabWidget>("PageControl")->setCurrentIndex(2);
        auto* box = h.w<QComboBox>("CB_VIFE");
        QCOMPARE(box->maxVisibleItems(), 7);
        box->showPopup();
        QWidget* popup = box->view()->window();
        QTRY_VERIFY(popup->isVisible());
        QVERIFY2(popup->width() > box->width(),
                 qPrintable(QStringLiteral("popup %1, box %2").arg(popup->width()).arg(box->width())));
        const int rows = box->view()->viewport()->height() / box->view()->sizeHintForRow(0);
        QCOMPARE(rows, 7);
        box->hidePopup();
    }

    // Group command: uniqueness of the pair, modify keeping its own pair.
    void groupCommands() {
        Harness h;
        h.open(nullptr);
        h.choose("CB_New_Group_Baud", 3);
        h.choose("CB_New_Group_Par", 1);
        h.press("btn_Add_Baud");
        QVERIFY(h.errors().isEmpty());
        // The button still adds: pressed again with the same line setting,
        // it refuses instead of modifying the new group.
        QCOMPARE(h.text("btn_Add_Baud"), QStringLiteral("ADD GROUP"));
        h.press("btn_Add_Baud");
        QCOMPARE(h.errors(), QStringList({q(msg::kLineSettingInUse)}));
        QCOMPARE(h.net().groups.size(), 1u);
        h.choose("CB_New_Group_Baud", 5);
        h.choose("CB_New_Group_Par", 0);
        h.press("btn_Add_Baud");
        QCOMPARE(h.childLabels(h.root()),
                 QStringList({"BAUDRATE : 2400 - PARITY : EVEN (0 nodes)", "BAUDRATE : 9600 - PARITY : NONE (0 nodes)"}));
        QCOMPARE(h.net().groups.size(), 2u);
        QCOMPARE(h.text("L_Status"), QStringLiteral("Added BAUDRATE : 9600 - PARITY : NONE"));

        // Modify: its own pair is accepted, another group's refused.
        h.click(h.item(1));
        h.press("btn_Add_Baud");
        QCOMPARE(h.errors().size(), 1);
        h.choose("CB_New_Group_Baud", 3);
        h.choose("CB_New_Group_Par", 1);
        h.press("btn_Add_Baud");
        QCOMPARE(h.errors().size(), 2);
        QCOMPARE(h.item(1)->text(0), QStringLiteral("BAUDRATE : 9600 - PARITY : NONE (0 nodes)"));
        h.choose("CB_New_Group_Par", 2);
        h.press("btn_Add_Baud");
        QCOMPARE(h.errors().size(), 2);
        QCOMPARE(h.item(1)->text(0), QStringLiteral("BAUDRATE : 2400 - PARITY : ODD (0 nodes)"));
        QCOMPARE(h.net().groups[1]->Baudrate, 3);
        QCOMPARE(h.net().groups[1]->Parity, 2);
        QCOMPARE(h.net().groups.size(), 2u);
    }

    // A group read with indices outside the tables keeps them when it is
    // modified without touching the lists.
    void modifyKeepsOutOfTableGroupValues() {
        Harness h;
        h.open("network.xml");
        h.click(h.item(1));
        QCOMPARE(h.w<QComboBox>("CB_New_Group_Baud")->currentIndex(), -1);
        h.press("btn_Add_Baud");
        QVERIFY(h.errors().isEmpty());
        QCOMPARE(h.net().groups[1]->Baudrate, 9);
        QCOMPARE(h.net().groups[1]->Parity, 5);
    }

    // Range checks of the chosen address, and which field is checked.
    void nodeAddressRange_data() {
        QTest::addColumn<bool>("primary");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QString>("refusal");
        const QString idRange = q(msg::kPrimaryAddressRange);
        const QString secRange = q(msg::kSecondaryAddressRange);
        QTest::newRow("id 0") << true << "0" << "1" << idRange;
        QTest::newRow("id 251") << true << "251" << "1" << idRange;
        QTest::newRow("id empty") << true << "" << "1" << idRange;
        QTest::newRow("id not a number") << true << "12a" << "1" << idRange;
        QTest::newRow("id 1") << true << "1" << "" << QString();
        QTest::newRow("id 250, secondary not checked") << true << "250" << "999999999" << QString();
        QTest::newRow("secondary 99999999") << false << "" << "99999999" << QString();
        QTest::newRow("secondary 0") << false << "0" << "0" << QString();
        QTest::newRow("secondary 100000000") << false << "1" << "100000000" << secRange;
        QTest::newRow("secondary empty") << false << "1" << "" << secRange;
        QTest::newRow("secondary negative") << false << "1" << "-1" << secRange;
    }

    void nodeAddressRange() {
        QFETCH(bool, primary);
        QFETCH(QString, id);
        QFETCH(QString, secondary);
        QFETCH(QString, refusal);
        Harness h;
        h.open("network.xml");
        h.click(h.item(2));
        (primary ? h.w<QRadioButton>("RB_Node_ID") : h.w<QRadioButton>("RB_Node_SecID"))->setChecked(true);
        h.type("E_New_Node_ID", id);
        h.type("E_New_Node_Sec_ID", secondary);
        h.press("btn_Add_Node");
        if (refusal.isEmpty()) {
            QCOMPARE(h.errors(), QStringList());
            QCOMPARE(h.item(2)->childCount(), 1);
            const QString expected = (primary ? "ID " + id + " - " : "Secondary ID " + secondary + " - ") + " (0 variables)";
            QCOMPARE(h.item(2, 0)->text(0), expected);
        } else {
            QCOMPARE(h.errors(), QStringList({refusal}));
            QCOMPARE(h.item(2)->childCount(), 0);
            QVERIFY(h.net().groups[2]->nodes.empty());
            QCOMPARE(h.text("E_New_Node_ID"), id);  // the panel keeps what was typed
        }
    }

    // Uniqueness per group and per address kind.
    void nodeAddressUniqueness() {
        Harness h;
        h.open("network.xml");
        // Group 0 holds ID 5 (kind 1) and secondary 87654321 (kind 2).
        h.addPrimaryNode(0, "5", "again");
        QCOMPARE(h.errors(), QStringList({q(msg::kPrimaryAddressInUse)}));
        QCOMPARE(h.item(0)->childCount(), 2);

        // Primary 9 equals the ID that the secondary-addressed node holds:
        // nodes of different kinds are never compared.
        h.addPrimaryNode(0, "9", "kind differs");
        QCOMPARE(h.errors().size(), 1);
        QCOMPARE(h.item(0)->childCount(), 3);

        // The same primary address in another group is fine.
        h.addPrimaryNode(2, "5", "other group");
        QCOMPARE(h.errors().size(), 1);
        QCOMPARE(h.item(2)->childCount(), 1);

        // Secondary address: same value in the same group refused.
        h.click(h.item(0));
        h.w<QRadioButton>("RB_Node_SecID")->setChecked(true);
        h.type("E_New_Node_Sec_ID", "87654321");
        h.press("btn_Add_Node");
        QCOMPARE(h.errors().last(), q(msg::kSecondaryAddressInUse));
        // 12345678 is only held by the kind-1 node: accepted.
        h.type("E_New_Node_Sec_ID", "12345678");
        h.press("btn_Add_Node");
        QCOMPARE(h.errors().size(), 2);
        QCOMPARE(h.item(0)->childCount(), 4);

        // Modifying a node keeps its own address; taking another's is refused.
        h.click(h.item(0, 0));
        h.type("E_New_Node_Desc", "Boiler 2");
        h.press("btn_Add_Node");
        QCOMPARE(h.errors().size(), 2);
        QCOMPARE(h.item(0, 0)->text(0), QStringLiteral("ID 5 - Boiler 2 (2 variables)"));
        h.type("E_New_Node_ID", "9");
        h.press("btn_Add_Node");
        QCOMPARE(h.errors().last(), q(msg::kPrimaryAddressInUse));
        QCOMPARE(h.errors().size(), 3);
        QCOMPARE(h.net().groups[0]->nodes[0]->ID, 5);
    }

    // The values a node takes from the panel, the as-typed label, and the
    // whole-or-nothing rule on a refused modify.
    void nodeValuesAndWholeOrNothing() {
        Harness h;
        h.open("network.xml");
        h.click(h.item(0, 0, 0));  // ADD NODE into the variable's group
        h.w<QRadioButton>("RB_Node_ID")->setChecked(true);
        h.type("E_New_Node_ID", "07");
        h.type("E_New_Node_Sec_ID", "44");
        h.type("E_New_Node_Desc", "Pump");
        h.w<QCheckBox>("CB_SND_NKE")->setChecked(true);
        h.w<QRadioButton>("RB_Data")->setChecked(true);
        h.type("E_User", "Bianchi");
        h.type("E_Floor", "3");
        h.press("btn_Add_Node");
        QVERIFY(h.errors().isEmpty());
        QCOMPARE(h.item(0, 2)->text(0), QStringLiteral("ID 07 - Pump (0 variables)"));
        const auto& node = *h.net().groups[0]->nodes[2];
        QCOMPARE(node.ID, 7);
        QCOMPARE(node.Secondary_address, 44u);
        QCOMPARE(node.Type_ID, 1);
        QCOMPARE(node.Descrizione, std::string("Pump"));
        QCOMPARE(node.Send_SND_NKE, 1);
        QCOMPARE(node.Reset_App, 0);
        QCOMPARE(node.Desc_or_Field, 1);
        QCOMPARE(node.F1_User, std::string("Bianchi"));
        QCOMPARE(node.F3_Floor, std::string("3"));
        QCOMPARE(node.Var_List_Type, 0);

        // Large device: the node read with by-position list is given by type.
        h.click(h.item(0, 1));
        h.type("E_New_Node_Sec_ID", "00000123");
        h.press("btn_Add_Node");
        QCOMPARE(h.item(0, 1)->text(0), QStringLiteral("Secondary ID 00000123 - Meter B (1 variable)"));
        const auto& meterB = *h.net().groups[0]->nodes[1];
        QCOMPARE(meterB.Secondary_address, 123u);
        QCOMPARE(meterB.Var_List_Type, 0);
        QCOMPARE(meterB.variables.size(), 1u);  // a modify keeps the variables
        // "-0" passes the range check as 0, and 0 is what the node takes.
        h.type("E_New_Node_Sec_ID", "-0");
        h.press("btn_Add_Node");
        QVERIFY(h.errors().isEmpty());
        QCOMPARE(h.item(0, 1)->text(0), QStringLiteral("Secondary ID -0 - Meter B (1 variable)"));
        QCOMPARE(meterB.Secondary_address, 0u);

        // A refused modify changes nothing, in the network or the tree.
        const auto before = h.net().clone();
        h.click(h.item(0, 0));
        h.type("E_New_Node_Desc", "Changed");
        h.w<QCheckBox>("CB_Reset_App")->setChecked(true);
        h.type("E_New_Node_ID", "300");
        h.press("btn_Add_Node");
        QCOMPARE(h.errors(), QStringList({q(msg::kPrimaryAddressRange)}));
        QVERIFY(h.net().sameAs(before));
        QCOMPARE(h.item(0, 0)->text(0), QStringLiteral("ID 5 - Boiler (2 variables)"));
        QCOMPARE(h.text("E_New_Node_Desc"), QStringLiteral("Changed"));
    }

    // Variable checks in their order, on the by-type layout.
    void variableChecks_data() {
        QTest::addColumn<QString>("storage");
        QTest::addColumn<QString>("tariff");
        QTest::addColumn<int>("dim");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("refusal");
        const QString sto = q(msg::kStorageNumberRange);
        const QString tar = q(msg::kTariffRange);
        const QString len = q(msg::kLengthRange);
        QTest::newRow("limits accepted") << "4294967295" << "1048575" << 7 << "191" << QString();
        QTest::newRow("storage too big") << "4294967296" << "0" << 0 << "" << sto;
        QTest::newRow("storage empty") << "" << "0" << 0 << "" << sto;
        QTest::newRow("storage first of all") << "x" << "x" << 7 << "x" << sto;
        QTest::newRow("tariff too big") << "0" << "1048576" << 0 << "" << tar;
        QTest::newRow("tariff empty, before length") << "0" << "" << 7 << "999" << tar;
        QTest::newRow("length 192") << "0" << "0" << 7 << "192" << len;
        QTest::newRow("length empty with variable length") << "0" << "0" << 7 << "" << len;
        QTest::newRow("length unchecked for other sizes") << "0" << "0" << 6 << "xyz" << QString();
    }

    void variableChecks() {
        QFETCH(QString, storage);
        QFETCH(QString, tariff);
        QFETCH(int, dim);
        QFETCH(QString, length);
        QFETCH(QString, refusal);
        Harness h;
        h.open("network.xml");
        h.click(h.item(0, 0));
        h.type("E_New_Var_Desc", "Flow");
        h.type("E_Sto_Num", storage);
        h.type("E_Tariff", tariff);
        h.choose("CB_Var_Dim", dim);
        h.type("E_Length", length);
        h.press("btn_Add_Var");
        const auto& variables = h.net().groups[0]->nodes[0]->variables;
        if (refusal.isEmpty()) {
            QCOMPARE(h.errors(), QStringList());
            QCOMPARE(variables.size(), 3u);
            QCOMPARE(h.item(0, 0, 2)->text(0), QStringLiteral("VAR - Flow - Energy (Wh)"));
            QCOMPARE(variables[2]->StoNumber, storage.toUInt());
            QCOMPARE(variables[2]->Tariff, tariff.toInt());
            QCOMPARE(variables[2]->Length, length.toInt());  // "xyz" is stored as 0
        } else {
            QCOMPARE(h.errors(), QStringList({refusal}));
            QCOMPARE(variables.size(), 2u);
            QCOMPARE(h.item(0, 0)->childCount(), 2);
        }
    }

    // Every field a variable takes, on add and on modify.
    void variableValues() {
        Harness h;
        h.open("network.xml");
        h.click(h.item(0, 0));
        h.w<QCheckBox>("CB_Var_En")->setChecked(false);
        h.type("E_New_Var_Desc", "Text");
        h.choose("CB_Var_ToD", 21);
        h.type("E_VIF_ASCII", "gal");
        h.choose("CB_Var_FF", 3);
        h.choose("CB_Var_Dim", 5);
        h.choose("CB_Var_Unit", 10);
        h.type("E_Sto_Num", "+12");
        h.type("E_Tariff", "0");
        h.choose("CB_VIFE", 125);
        h.type("E_Length", "17");
        h.type("E_Position", "55");  // hidden on the by-type layout: not taken
        h.press("btn_Add_Var");
        QVERIFY(h.errors().isEmpty());
        mbus::TVariabile expected;
        expected.Enable = false;
        expected.Desc = "Text";
        expected.Type = 21;
        expected.VIF_ASCII = "gal";
        expected.Fun_Field = 3;
        expected.Dim = 5;
        expected.Unit = 10;
        expected.StoNumber = 12;
        expected.Tariff = 0;
        expected.VIFE = 125;
        expected.Length = 17;
        expected.Position = 0;
        QVERIFY(*h.net().groups[0]->nodes[0]->variables[2] == expected);

        // Modify in place; a refused modify leaves the variable as it was.
        h.click(h.item(0, 0, 0));
        h.type("E_New_Var_Desc", "Heat total");
        h.type("E_Tariff", "1048576");
        h.press("btn_Add_Var");
        QCOMPARE(h.errors(), QStringList({q(msg::kTariffRange)}));
        QCOMPARE(h.net().groups[0]->nodes[0]->variables[0]->Desc, std::string("Heat"));
        QCOMPARE(h.item(0, 0, 0)->text(0), QStringLiteral("VAR - Heat - Energy (Wh)"));
        h.type("E_Tariff", "8");
        h.press("btn_Add_Var");
        const auto& heat = *h.net().groups[0]->nodes[0]->variables[0];
        QCOMPARE(heat.Desc, std::string("Heat total"));
        QCOMPARE(heat.Tariff, 8);
        QCOMPARE(heat.StoNumber, 4294967295u);
        QCOMPARE(heat.VIFE, 12);
        QCOMPARE(h.item(0, 0, 0)->text(0), QStringLiteral("VAR - Heat total - Energy (Wh)"));
        QCOMPARE(h.net().groups[0]->nodes[0]->variables.size(), 3u);
    }

    // Description and VIF ASCII text have no limit: long texts read from the
    // file come through a modify whole.
    void longTextsSurviveAModify() {
        Harness h;
        mbus::TMBusNetwork net;
        mbus::TNodo meter;
        meter.ID = 1;
        mbus::TVariabile v;
        v.Desc = std::string(40000, 'd');
        v.Type = 21;
        v.VIF_ASCII = std::string(33000, 'v');
        meter.addVariable(v);
        net.addGroup(0, 0).addNode(std::move(meter));
        QVERIFY(mbus::writeNetwork(net, h.project()).has_value());
        h.open(nullptr);
        h.click(h.item(0, 0, 0));
        h.press("btn_Add_Var");
        QVERIFY(h.errors().isEmpty());
        QVERIFY(*h.net().groups[0]->nodes[0]->variables[0] == v);
    }

    // Texts read from the file beyond a field's typing limit are shown whole
    // and come through a modify unchanged; typing still stops at the limit.
    void textsLongerThanTheirFieldsAreKept() {
        Harness h;
        mbus::TMBusNetwork net;
        net.Title = std::string(300, 't');
        mbus::TNodo meter;
        meter.ID = 1;
        meter.Descrizione = std::string(60, 'd');
        meter.F1_User = std::string(35, 'u');
        meter.F4_Flat = "12345";
        net.addGroup(0, 0).addNode(meter.clone());
        QVERIFY(mbus::writeNetwork(net, h.project()).has_value());
        h.open(nullptr);
        QCOMPARE(h.text("E_Title").size(), 300);
        h.click(h.item(0, 0));
        QCOMPARE(h.text("E_New_Node_Desc").size(), 60);
        h.press("btn_Add_Node");
        QVERIFY(h.errors().isEmpty());
        QVERIFY(h.net().sameAs(net));

        h.click(h.item(0));
        h.type("E_New_Node_Desc", QString(60, 'x'));
        h.type("E_Flat", QStringLiteral("12345"));
        QCOMPARE(h.text("E_New_Node_Desc").size(), 50);
        QCOMPARE(h.text("E_Flat"), QStringLiteral("1234"));
    }

    // Commands without a target do nothing and say nothing.
    void commandsWithoutTargetDoNothing() {
        Harness h;
        h.open("network.xml");
        const auto before = h.net().clone();
        h.click(h.root());
        h.press("btn_Add_Node");
        h.press("btn_Add_Var");
        QVERIFY(h.messages.shown.empty());
        h.click(h.item(0));
        h.press("btn_Add_Var");
        QCOMPARE(h.errors(), QStringList({QString::fromUtf8(txt::kSelectNodeFirst)}));
        QVERIFY(h.net().sameAs(before));
        QCOMPARE(h.item(0)->childCount(), 2);
    }

    // Small device: the list type is offered, and a by-position node shows
    // only description, data size, length and position.
    void byPositionLayoutOnTheSmallDevice() {
        Harness h;
        h.open("network.xml", "pargen_small.xml");
        QVERIFY(h.editor->smallDevice());
        QVERIFY(h.shown("CB_Var_list"));
        QVERIFY(h.shown("L_Var_list"));

        h.click(h.item(0, 1));  // Var_List_Type 1
        h.w<QTabWidget>("PageControl")->setCurrentIndex(2);
        for (const char* hidden : {"CB_Var_ToD", "E_VIF_ASCII", "CB_Var_FF", "CB_Var_Unit", "E_Sto_Num", "E_Tariff",
                                   "CB_VIFE"})
            QVERIFY2(!h.shown(hidden), hidden);
        for (const char* visible : {"CB_Var_En", "E_New_Var_Desc", "CB_Var_Dim", "E_Length", "E_Position"})
            QVERIFY2(h.shown(visible), visible);
        // Dim, Length and Position stand right under Description, the button
        // under them.
        QTRY_VERIFY(h.w<QWidget>("E_Position")->isVisible());
        const auto y = [&](const char* name) { return h.w<QWidget>(name)->geometry().y(); };
        QVERIFY(y("E_New_Var_Desc") < y("CB_Var_Dim"));
        QVERIFY(y("CB_Var_Dim") < y("E_Length"));
        QVERIFY(y("E_Length") < y("E_Position"));
        QVERIFY(y("E_Position") < y("btn_Add_Var"));
        QVERIFY(y("btn_Add_Var") - y("E_New_Var_Desc") < 6 * h.w<QWidget>("E_Length")->height());

        // Only description, size and position given: hidden fields are not
        // checked and stored as 0.
        h.type("E_New_Var_Desc", "P1");
        h.choose("CB_Var_Dim", 2);
        for (const char* bad : {"0", "101", ""}) {
            h.type("E_Position", bad);
            h.press("btn_Add_Var");
            QCOMPARE(h.errors().last(), q(msg::kPositionRange));
        }
        QCOMPARE(h.errors().size(), 3);
        h.type("E_Position", "100");
        h.press("btn_Add_Var");
        QCOMPARE(h.errors().size(), 3);
        const auto& added = *h.net().groups[0]->nodes[1]->variables[1];
        QCOMPARE(added.Position, 100);
        QCOMPARE(added.StoNumber, 0u);
        QCOMPARE(added.Tariff, 0);
        QCOMPARE(added.Dim, 2);

        // Modifying a by-position variable keeps its hidden type fields.
        h.click(h.item(0, 1, 0));
        QCOMPARE(h.text("E_Position"), QStringLiteral("4"));
        h.type("E_Position", "5");
        h.press("btn_Add_Var");
        const auto& pos = *h.net().groups[0]->nodes[1]->variables[0];
        QCOMPARE(pos.Position, 5);
        QCOMPARE(pos.StoNumber, 5u);
        QCOMPARE(pos.Tariff, 6);
        QCOMPARE(pos.VIFE, 40);
        QCOMPARE(pos.Type, 3);

        // A by-type node brings the full layout back.
        h.click(h.item(0, 0));
        QVERIFY(h.shown("E_Sto_Num"));
        QVERIFY(!h.shown("E_Position"));

        // The node's list type comes from "Variable List"; the layout
        // follows it at the next click.
        h.choose("CB_Var_list", 1);
        QVERIFY(h.shown("E_Sto_Num"));
        h.press("btn_Add_Node");
        QCOMPARE(h.net().groups[0]->nodes[0]->Var_List_Type, 1);
        QVERIFY(h.shown("E_Sto_Num"));
        h.click(h.item(0, 0, 0));
        QVERIFY(!h.shown("E_Sto_Num"));
    }

    // Only "1" means the small device; a by-position node read on the large
    // device is shown by type.
    void largeDeviceShowsByType() {
        Harness h;
        h.open("network.xml", "pargen_two.xml");
        QVERIFY(!h.editor->smallDevice());
        QVERIFY(!h.shown("CB_Var_list"));
        h.click(h.item(0, 1, 0));
        QVERIFY(h.shown("E_Sto_Num"));
        QVERIFY(!h.shown("E_Position"));
        // The position is not on show, so it is neither checked nor changed.
        h.type("E_Position", "0");
        h.press("btn_Add_Var");
        QVERIFY(h.errors().isEmpty());
        QCOMPARE(h.net().groups[0]->nodes[1]->variables[0]->Position, 4);
    }

    // Meters typed one after another: after ADD the selection stays where it
    // was, so the same button adds the next item and never overwrites the
    // last one; the added item is shown (parent unfolded, scrolled to,
    // marked for a moment) and named on the status line. Undo and redo keep
    // the selection and show the item again.
    void sequentialEntry() {
        Harness h;
        h.open("network.xml");
        h.click(h.item(0, 0));
        h.prompts.count = 60;  // a group longer than the tree's window
        h.press("btn_Duplicate_Node");
        h.click(h.item(0, 0, 0));  // a variable at the top: nodes go to the end of its group
        QTreeWidgetItem* selected = h.item(0, 0, 0);

        h.type("E_New_Node_ID", "100");
        h.type("E_New_Node_Desc", "Flat 100");
        h.press("btn_Add_Node");
        QVERIFY(h.errors().isEmpty());
        QCOMPARE(h.tree()->currentItem(), selected);
        QCOMPARE(h.text("btn_Add_Node"), QStringLiteral("ADD NODE"));
        QCOMPARE(h.text("btn_Add_Var"), QStringLiteral("MODIFY VARIABLE"));
        QTreeWidgetItem* added = h.item(0, 62);
        QVERIFY(h.tree()->viewport()->rect().contains(h.tree()->visualItemRect(added)));
        QCOMPARE(h.text("L_Status"), QStringLiteral("Added ID 100 - Flat 100"));
        QVERIFY(added->background(0).style() != Qt::NoBrush);
        QTRY_COMPARE(added->background(0).style(), Qt::NoBrush);

        h.type("E_New_Node_ID", "101");
        h.type("E_New_Node_Desc", "Flat 101");
        h.press("btn_Add_Node");
        QVERIFY(h.errors().isEmpty());
        const auto& nodes = h.net().groups[0]->nodes;
        QCOMPARE(nodes.size(), 64u);
        QCOMPARE(nodes[62]->ID, 100);
        QCOMPARE(nodes[62]->Descrizione, std::string("Flat 100"));
        QCOMPARE(nodes[63]->ID, 101);
        QCOMPARE(h.item(0, 63)->text(0), QStringLiteral("ID 101 - Flat 101 (0 variables)"));
        QCOMPARE(h.text("L_Status"), QStringLiteral("Added ID 101 - Flat 101"));

        // Two variables into a folded node.
        h.click(h.item(0, 1));
        h.item(0, 1)->setExpanded(false);
        for (const char* description : {"Flow", "Volume"}) {
            h.type("E_New_Var_Desc", description);
            h.press("btn_Add_Var");
        }
        QVERIFY(h.errors().isEmpty());
        QCOMPARE(h.childLabels(h.item(0, 1)).mid(1),
                 QStringList({"VAR - Flow - Energy (Wh)", "VAR - Volume - Energy (Wh)"}));
        QVERIFY(h.item(0, 1)->isExpanded());
        QCOMPARE(h.tree()->currentItem(), h.item(0, 1));
        QCOMPARE(h.text("L_Status"), QStringLiteral("Added VAR - Volume - Energy (Wh)"));

        // Undo takes the last one back and says nothing; redo shows it again.
        h.press("btn_Undo");
        QCOMPARE(h.item(0, 1)->childCount(), 2);
        QCOMPARE(h.tree()->currentItem(), h.item(0, 1));
        QCOMPARE(h.text("L_Status"), QString());
        h.item(0, 1)->setExpanded(false);
        h.press("btn_Redo");
        QCOMPARE(h.tree()->currentItem(), h.item(0, 1));
        QVERIFY(h.item(0, 1)->isExpanded());
        QCOMPARE(h.text("L_Status"), QStringLiteral("Added VAR - Volume - Energy (Wh)"));
        QVERIFY(h.item(0, 1, 2)->background(0).style() != Qt::NoBrush);
    }

    // After MODIFY the modified item stays selected and the button keeps
    // modifying it.
    void modifyKeepsTheSelection_data() {
        QTest::addColumn<QList<int>>("place");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("status");
        QTest::newRow("group") << QList<int>{2} << "btn_Add_Baud" << "MODIFY GROUP"
                               << "Modified BAUDRATE : 38400 - PARITY : ODD";
        QTest::newRow("node") << QList<int>{0, 0} << "btn_Add_Node" << "MODIFY NODE" << "Modified ID 5 - Boiler";
        QTest::newRow("variable") << QList<int>{0, 0, 1} << "btn_Add_Var" << "MODIFY VARIABLE"
                                  << "Modified VAR - Label - VIF is in ASCII";
    }

    void modifyKeepsTheSelection() {
        QFETCH(QList<int>, place);
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QString, status);
        Harness h;
        h.open("network.xml");
        QTreeWidgetItem* item = h.item(place.value(0), place.value(1, -1), place.value(2, -1));
        h.click(item);
        const auto groups = h.net().groups.size();
        for (int press = 0; press < 2; ++press) {
            h.press(qPrintable(button));
            QVERIFY(h.errors().isEmpty());
            QCOMPARE(h.tree()->currentItem(), item);
            QCOMPARE(h.text(qPrintable(button)), caption);
            QCOMPARE(h.text("L_Status"), status);
        }
        QCOMPARE(h.net().groups.size(), groups);
        QCOMPARE(h.undoCount(), 2);
    }

    // After a delete the item that takes the place is selected, else the one
    // before it, else the parent.
    void selectionAfterDelete() {
        Harness h;
        h.open("network.xml");
        h.click(h.item(0, 0));
        h.type("E_New_Var_Desc", "Flow");
        h.press("btn_Add_Var");
        QCOMPARE(h.item(0, 0)->childCount(), 3);

        h.messages.answers = {true, true, true};
        h.click(h.item(0, 0, 0));
        h.press("btn_Delete_Item");
        QCOMPARE(h.tree()->currentItem(), h.item(0, 0, 0));
        QCOMPARE(h.text("E_New_Var_Desc"), QStringLiteral("Label"));
        h.click(h.item(0, 0, 1));
        h.press("btn_Delete_Item");
        QCOMPARE(h.tree()->currentItem(), h.item(0, 0, 0));
        h.press("btn_Delete_Item");
        QCOMPARE(h.tree()->currentItem(), h.item(0, 0));
        QCOMPARE(h.text("btn_Add_Node"), QStringLiteral("MODIFY NODE"));
        QVERIFY(!h.messages.unscripted);
    }

    // DELETE ITEM per selection, with its question; the Delete key does the
    // same on the tree.
    void deleteCommands() {
        Harness h;
        h.open("network.xml");

        h.click(h.item(0, 0, 1));
        h.messages.answers = {false};
        h.press("btn_Delete_Item");
        QCOMPARE(h.messages.shown.back().text, QString::fromUtf8(txt::kAskRemoveVariable));
        QCOMPARE(h.item(0, 0)->childCount(), 2);
        h.messages.answers = {true};
        QTest::keyClick(h.tree(), Qt::Key_Delete);
        QCOMPARE(h.messages.shown.back().text, QString::fromUtf8(txt::kAskRemoveVariable));
        QCOMPARE(h.childLabels(h.item(0, 0)), QStringList({"VAR - Heat - Energy (Wh)"}));
        QCOMPARE(h.net().groups[0]->nodes[0]->variables.size(), 1u);

        h.click(h.item(0, 1));
        h.messages.answers = {true};
        h.press("btn_Delete_Item");
        QCOMPARE(h.messages.shown.back().text, QString::fromUtf8(txt::kAskRemoveNode));
        QCOMPARE(h.childLabels(h.item(0)), QStringList({"ID 5 - Boiler (1 variable)"}));
        QCOMPARE(h.net().groups[0]->nodes.size(), 1u);

        // A group goes without a question.
        const auto asked = h.messages.shown.size();
        h.click(h.item(1));
        h.press("btn_Delete_Item");
        QCOMPARE(h.messages.shown.size(), asked);
        QCOMPARE(h.childLabels(h.root()),
                 QStringList({"BAUDRATE : 2400 - PARITY : EVEN (1 node)", "BAUDRATE : 38400 - PARITY : ODD (0 nodes)"}));

        // With the root selected: every group, after a question.
        h.click(h.root());
        h.messages.answers = {false, true};
        h.press("btn_Delete_Item");
        QCOMPARE(h.messages.shown.back().text, QString::fromUtf8(txt::kAskRemoveAll));
        QCOMPARE(h.root()->childCount(), 2);
        h.press("btn_Delete_Item");
        QCOMPARE(h.root()->childCount(), 0);
        QVERIFY(h.net().groups.empty());
        QCOMPARE(h.net().Title, std::string("Plant"));
        QVERIFY(!h.messages.unscripted);

        // ADD GROUP still works.
        h.choose("CB_New_Group_Baud", 0);
        h.choose("CB_New_Group_Par", 0);
        h.press("btn_Add_Baud");
        QCOMPARE(h.root()->childCount(), 1);
    }

    // OK writes the whole network; CANCEL writes nothing; the next opening
    // reads the file again.
    void okWritesAndCancelDoesNot() {
        Harness h;
        h.open("network.xml");
        const QByteArray original = readBytes(h.mbusXml());
        QTest::keyClicks(h.w<QLineEdit>("E_Title"), " 2");
        QCOMPARE(h.net().Title, std::string("Plant 2"));
        h.addPrimaryNode(2, "17", "New");
        h.messages.answers = {true};  // discard the changes
        h.press("btn_CANCEL");
        QCOMPARE(h.messages.shown.back().text, QString::fromUtf8(txt::kAskDiscard));
        h.messages.shown.clear();
        QCOMPARE(h.editor->result(), int(QDialog::Rejected));
        QCOMPARE(readBytes(h.mbusXml()), original);

        // Reopened: nothing of the cancelled work is left.
        h.open(nullptr);
        QCOMPARE(h.text("E_Title"), QStringLiteral("Plant"));
        QCOMPARE(h.item(2)->childCount(), 0);

        // OK without changes rewrites the file in the written form.
        h.press("btn_OK");
        QCOMPARE(h.editor->result(), int(QDialog::Accepted));
        const auto reread = mbus::readNetwork(h.project());
        QVERIFY(reread.complete());
        QCOMPARE(readBytes(h.mbusXml()), QByteArray::fromStdString(mbus::serializeNetwork(reread.value)));
        QVERIFY(readBytes(h.mbusXml()) != original);

        h.open(nullptr);
        h.addPrimaryNode(2, "17", "New");
        h.press("btn_OK");
        QVERIFY(!h.editor->isVisible());
        const auto saved = mbus::readNetwork(h.project());
        QVERIFY(saved.complete());
        QVERIFY(saved.value.sameAs(h.net()));
        QCOMPARE(saved.value.groups[2]->nodes[0]->ID, 17);
        QVERIFY(h.messages.shown.empty());
    }

    // execFor, as the main window calls it: modal, and its result.
    void execForRunsModally() {
        Harness h;
        copyFixture("network.xml", h.mbusXml());
        h.editor = std::make_unique<TFMeter_Bus>(h.services);
        // The button is pressed from inside the modal loop; what was on show
        // is checked after it, so a failure cannot leave the loop running.
        bool wasModal = false;
        int groupsShown = -1;
        const auto pressWhenShown = [&](const char* button) {
            QTimer::singleShot(0, h.editor.get(), [&h, &wasModal, &groupsShown, button] {
                wasModal = QApplication::activeModalWidget() == h.editor.get();
                groupsShown = h.root()->childCount();
                h.press(button);
            });
        };
        pressWhenShown("btn_CANCEL");
        QCOMPARE(h.editor->execFor(h.project()), int(QDialog::Rejected));
        QVERIFY(wasModal);
        QCOMPARE(groupsShown, 3);
        pressWhenShown("btn_OK");
        QCOMPARE(h.editor->execFor(h.project()), int(QDialog::Accepted));
        QCOMPARE(groupsShown, 3);
        QVERIFY(mbus::readNetwork(h.project()).complete());
    }

    // A file that cannot be written: the error is shown, the editor stays.
    void okReportsWriteFailure() {
        Harness h;
        h.open(nullptr);
        fs::create_directory(h.mbusXml());  // a folder where the file should go
        h.choose("CB_New_Group_Baud", 2);
        h.press("btn_Add_Baud");
        h.press("btn_OK");
        QCOMPARE(h.errors().size(), 1);
        QVERIFY(h.editor->isVisible());
        QCOMPARE(h.net().groups.size(), 1u);
    }

    // A partly readable file: the error at opening, what was read in the
    // tree, and OK that asks before replacing the file and keeps a backup.
    void partlyReadFileIsKeptOnOk() {
        Harness h;
        h.open("partly.xml");
        QCOMPARE(h.errors().size(), 1);
        QVERIFY(h.errors()[0].contains(QStringLiteral("ID")));
        QCOMPARE(h.childLabels(h.root()), QStringList({"BAUDRATE : 9600 - PARITY : NONE (1 node)"}));
        QCOMPARE(h.childLabels(h.item(0)), QStringList({"ID 3 - First (0 variables)"}));
        const QByteArray original = readBytes(h.mbusXml());

        h.messages.answers = {false};
        h.press("btn_OK");
        QCOMPARE(h.messages.shown.back().kind, Shown::Question);
        QCOMPARE(h.messages.shown.back().text, QString::fromUtf8(txt::kAskReplacePartlyRead));
        QVERIFY(h.editor->isVisible());
        QCOMPARE(readBytes(h.mbusXml()), original);
        QVERIFY(!fs::exists(h.project() / "M_Bus.xml.bak"));

        h.messages.answers = {true};
        h.press("btn_OK");
        QCOMPARE(h.editor->result(), int(QDialog::Accepted));
        QCOMPARE(readBytes(h.project() / "M_Bus.xml.bak"), original);
        const auto saved = mbus::readNetwork(h.project());
        QVERIFY(saved.complete());
        QCOMPARE(saved.value.groups.size(), 1u);
        QCOMPARE(saved.value.Title, std::string("Half"));
        QVERIFY(!h.messages.unscripted);
    }

    // A file that is not well-formed opens as an empty network with the
    // parser's error; OK asks before replacing it.
    void notWellFormedFile() {
        Harness h;
        h.open("broken.xml");
        QCOMPARE(h.errors().size(), 1);
        QCOMPARE(h.root()->childCount(), 0);
        QCOMPARE(h.text("E_Title"), QString());
        const QByteArray original = readBytes(h.mbusXml());
        h.messages.answers = {true};
        h.press("btn_OK");
        QCOMPARE(h.messages.shown.back().text, QString::fromUtf8(txt::kAskReplacePartlyRead));
        QCOMPARE(readBytes(h.project() / "M_Bus.xml.bak"), original);
        QVERIFY(mbus::readNetwork(h.project()).complete());

        // The next opening reads cleanly and OK asks nothing.
        h.open(nullptr);
        const auto shown = h.messages.shown.size();
        h.press("btn_OK");
        QCOMPARE(h.messages.shown.size(), shown);
    }

    // CANCEL, Escape and the close button ask before changes are dropped,
    // and close at once without changes (undone changes included).
    void discardQuestion() {
        Harness h;
        h.open("network.xml");
        h.press("btn_CANCEL");
        QVERIFY(h.messages.shown.empty());
        QVERIFY(!h.editor->isVisible());

        h.open(nullptr);
        h.addPrimaryNode(0, "77");
        QVERIFY(h.editor->changed());
        const auto ask = [&](const std::function<void()>& close) {
            h.messages.answers = {false};
            close();
            QCOMPARE(h.messages.shown.back().text, QString::fromUtf8(txt::kAskDiscard));
            QVERIFY(h.editor->isVisible());
        };
        ask([&] { h.press("btn_CANCEL"); });
        ask([&] { QTest::keyClick(h.editor.get(), Qt::Key_Escape); });
        ask([&] { h.editor->close(); });
        QCOMPARE(h.net().groups[0]->nodes.size(), 3u);

        // Undone back to what was read: nothing to lose, no question.
        h.press("btn_Undo");
        QVERIFY(!h.editor->changed());
        const auto asked = h.messages.shown.size();
        h.press("btn_CANCEL");
        QCOMPARE(h.messages.shown.size(), asked);
        QVERIFY(!h.editor->isVisible());

        // A changed title counts; Yes drops it and writes nothing.
        const QByteArray original = readBytes(h.mbusXml());
        h.open(nullptr);
        h.type("E_Title", "Other");
        h.messages.answers = {true};
        QTest::keyClick(h.editor.get(), Qt::Key_Escape);
        QVERIFY(!h.editor->isVisible());
        QCOMPARE(readBytes(h.mbusXml()), original);
    }

    // Every kind of command is undone back to the state before it, tree
    // included, and redone to the state after it.
    void undoRedoEveryCommand() {
        const QString list = writeText(fs::path(QDir::tempPath().toStdString()) / "kelvaro_undo_list.csv",
                                       "Baudrate,Parity,Address Kind,ID Node MBus,Variable Description\n"
                                       "2400,EVEN,ID,30,Heat\n1200,ODD,ID,1,Flow\n");
        const std::vector<std::pair<const char*, std::function<void(Harness&)>>> commands = {
            {"add group", [](Harness& h) { h.click(h.root()); h.choose("CB_New_Group_Baud", 1); h.press("btn_Add_Baud"); }},
            {"modify group", [](Harness& h) { h.click(h.item(2)); h.choose("CB_New_Group_Baud", 1); h.press("btn_Add_Baud"); }},
            {"add node", [](Harness& h) { h.addPrimaryNode(2, "17", "New"); }},
            {"modify node", [](Harness& h) { h.click(h.item(0, 0)); h.type("E_New_Node_Desc", "X"); h.press("btn_Add_Node"); }},
            {"add variable", [](Harness& h) { h.click(h.item(0, 1)); h.type("E_New_Var_Desc", "V"); h.type("E_Position", "3"); h.press("btn_Add_Var"); }},
            {"modify variable", [](Harness& h) { h.click(h.item(0, 0, 1)); h.type("E_New_Var_Desc", "Y"); h.press("btn_Add_Var"); }},
            {"delete variable", [](Harness& h) { h.click(h.item(0, 0, 0)); h.messages.answers = {true}; h.press("btn_Delete_Item"); }},
            {"delete node", [](Harness& h) { h.click(h.item(0, 0)); h.messages.answers = {true}; h.press("btn_Delete_Item"); }},
            {"delete group", [](Harness& h) { h.click(h.item(0)); h.press("btn_Delete_Item"); }},
            {"delete all", [](Harness& h) { h.click(h.root()); h.messages.answers = {true}; h.press("btn_Delete_Item"); }},
            {"paste", [](Harness& h) { h.click(h.item(0, 0)); QTest::keyClick(h.tree(), Qt::Key_C, Qt::ControlModifier);
                                       h.click(h.item(2)); QTest::keyClick(h.tree(), Qt::Key_V, Qt::ControlModifier); }},
            {"duplicate", [](Harness& h) { h.click(h.item(0, 0)); h.prompts.count = 2; h.press("btn_Duplicate_Node"); }},
            {"import", [list](Harness& h) {
                 h.files.openPath = list;
                 onNextModal([](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("btn_Import_Add"), Qt::LeftButton); });
                 h.press("btn_Import"); }},
        };
        for (const auto& [name, command] : commands) {
            Harness h;
            h.open("network.xml");
            const auto before = h.net().clone();
            const QStringList treeBefore = h.dump();
            command(h);
            QVERIFY2(!h.net().sameAs(before), name);
            QVERIFY2(h.errors().isEmpty(), name);
            const auto after = h.net().clone();
            const QStringList treeAfter = h.dump();
            QVERIFY2(h.w<QPushButton>("btn_Undo")->isEnabled(), name);
            h.press("btn_Undo");
            QVERIFY2(h.net().sameAs(before), name);
            QCOMPARE(h.dump(), treeBefore);
            h.press("btn_Redo");
            QVERIFY2(h.net().sameAs(after), name);
            QCOMPARE(h.dump(), treeAfter);
            // The keys do the same.
            h.editor->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(h.editor.get()));
            h.tree()->setFocus();
            QTest::keyClick(h.editor.get(), Qt::Key_Z, Qt::ControlModifier);
            QVERIFY2(h.net().sameAs(before), name);
            QTest::keyClick(h.editor.get(), Qt::Key_Y, Qt::ControlModifier);
            QVERIFY2(h.net().sameAs(after), name);
        }
        QFile::remove(list);
    }

    // A new variable starts from what the last variable command took.
    void keptVariableFields() {
        Harness h;
        h.open("network.xml");
        h.click(h.item(0, 0));
        QCOMPARE(h.text("E_Sto_Num"), QStringLiteral("0"));
        QCOMPARE(h.text("E_Tariff"), QStringLiteral("0"));
        h.type("E_New_Var_Desc", "Energy");
        h.type("E_Sto_Num", "5");
        h.type("E_Tariff", "2");
        h.choose("CB_Var_Dim", 3);
        h.choose("CB_Var_ToD", 6);
        h.choose("CB_Var_FF", 2);
        QTest::keyClick(h.w<QLineEdit>("E_New_Var_Desc"), Qt::Key_Return);  // Enter runs ADD VARIABLE
        QCOMPARE(h.net().groups[0]->nodes[0]->variables.size(), 3u);
        h.addPrimaryNode(0, "8", "Next meter");
        h.click(h.item(0, 2));
        QCOMPARE(h.text("E_Sto_Num"), QStringLiteral("5"));
        QCOMPARE(h.text("E_Tariff"), QStringLiteral("2"));
        QCOMPARE(h.w<QComboBox>("CB_Var_Dim")->currentIndex(), 3);
        QCOMPARE(h.w<QComboBox>("CB_Var_ToD")->currentIndex(), 6);
        QCOMPARE(h.w<QComboBox>("CB_Var_FF")->currentIndex(), 0);  // not kept
        QCOMPARE(h.text("E_New_Var_Desc"), QString());
        h.type("E_New_Var_Desc", "Power");
        h.press("btn_Add_Var");
        const auto& added = *h.net().groups[0]->nodes[2]->variables[0];
        QCOMPARE(added.StoNumber, 5u);
        QCOMPARE(added.Type, 6);

        // Enter on the Nodes tab runs its command too.
        h.click(h.item(2));
        h.type("E_New_Node_ID", "44");
        QTest::keyClick(h.w<QLineEdit>("E_New_Node_ID"), Qt::Key_Enter);
        QCOMPARE(h.item(2)->childCount(), 1);

        // A new opening starts from the defaults again.
        h.open(nullptr);
        h.click(h.item(0, 0));
        QCOMPARE(h.text("E_Sto_Num"), QStringLiteral("0"));
        QCOMPARE(h.w<QComboBox>("CB_Var_Dim")->currentIndex(), 0);
    }

    // Paste: the next free primary address, or the secondary address asked
    // for and checked; variables come along.
    void copyPasteAddressRules() {
        Harness h;
        h.open("network.xml");
        h.click(h.item(2));
        QTest::keyClick(h.tree(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(h.errors(), QStringList({QString::fromUtf8(txt::kNothingCopied)}));

        h.click(h.item(0, 0));  // ID 5, two variables
        QTest::keyClick(h.tree(), Qt::Key_C, Qt::ControlModifier);
        h.click(h.item(0));
        QTest::keyClick(h.tree(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(h.net().groups[0]->nodes.size(), 3u);
        QCOMPARE(h.net().groups[0]->nodes[2]->ID, 6);
        QCOMPARE(h.net().groups[0]->nodes[2]->variables.size(), 2u);
        QCOMPARE(h.tree()->currentItem(), h.item(0, 2));
        QCOMPARE(h.item(0, 2)->text(0), QStringLiteral("ID 6 - Boiler (2 variables)"));
        h.click(h.item(2));
        QTest::keyClick(h.tree(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(h.net().groups[2]->nodes[0]->ID, 6);

        // Secondary address: asked, refused when the group has it.
        h.click(h.item(0, 1));
        QTest::keyClick(h.tree(), Qt::Key_C, Qt::ControlModifier);
        h.click(h.item(0));
        h.prompts.text = QStringLiteral("87654321");
        QTest::keyClick(h.tree(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(h.prompts.shownInitial, QStringLiteral("87654321"));
        QCOMPARE(h.errors().last(), q(msg::kSecondaryAddressInUse));
        QCOMPARE(h.net().groups[0]->nodes.size(), 3u);
        h.prompts.text = QStringLiteral("100000000");
        QTest::keyClick(h.tree(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(h.errors().last(), q(msg::kSecondaryAddressRange));
        h.prompts.text = QStringLiteral("11112222");
        QTest::keyClick(h.tree(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(h.net().groups[0]->nodes.size(), 4u);
        QCOMPARE(h.net().groups[0]->nodes[3]->Secondary_address, 11112222u);
        QCOMPARE(h.net().groups[0]->nodes[3]->Type_ID, 2);
        QCOMPARE(h.errors().size(), 3);
    }

    // Duplicate ×N: consecutive primary addresses, or secondary addresses
    // one per line; nothing is added when one of them is refused.
    void duplicateNodes() {
        Harness h;
        h.open("network.xml");
        h.click(h.item(0, 0));  // ID 5
        h.prompts.count = 3;
        h.press("btn_Duplicate_Node");
        QCOMPARE(h.net().groups[0]->nodes.size(), 5u);
        for (int i = 0; i < 3; ++i) QCOMPARE(h.net().groups[0]->nodes[static_cast<std::size_t>(2 + i)]->ID, 6 + i);
        QCOMPARE(h.tree()->currentItem(), h.item(0, 4));
        QCOMPARE(h.undoCount(), 1);

        h.click(h.item(0, 0));
        h.prompts.count = 2;
        h.press("btn_Duplicate_Node");
        QVERIFY(h.errors().last().startsWith(q(txt::kDuplicateRange).arg(6).arg(7)));
        QVERIFY(h.errors().last().endsWith(q(msg::kPrimaryAddressInUse)));
        QCOMPARE(h.net().groups[0]->nodes.size(), 5u);

        h.click(h.item(0, 1));  // secondary 87654321
        h.prompts.clipboard = QStringLiteral("from the clipboard");
        h.prompts.lines = QStringLiteral("11111111\n\n 22222222 \n");
        h.press("btn_Duplicate_Node");
        QCOMPARE(h.prompts.shownInitial, QStringLiteral("from the clipboard"));
        QCOMPARE(h.net().groups[0]->nodes.size(), 7u);
        QCOMPARE(h.net().groups[0]->nodes[6]->Secondary_address, 22222222u);
        h.click(h.item(0, 1));
        h.prompts.lines = QStringLiteral("33333333\n33333333");
        h.press("btn_Duplicate_Node");
        QCOMPARE(h.errors().last(), q(txt::kDuplicateLine).arg(2) + q(msg::kSecondaryAddressInUse));
        QCOMPARE(h.net().groups[0]->nodes.size(), 7u);
    }

    // The preview shows every row's problems, whole (wrapped, and in the
    // tooltip), with the Type of Data of each row; "Next problem" walks the
    // rows with problems. Columns are found by other names, a column not read
    // is one warning, a second meter at the address of the row above is an
    // error. With errors nothing can be added; with warnings only it can.
    void importPreviewShowsEveryProblemWhole() {
        Harness h;
        h.open("network.xml");
        h.files.openPath = writeText(h.project() / "list.csv",
                                     "Adresse;Baudrate;Parit\xC3\xA4t;Beschreibung;Variable Description;Type of Data;Tariff;Farbe\n"
                                     "5;2400;EVEN;Boiler;Heat;Energy (Wh);0;rot\n"
                                     "40;2400;EVEN;Whg 07;Flow;Volume (m3);1048576;\n"
                                     "40;2400;EVEN;Whg 07;Power;Power (W);0;\n"
                                     "40;2400;EVEN;Whg 08;Heat;Energy (Wh);0;\n"
                                     "41;9600;NONE;x;Power;Power (W);0;\n");
        QStringList problems, types, tooltips, walked;
        QList<int> heights;
        QString space;
        bool addEnabled = true;
        onNextModal([&](QDialog* d) {
            auto* table = d->findChild<QTableWidget*>("TW_Preview");
            QCOMPARE(table->horizontalHeaderItem(4)->text(), QStringLiteral("Type of Data"));
            for (int r = 0; r < table->rowCount(); ++r) {
                problems << table->item(r, 5)->text();
                types << table->item(r, 4)->text();
                tooltips << table->item(r, 5)->toolTip();
                heights << table->rowHeight(r);
            }
            for (int i = 0; i < 5; ++i) {
                QTest::mouseClick(d->findChild<QPushButton*>("btn_Next_Problem"), Qt::LeftButton);
                walked << table->item(table->currentRow(), 0)->text();
            }
            space = d->findChild<QLabel*>("L_Image_Space")->text();
            addEnabled = d->findChild<QPushButton*>("btn_Import_Add")->isEnabled();
            QTest::mouseClick(d->findChild<QPushButton*>("btn_Import_Cancel"), Qt::LeftButton);
        });
        const auto before = h.net().clone();
        h.press("btn_Import");
        const QString typeProblem =
            "Type of Data: " + q(msg::listUnknownValue("Volume (m3)", "Volume (m\xC2\xB3)", [] {
                std::string all;
                for (auto t : mbus::kTypeOfDataTexts) all += (all.empty() ? "\"" : ", \"") + std::string(t) + "\"";
                return all;
            }()));
        QCOMPARE(problems, QStringList({q(msg::listIgnoredColumns("Farbe")), "ID Node MBus: " + q(msg::kPrimaryAddressInUse),
                                        typeProblem + "\nTariff: " + q(msg::kTariffRange), QString(),
                                        q(msg::listSecondMeter("40", "Whg 07", 3)), QString()}));
        QCOMPARE(tooltips[2], problems[2]);
        QVERIFY2(heights[2] > 2 * heights[3], "the long problem is wrapped, not cut");
        QCOMPARE(types, QStringList({QString(), "Energy (Wh)", "Volume (m3)", "Power (W)", "Energy (Wh)", "Power (W)"}));
        QCOMPARE(walked, QStringList({"1", "2", "3", "5", "1"}));
        QVERIFY2(space.startsWith("the network will need ") && space.endsWith(" bytes the large device holds"),
                 qPrintable(space));
        QVERIFY(!addEnabled);
        QVERIFY(h.net().sameAs(before));
        QCOMPARE(h.undoCount(), 0);

        // Warnings only: the rows are added, into the group of their baud
        // rate and parity.
        h.files.openPath = writeText(h.project() / "list.csv", "Adresse;Baudrate;Parit\xC3\xA4t;Farbe\n41;2400;gerade;rot\n");
        onNextModal([](QDialog* d) {
            QVERIFY(d->findChild<QPushButton*>("btn_Import_Add")->isEnabled());
            QTest::mouseClick(d->findChild<QPushButton*>("btn_Import_Add"), Qt::LeftButton);
        });
        h.press("btn_Import");
        QCOMPARE(h.net().groups.size(), before.groups.size());
        QCOMPARE(h.net().groups[0]->nodes.size(), 3u);
        QCOMPARE(h.net().groups[0]->nodes[2]->ID, 41);
    }

    // Import on an empty project, OK, export, and the export imported into
    // another empty project gives the same M_Bus.xml.
    void importThenExportRoundTrip() {
        Harness first, second;
        first.open(nullptr);
        first.files.openPath = QStringLiteral(KELVARO_EXAMPLES_DIR "/meter-list.csv");
        onNextModal([](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("btn_Import_Add"), Qt::LeftButton); });
        first.press("btn_Import");
        QCOMPARE(first.root()->childCount(), 2);
        QCOMPARE(first.text("E_Title"), QStringLiteral("Via Roma 12"));
        first.files.savePath = QString::fromStdString((first.project() / "export.csv").string());
        first.press("btn_Export");
        first.press("btn_OK");

        second.open(nullptr);
        second.files.openPath = first.files.savePath;
        onNextModal([](QDialog* d) { QTest::mouseClick(d->findChild<QPushButton*>("btn_Import_Add"), Qt::LeftButton); });
        second.press("btn_Import");
        second.press("btn_OK");
        QVERIFY(!readBytes(first.mbusXml()).isEmpty());
        QCOMPARE(readBytes(second.mbusXml()), readBytes(first.mbusXml()));
        QVERIFY(first.errors().isEmpty() && second.errors().isEmpty());
    }

    // Every field of the node and variable tabs says what it means.
    void fieldsHaveTooltips() {
        Harness h;
        h.open(nullptr);
        for (const char* name : {"CB_New_Group_Baud", "CB_New_Group_Par", "E_New_Node_ID", "E_New_Node_Sec_ID",
                                 "E_New_Node_Desc", "E_User", "E_Scale", "E_Floor", "E_Flat", "CB_SND_NKE",
                                 "CB_Reset_App", "CB_Var_list", "CB_Var_En", "E_New_Var_Desc", "CB_Var_ToD",
                                 "E_VIF_ASCII", "CB_Var_FF", "CB_Var_Dim", "E_Length", "CB_Var_Unit", "E_Sto_Num",
                                 "E_Tariff", "CB_VIFE", "E_Position"})
            QVERIFY2(!h.w<QWidget>(name)->toolTip().isEmpty(), name);
        QVERIFY(h.w<QWidget>("E_Sto_Num")->toolTip().contains(QStringLiteral("Storage number")));
    }
};

QTEST_MAIN(TFMeterBusTest)
#include "tfmeter_bus_test.moc"
