#pragma once

#include <functional>
#include <optional>
#include <string>

#include "configurator/mbus_editor/line_window.h"
#include "core/mbus_wire/network_additions.h"

class QCheckBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace kelvaro::configurator {

class MessageService;

// "Read meter": reads one meter by primary or secondary address and shows
// its records with their values and the variable each makes, each with a
// tick box; "Add to network" hands the meter with the ticked variables to
// the editor. "Only the kinds this project already reads" ticks just the
// records whose kind a variable of the project reads; closing asks before a
// reading that was not added is lost.
class TFReadMeter : public LineWindow {
    Q_OBJECT
public:
    TFReadMeter(MbusLineService& line, MessageService& messages, QWidget* parent = nullptr);

    // The kinds the project's variables read; with any, "Only the kinds
    // this project already reads" is on for the next reading.
    void setProjectKinds(std::vector<core::mbus_wire::VariableKind> kinds);

    // The line and address to read, as the scan window found them.
    void prefill(const QString& port, int baudIndex, const QString& address);
    const core::mbus_wire::ReadResult& result() const { return result_; }

    // Adds the meter to the network in the group of the baud rate index
    // (parity EVEN); gives the refusal text, or nothing when it was added.
    std::function<std::optional<QString>(int baudIndex, const core::mbus_wire::MeterSelection&)> addToNetwork;

public slots:
    // Escape, Close and the window's close button: asks first while a
    // reading has not been added.
    void reject() override;

private slots:
    void btn_ReadClick();
    void btn_AddClick();

private:
    void buildUi();
    void showRecords();
    void setRunning(bool running);
    // Ticks every pollable record, or with "Only the kinds…" those of the
    // project's kinds; `all` false unticks every one.
    void tickRecords(bool all);

    MessageService& messages_;
    std::vector<core::mbus_wire::VariableKind> projectKinds_;
    bool unsaved_ = false;  // a reading is shown that was not added

    core::mbus_wire::ReadResult result_;
    std::vector<std::optional<core::mbus_wire::VariableFields>> proposals_;
    QLineEdit* E_Address = nullptr;
    QPushButton* btn_Read = nullptr;
    QPushButton* btn_Stop_Read = nullptr;
    QProgressBar* PB_Read = nullptr;
    QTableWidget* SG_Records = nullptr;
    QPushButton* btn_Select_All = nullptr;
    QPushButton* btn_Select_None = nullptr;
    QCheckBox* CB_Only_Kinds = nullptr;
    QLineEdit* E_Description = nullptr;
    QRadioButton* RB_Node_Primary = nullptr;
    QRadioButton* RB_Node_Secondary = nullptr;
    QPushButton* btn_Add = nullptr;
    QPushButton* btn_Close = nullptr;
};

}  // namespace kelvaro::configurator
