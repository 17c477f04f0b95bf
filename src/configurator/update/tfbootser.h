#pragma once

#include <filesystem>
#include <vector>

#include "configurator/update/update_front_end.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace kelvaro::configurator {

// The serial update front-end, "Update Firmware from Serial (RS232)": the
// user puts the device into boot mode, picks or types a serial port and
// tests it, chooses the update options and starts Ser_48213_Update on that
// port, then sees how the update ended.
class TFBootSer : public UpdateFrontEnd {
    Q_OBJECT
public:
    TFBootSer(Services& services, AppServices& app, core::workspace::Workspace& workspace, QWidget* parent = nullptr);

    bool portTested() const { return portTested_; }
    // The device path of the port in the port field: a listed port's own
    // path, or the typed text as a path ("COM12" and "ttyUSB0" name their
    // device; a path stays as typed).
    QString portLocation() const;

public slots:
    void LbButton5Click();  // refill the port list
    void LbButton1Click();  // Connect
    void LbButton2Click();  // Next
    void LbButton4Click();  // Execute

    // Closing, however it happens, closes the test port.
    void done(int result) override;

protected:
    void FormShow() override;
    void showFirstPage() override;
    void updaterEnded(const ProgramRun& run) override;

private:
    QWidget* buildStepsPage();
    void fillPorts(const QString& preferred);
    QStringList summary() const;

    bool portTested_ = false;
    // The bin folder's reports before the updater started: the one it
    // leaves is the newest that is not among them.
    std::vector<std::filesystem::path> reportsBefore_;

    QList<QLabel*> steps_;
    QComboBox* com_;
    QToolButton* refresh_;
    QLabel* connectState_;
};

}  // namespace kelvaro::configurator
