#pragma once

#include "configurator/common/app_services.h"
#include "configurator/common/blocking_work.h"
#include "configurator/common/services.h"

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace kelvaro::core::workspace {
class Workspace;
}

namespace kelvaro::configurator {

class UpdateOptionsPage;

// The serial update front-end, "Update Firmware from Serial (RS232)": the
// user puts the device into boot mode, picks and tests a serial port,
// chooses the update options and starts Ser_48213_Update on that port.
class TFBootSer : public WaitingAwareDialog {
    Q_OBJECT
public:
    TFBootSer(Services& services, AppServices& app, core::workspace::Workspace& workspace, QWidget* parent = nullptr);

    bool portTested() const { return portTested_; }
    bool optionsShown() const;

public slots:
    void LbButton5Click();  // refill the port list
    void LbButton1Click();  // Connect
    void LbButton2Click();  // Next
    void LbButton4Click();  // Execute

    // Closing, however it happens, closes the test port.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    Services& services_;
    AppServices& app_;
    core::workspace::Workspace& workspace_;
    bool portTested_ = false;

    QStackedWidget* pages_;
    QList<QLabel*> steps_;
    QComboBox* com_;
    QToolButton* refresh_;
    UpdateOptionsPage* options_;
};

}  // namespace kelvaro::configurator
