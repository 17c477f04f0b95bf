#include <algorithm>
#include <fstream>
#include <system_error>

#include "core/util/serial_port_name.h"
#include "link/port_list.h"
#include "serial_line/serial_line.h"

namespace kelvaro::link {

namespace fs = std::filesystem;

namespace {

// The first line of a sysfs attribute file; empty when there is none.
std::string attribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

// A USB adapter's name is the product string of the USB device, one to three
// levels above the tty's device (the serial port, the interface, the
// device); on-board ports have none.
std::string describe(fs::path device) {
    for (int level = 0; level < 3; ++level, device /= "..")
        if (std::string text = attribute(device / "product"); !text.empty()) return text;
    return {};
}

}  // namespace

std::vector<PortInfo> serialPortsIn(const fs::path& ttyClassFolder, const fs::path& devFolder) {
    std::vector<PortInfo> ports;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(ttyClassFolder, ec)) {
        const fs::path device = entry.path() / "device";
        if (!fs::exists(device, ec)) continue;
        if (fs::exists(entry.path() / "type", ec) && attribute(entry.path() / "type") == "0") continue;
        const std::string name = entry.path().filename().string();
        const fs::path node = devFolder / name;
        if (!fs::exists(node, ec)) continue;
        ports.push_back({name, node.string(), describe(device)});
    }
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return core::util::naturalLess(a.name, b.name); });
    return ports;
}

std::vector<PortInfo> availableSerialPorts() { return serialPortsIn("/sys/class/tty", "/dev"); }

core::Result<void> tryOpenSerialPort(const std::string& location) {
    auto opened = serial_line::openSerialLine(location);
    if (!opened) return std::unexpected(opened.error());
    return {};
}

}  // namespace kelvaro::link
