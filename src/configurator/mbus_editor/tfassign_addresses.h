#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "configurator/mbus_editor/line_window.h"
#include "core/mbus_wire/meter_setup.h"
#include "core/mbus_wire/network_additions.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace kelvaro::configurator {

// "Assign addresses": gives the meters ticked in the scan consecutive
// primary addresses from a first one the user chooses, skipping those in
// use on the line or in the project's group. Each meter is reached through
// its secondary address and read back at its new address, one after the
// other on a worker thread; "Add to network" then adds the meters that
// answer at their new address as nodes by primary address, in one step.
class TFAssignAddresses : public LineWindow {
    Q_OBJECT
public:
    TFAssignAddresses(MbusLineService& line, QWidget* parent = nullptr);

    // The line (port, baud rate index), the meters to address and the
    // addresses not to give.
    void prepare(const std::string& port, int baudIndex, std::vector<core::mbus_wire::FoundMeter> meters,
                 std::set<int> inUse);

    // A meter answers at its new address (its 16-digit secondary address).
    std::function<void(const std::string& secondary, int address)> onAssigned;
    // Adds the meters to the network as one command: the refusal, or nothing.
    std::function<std::optional<QString>(int baudIndex, std::vector<core::mbus_wire::MeterSelection>)> addToNetwork;

private:
    void buildUi();
    void replan();
    void startAssigning();
    void showResult(std::size_t row, const core::mbus_wire::SetupResult& result);
    void addAssigned();
    void setRunning(bool running);

    std::string port_;
    int baudIndex_ = 0;
    std::vector<core::mbus_wire::FoundMeter> meters_;
    std::set<int> inUse_;
    std::vector<std::uint8_t> plan_;
    std::vector<std::optional<core::mbus_wire::SetupResult>> results_;
    bool stopped_ = false;

    QSpinBox* SE_Start = nullptr;
    QLabel* L_Plan = nullptr;
    QTableWidget* SG_Assign = nullptr;
    QPushButton* btn_Assign = nullptr;
    QPushButton* btn_Stop_Assign = nullptr;
    QProgressBar* PB_Assign = nullptr;
    QPushButton* btn_Add_Assigned = nullptr;
    QPushButton* btn_Close = nullptr;
};

}  // namespace kelvaro::configurator
