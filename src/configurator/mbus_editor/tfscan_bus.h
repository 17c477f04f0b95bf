#pragma once

#include <vector>

#include "configurator/mbus_editor/line_window.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

namespace kelvaro::configurator {

// "Scan bus": finds the meters behind a level converter by primary or
// secondary address, with progress and cancel, and lists them. "Read
// meter…" asks the owner to read the chosen one. Meters the project holds
// already are marked; a meter at primary address 0 (where unconfigured
// meters answer) is offered by its secondary address.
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

private slots:
    void btn_ScanClick();
    void btn_Stop_ScanClick();

private:
    void buildUi();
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
    QPushButton* btn_Close = nullptr;
    QLabel* L_Time_Left = nullptr;
    int scanFirst_ = 0;
    int scanLast_ = 0;
};

}  // namespace kelvaro::configurator
