#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/workspace/temp_folder.h"
#include "link/port_list.h"

namespace kelvaro::link {
namespace {

namespace fs = std::filesystem;

// A sysfs tty folder as the kernel lays it out: each tty a folder, a
// `device` link into the device tree for real hardware, a USB adapter's
// product string on the USB device above its interface.
class FakeSysfs {
public:
    FakeSysfs() {
        fs::create_directories(tty());
        fs::create_directories(dev());
    }
    fs::path tty() const { return root_.path() / "class" / "tty"; }
    fs::path dev() const { return root_.path() / "dev"; }

    // A tty whose device lies at devices/DEVICE; `type` as the serial core
    // writes it (empty: no such file, as for USB adapters).
    void add(const std::string& name, const std::string& device, const std::string& type = "", bool node = true) {
        fs::create_directories(tty() / name);
        if (!device.empty()) {
            fs::create_directories(root_.path() / "devices" / device);
            fs::create_directory_symlink(fs::path("../../..") / "devices" / device, tty() / name / "device");
        }
        if (!type.empty()) std::ofstream(tty() / name / "type") << type << '\n';
        if (node) std::ofstream(dev() / name).flush();
    }
    void product(const std::string& device, const std::string& text) {
        std::ofstream(root_.path() / "devices" / device / "product") << text << '\n';
    }

private:
    TempFolder root_;
};

TEST(SerialPortList, RealDevicesOnlyInTheOrderPeopleCount) {
    FakeSysfs sys;
    sys.add("ttyS0", "platform/serial8250/tty/ttyS0", "4");
    sys.add("ttyS1", "platform/serial8250/tty/ttyS1", "0");  // no UART behind it
    sys.add("ttyUSB10", "usb1/1-1/1-1:1.0/ttyUSB10");
    sys.add("ttyUSB2", "usb1/1-2/1-2:1.0/ttyUSB2");
    sys.product("usb1/1-2", "CP2102 USB to UART Bridge Controller");
    sys.add("ttyACM0", "usb1/1-3/1-3:1.0");
    sys.product("usb1/1-3", "M-Bus Master");
    sys.add("ttyUSB3", "usb1/1-4/1-4:1.0/ttyUSB3", "", false);  // unplugged: no node
    sys.add("tty0", "");                                        // a virtual console
    sys.add("ptmx", "");

    const std::vector<PortInfo> ports = serialPortsIn(sys.tty(), sys.dev());
    std::vector<std::string> names, descriptions;
    for (const PortInfo& p : ports) {
        names.push_back(p.name);
        descriptions.push_back(p.description);
        EXPECT_EQ(fs::path(p.systemLocation), sys.dev() / p.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ttyACM0", "ttyS0", "ttyUSB2", "ttyUSB10"}));
    EXPECT_EQ(descriptions, (std::vector<std::string>{"M-Bus Master", "", "CP2102 USB to UART Bridge Controller", ""}));
}

TEST(SerialPortList, NoTtyFolderIsNoPorts) {
    FakeSysfs sys;
    EXPECT_TRUE(serialPortsIn(sys.tty() / "missing", sys.dev()).empty());
    EXPECT_TRUE(serialPortsIn(sys.tty(), sys.dev()).empty());
}

}  // namespace
}  // namespace kelvaro::link
