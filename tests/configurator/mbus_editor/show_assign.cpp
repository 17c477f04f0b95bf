// Shows "Assign addresses" for screenshots, after a secondary scan of the
// ten simulated meters at address 0 and the assignment of all of them:
//   mbus_assign_show [grab=FILE.png]
// Prints the window's place on the screen ("WIDTHxHEIGHT+X+Y"); "grab="
// saves the window into a PNG file and ends. Otherwise the window stays
// until it is closed.

#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include <cstdio>
#include <functional>

#include "configurator/mbus_editor/tfassign_addresses.h"
#include "configurator/mbus_editor/tfscan_bus.h"
#include "simulated_line_service.h"

using namespace kelvaro::configurator;

namespace {

void waitFor(const std::function<bool()>& done) {
    while (!done()) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

template <typename T>
T* child(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QLatin1String(name));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    kelvaro::test::SimulatedLine line(KELVARO_TEST_DATA_DIR "/mbus_bus", false,
                                      KELVARO_TEST_DATA_DIR "/mbus_bus/addresses_factory.txt");
    TFScanBus scan(line);
    scan.show();
    child<QRadioButton>(&scan, "RB_Secondary")->setChecked(true);
    child<QRadioButton>(&scan, "RB_Quick")->setChecked(true);
    auto* start = child<QPushButton>(&scan, "btn_Scan");
    start->click();
    auto* meters = child<QTableWidget>(&scan, "SG_Meters");
    waitFor([&] { return start->isEnabled() && meters->rowCount() > 0; });
    for (int r = 0; r < meters->rowCount(); ++r) meters->item(r, 0)->setCheckState(Qt::Checked);
    child<QPushButton>(&scan, "btn_Assign_Addresses")->click();
    auto* assign = scan.findChild<TFAssignAddresses*>();
    if (!assign) return 1;
    auto* run = child<QPushButton>(assign, "btn_Assign");
    run->click();
    waitFor([&] { return run->isEnabled(); });
    const QRect frame = assign->frameGeometry();
    std::printf("%dx%d+%d+%d\n", frame.width(), frame.height(), frame.x(), frame.y());
    std::fflush(stdout);
    for (const QString& arg : app.arguments())
        if (arg.startsWith(QLatin1String("grab="))) return assign->grab().save(arg.mid(5)) ? 0 : 1;
    return QApplication::exec();
}
