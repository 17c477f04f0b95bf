// Shows the M-Bus network editor on a project folder, for screenshots:
//   mbus_editor_show <project folder> <tab 0..3> [<group>[/<node>[/<variable>]]] [vife] [node=ID:Description]...
//                    [size=WIDTHxHEIGHT] [grab=FILE.png]
//   mbus_editor_show <project folder> preview <meter list>
// The item given is clicked; "vife" opens the VIFE list; each "node=" types
// a primary address and a description and presses ADD NODE, as a user
// entering meters one after another; "size=" resizes the window; "grab="
// saves the window into a PNG file and ends; "preview" shows the import
// preview of the list for that project. Otherwise the window stays until it
// is closed.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "configurator/common/qt_services.h"
#include "configurator/mbus_editor/import_preview.h"
#include "configurator/mbus_editor/tfmeter_bus.h"
#include "core/mbus/meter_list.h"
#include "core/mbus/network_file.h"

using namespace kelvaro::configurator;
namespace mbus = kelvaro::core::mbus;

namespace {

int showPreview(const QString& project, const QString& list) {
    auto table = mbus::readMeterList(list.toStdString());
    if (!table) {
        qWarning("%s", table.error().message.c_str());
        return 1;
    }
    const auto network = mbus::readNetwork(project.toStdString());
    auto plan = mbus::planMeterImport(network.value, *table, false);
    mbus::checkImageSpace(plan, network.value, project.toStdString());
    mbus_editor::TFImportPreview preview(plan, list);
    preview.show();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        qWarning("usage: mbus_editor_show <project folder> <tab> [group/node/variable] [vife]");
        return 2;
    }
    if (args[2] == QLatin1String("preview") && args.size() > 3) return showPreview(args[1], args[3]);
    QtMessageService messages;
    QtFileDialogService files;
    Services services{messages, files};
    TFMeter_Bus editor(services);
    editor.openFor(args[1].toStdString());

    auto* tree = editor.findChild<QTreeWidget*>(QStringLiteral("TW"));
    QTreeWidgetItem* item = tree->topLevelItem(0);
    bool vife = false;
    QStringList nodes;
    QString grab;
    for (int i = 3; i < args.size(); ++i) {
        if (args[i].startsWith(QLatin1String("size="))) {
            const QStringList size = args[i].mid(5).split(QLatin1Char('x'));
            editor.resize(size.value(0).toInt(), size.value(1).toInt());
            continue;
        }
        if (args[i].startsWith(QLatin1String("grab="))) {
            grab = args[i].mid(5);
            continue;
        }
        if (args[i] == QLatin1String("vife")) {
            vife = true;
            continue;
        }
        if (args[i].startsWith(QLatin1String("node="))) {
            nodes << args[i].mid(5);
            continue;
        }
        for (const QString& index : args[i].split(QLatin1Char('/'))) {
            if (item && item->child(index.toInt())) item = item->child(index.toInt());
        }
    }
    editor.findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(args[2].toInt());
    editor.show();
    QTimer::singleShot(200, &editor, [&] {
        for (auto* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
        tree->setCurrentItem(item);
        for (const QString& node : nodes) {
            editor.findChild<QLineEdit*>(QStringLiteral("E_New_Node_ID"))->setText(node.section(QLatin1Char(':'), 0, 0));
            editor.findChild<QLineEdit*>(QStringLiteral("E_New_Node_Desc"))->setText(node.section(QLatin1Char(':'), 1));
            editor.findChild<QPushButton*>(QStringLiteral("btn_Add_Node"))->click();
        }
        if (vife) editor.findChild<QComboBox*>(QStringLiteral("CB_VIFE"))->showPopup();
        if (!grab.isEmpty())
            QTimer::singleShot(300, &editor, [&] {
                editor.grab().save(grab);
                QApplication::quit();
            });
    });
    return app.exec();
}
