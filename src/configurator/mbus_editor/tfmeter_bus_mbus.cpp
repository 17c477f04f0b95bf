// "Scan bus…" and "Read meter…": meters found on the line go into the
// network through the editor's address check, as one command Undo takes back.

#include "configurator/common/path_text.h"
#include "configurator/mbus_editor/messages.h"
#include "configurator/mbus_editor/tfmeter_bus.h"
#include "configurator/mbus_editor/tfread_meter.h"
#include "configurator/mbus_editor/tfscan_bus.h"
#include "configurator/mbus_editor/tree_labels.h"
#include "configurator/mbus_editor/verify_window.h"
#include "core/mbus_wire/network_additions.h"

namespace kelvaro::configurator {

namespace wire = core::mbus_wire;

namespace {

// M-Bus meters talk 8E1: found meters go to the group of the baud rate with
// parity EVEN.
constexpr std::int32_t kParityEven = 1;

}  // namespace

// Call this before a window is first opened: each window is handed the service once, when it is
// made, so a later change does not reach it. The service must outlive those windows.
void TFMeter_Bus::setMbusLineService(MbusLineService* line) { mbusLine_ = line; }

// A service that was set comes first. Otherwise a serial one is made on first use and kept, so
// that the windows share it.
MbusLineService& TFMeter_Bus::mbusLine() {
    if (mbusLine_) return *mbusLine_;
    if (!ownMbusLine_) ownMbusLine_ = makeSerialMbusLineService();
    return *ownMbusLine_;
}

// Made on first use and then kept, with this window as its Qt parent. "Read meter…" and the scan
// window both come here, so they work on one window and one reading.
TFReadMeter& TFMeter_Bus::readWindow() {
    if (!readMeter_) {
        readMeter_ = new TFReadMeter(mbusLine(), services_.messages, this);
        readMeter_->addToNetwork = [this](int baudIndex, const wire::MeterSelection& meter) {
            return addReadMeter(baudIndex, meter);
        };
    }
    return *readMeter_;
}

void TFMeter_Bus::btn_Scan_BusClick() {
    if (!scanBus_) {
        scanBus_ = new TFScanBus(mbusLine(), this);
        // Looks only in the group of this baud rate with parity EVEN, the one a found meter would
        // be added to. An empty string means the meter is not there.
        scanBus_->inProject = [this](int baudIndex, const wire::FoundMeter& meter) -> QString {
            const auto* node =
                wire::meterInNetwork(network_, baudIndex, kParityEven, meter.primaryAddress, meter.header.id);
            return node ? qText(mbus_editor::plainNodeLabel(*node)) : QString();
        };
        scanBus_->projectAddresses = [this](int baudIndex) { return primaryAddressesInGroup(baudIndex); };
        scanBus_->addAssigned = [this](int baudIndex, std::vector<wire::MeterSelection> meters) {
            return addAssignedMeters(baudIndex, std::move(meters));
        };
        scanBus_->onRead = [this](const QString& address) {
            TFReadMeter& read = readWindow();
            read.setProjectKinds(wire::networkKinds(network_));
            read.refreshPorts();
            // Comes after refreshPorts, so that the port used for the scan is what stands in the
            // field when the window opens.
            read.prefill(scanBus_->port(), scanBus_->baudIndex(), address);
            read.open();
        };
    }
    scanBus_->refreshPorts();
    scanBus_->open();
}

void TFMeter_Bus::btn_Read_MeterClick() {
    TFReadMeter& read = readWindow();
    // Handed over at each opening, because the network may have been edited since the last one.
    read.setProjectKinds(wire::networkKinds(network_));
    read.refreshPorts();
    read.open();
}

void TFMeter_Bus::btn_Verify_NetworkClick() {
    if (!verifyWindow_) {
        verifyWindow_ = new VerifyWindow(mbusLine(), services_.files, this);
        verifyWindow_->onShowItem = [this](const mbus_editor::ItemPath& place) {
            // The window closes first, so the editor is free to show the item.
            verifyWindow_->accept();
            showPlace(place);
        };
    }
    // The window is made once, but gets the current network each time it opens.
    verifyWindow_->setNetwork(network_, projectDir_);
    verifyWindow_->refreshPorts();
    verifyWindow_->open();
}

// Returns nothing on success, else the text the calling window shows. The check runs before
// addToNetwork, which itself refuses nothing.
std::optional<QString> TFMeter_Bus::addReadMeter(int baudIndex, const wire::MeterSelection& meter) {
    auto node = wire::nodeForMeter(meter);
    if (!node) return qText(node.error().message);
    if (auto refused = wire::checkMeterAddition(network_, baudIndex, kParityEven, *node)) {
        services_.messages.error(this, qText(*refused));
        return qText(*refused);
    }
    core::mbus::TMBusNetwork additions;
    // A small network of one group with one node; addToNetwork puts the node into the matching
    // group or appends the group if there is none.
    additions.addGroup(baudIndex, kParityEven).addNode(std::move(*node));
    addToNetwork(std::move(additions), qText(mbus_editor::kAddToNetwork));
    return std::nullopt;
}

// Collects the primary addresses taken at this baud rate with parity EVEN. Nodes of another
// address type are left out, and an address used twice appears once.
std::set<int> TFMeter_Bus::primaryAddressesInGroup(int baudIndex) const {
    std::set<int> used;
    for (const auto& group : network_.groups) {
        if (group->Baudrate != baudIndex || group->Parity != kParityEven) continue;
        for (const auto& node : group->nodes)
            if (node->Type_ID == core::mbus::kAddressPrimary) used.insert(node->ID);
    }
    return used;
}

// The meters given addresses, as nodes by primary address: all of them in
// one command, or none when any is refused.
std::optional<QString> TFMeter_Bus::addAssignedMeters(int baudIndex, std::vector<wire::MeterSelection> meters) {
    // Gathers the meters apart from network_, so leaving the loop at a refusal changes nothing in
    // the project.
    core::mbus::TMBusNetwork additions;
    for (const auto& meter : meters) {
        auto node = wire::nodeForMeter(meter);
        std::optional<std::string> refused;
        // The first failure counts. checkMeterAddition compares with network_, which does not hold
        // the earlier meters of this batch; those are in `additions`, where addMeterToNetwork may
        // refuse too.
        if (!node) refused = node.error().message;
        else if (!(refused = wire::checkMeterAddition(network_, baudIndex, kParityEven, *node)))
            refused = wire::addMeterToNetwork(additions, baudIndex, kParityEven, std::move(*node));
        if (refused) {
            services_.messages.error(this, qText(*refused));
            return qText(*refused);
        }
    }
    addToNetwork(std::move(additions), qText(mbus_editor::kAddToNetwork));
    return std::nullopt;
}

}  // namespace kelvaro::configurator
