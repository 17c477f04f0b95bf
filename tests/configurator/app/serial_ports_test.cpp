// The configurator's serial port service on the system's own ports: a port
// is listed, its test open is exclusive, and a closed port opens again. On
// Linux the port is a pseudo-terminal; on Windows (under Wine) the COM port
// named by KELVARO_TEST_DEVSIM_COM.
#include <QTest>

#include <memory>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#else
#include <pty.h>
#include <unistd.h>
#endif

#include "configurator/common/qt_app_services.h"
#include "link/messages.h"

using namespace kelvaro::configurator;

namespace {

// A serial port nobody holds, for the length of one test.
class SpareSerialPort {
public:
    SpareSerialPort() {
#ifdef _WIN32
        if (const char* name = std::getenv("KELVARO_TEST_DEVSIM_COM")) name_ = name;
#else
        char name[256] = {};
        if (::openpty(&controller_, &device_, name, nullptr, nullptr) == 0) name_ = name;
#endif
    }
    ~SpareSerialPort() {
#ifndef _WIN32
        if (device_ >= 0) ::close(device_);
        if (controller_ >= 0) ::close(controller_);
#endif
    }
    SpareSerialPort(const SpareSerialPort&) = delete;
    SpareSerialPort& operator=(const SpareSerialPort&) = delete;

    QString name() const { return name_; }

private:
    QString name_;
#ifndef _WIN32
    int controller_ = -1, device_ = -1;
#endif
};

// Windows refuses a second open of a COM port; Wine lets it through. On
// Linux TIOCEXCL refuses it, except to root.
bool secondOpenRefused() {
#ifdef _WIN32
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr;
#else
    return ::geteuid() != 0;
#endif
}

}  // namespace

class SerialPortsTest : public QObject {
    Q_OBJECT

private slots:
    void testOpenIsExclusive() {
        SpareSerialPort spare;
        if (spare.name().isEmpty()) QSKIP("no spare serial port here (set KELVARO_TEST_DEVSIM_COM under Wine)");
        SystemSerialPortService first, second;
        QVERIFY(first.openTestPort(spare.name()).open);
        QVERIFY(first.testPortOpen());
        if (secondOpenRefused()) {
            const PortOpenResult held = second.openTestPort(spare.name());
            QVERIFY(!held.open);
            QVERIFY(!held.reason.isEmpty());  // the system's reason
        }
        first.closeTestPort();
        QVERIFY(!first.testPortOpen());
        QVERIFY(second.openTestPort(spare.name()).open);
        second.closeTestPort();
        QVERIFY(!second.openTestPort(QString()).open);
    }

#ifdef _WIN32
    // Windows has no device list to read: the ports are found by opening
    // COM1...COM256, and one held open is still listed, as in use.
    void probedListHoldsThePort() {
        SpareSerialPort spare;
        if (spare.name().isEmpty()) QSKIP("no spare serial port here (set KELVARO_TEST_DEVSIM_COM under Wine)");
        SystemSerialPortService service, holder;
        const auto listed = [&service, &spare](bool inUse) {
            for (const SerialPortEntry& entry : service.availablePorts())
                if (entry.name == spare.name())
                    return entry.systemLocation == "\\\\.\\" + spare.name() &&
                           entry.description == (inUse ? QString(kelvaro::link::kPortInUse) : QString());
            return false;
        };
        QVERIFY(listed(false));
        QVERIFY(holder.openTestPort("\\\\.\\" + spare.name()).open);
        QVERIFY(listed(secondOpenRefused()));
    }
#endif
};

QTEST_MAIN(SerialPortsTest)
#include "serial_ports_test.moc"
