#pragma once

#include <optional>
#include <set>
#include <vector>

#include "configurator/mbus_editor/line_window.h"
#include "core/mbus_wire/network_additions.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QVBoxLayout;

namespace kelvaro::configurator {

class TFAssignAddresses;

// "Scan bus": finds the meters behind a level converter by primary or
// secondary address, with progress and cancel, and lists them. "Read
// meter…" asks the owner to read the chosen one. Meters the project holds
// already are marked; a meter at primary address 0 (where unconfigured
// meters answer) is offered by its secondary address. "Assign addresses…"
// gives the meters ticked their primary addresses.
class TFScanBus : public LineWindow {
    Q_OBJECT
public:
    explicit TFScanBus(MbusLineService& line, QWidget* parent = nullptr);

    const std::vector<core::mbus_wire::FoundMeter>& meters() const { return meters_; }
    QString port() const;
    int baudIndex() const;
    // The address text of the chosen meter (primary, else 16 digits).
    QString chosenAddress() const;

    // Called with the chosen meter's address text by "Read meter…".
    std::function<void(const QString& address)> onRead;
    // The node of the project a meter found at the baud rate index already
    // is ("ID 5 - Boiler"), or an empty text.
    std::function<QString(int baudIndex, const core::mbus_wire::FoundMeter&)> inProject;
    // The primary addresses of the project's nodes in the group of the
    // baud rate index: "Assign addresses…" does not give them.
    std::function<std::set<int>(int baudIndex)> projectAddresses;
    // Adds the meters given addresses to the network as one step: the
    // refusal, or nothing.
    std::function<std::optional<QString>(int baudIndex, std::vector<core::mbus_wire::MeterSelection>)> addAssigned;

private slots:
    void btn_ScanClick();
    void btn_Stop_ScanClick();
    void btn_Assign_AddressesClick();

private:
    void buildUi();
    void buildModes(QVBoxLayout* main);
    void buildResults(QVBoxLayout* main);
    void connectControls();
    std::vector<core::mbus_wire::FoundMeter> tickedMeters() const;
    std::set<int> addressesInUse() const;
    void meterAssigned(const std::string& secondary, int address);
    void addMeterRow(const core::mbus_wire::FoundMeter& meter);
    void setRunning(bool running);
    // The two modes' texts with the time each takes on the chosen range
    // and baud rate when no meter answers.
    void updateEstimates();
    core::mbus_wire::MasterOptions options() const;

    std::vector<core::mbus_wire::FoundMeter> meters_;
    QRadioButton* RB_Primary = nullptr;
    QRadioButton* RB_Secondary = nullptr;
    QRadioButton* RB_Thorough = nullptr;
    QRadioButton* RB_Quick = nullptr;
    QPlainTextEdit* M_Problems = nullptr;
    QSpinBox* SE_First = nullptr;
    QSpinBox* SE_Last = nullptr;
    QPushButton* btn_Scan = nullptr;
    QPushButton* btn_Stop_Scan = nullptr;
    QProgressBar* PB_Scan = nullptr;
    QTableWidget* SG_Meters = nullptr;
    QPushButton* btn_Read_Meter = nullptr;
    QPushButton* btn_Assign_Addresses = nullptr;
    QPushButton* btn_Close = nullptr;
    TFAssignAddresses* assign_ = nullptr;
    QLabel* L_Time_Left = nullptr;
    int scanFirst_ = 0;
    int scanLast_ = 0;
};

}  // namespace kelvaro::configurator
