#pragma once

#include <array>
#include <optional>

#include "configurator/common/app_services.h"
#include "configurator/common/blocking_work.h"
#include "configurator/common/services.h"

class QLabel;
class QLineEdit;
class QStackedWidget;

namespace kelvaro::core::workspace {
class Workspace;
}

namespace kelvaro::configurator {

class UpdateOptionsPage;

// The Ethernet update front-end, "Update Firmware from Etherner (UDP)": the
// user enters the device's address, checks with a ping that it answers,
// chooses the update options and starts TCP_48213_Update.
class TFBootTCP : public WaitingAwareDialog {
    Q_OBJECT
public:
    // How long a ping waits for the echo reply.
    static constexpr int kPingTimeoutMs = 5000;

    TFBootTCP(Services& services, AppServices& app, core::workspace::Workspace& workspace, QWidget* parent = nullptr);

    bool deviceFound() const { return deviceFound_; }
    bool optionsShown() const;
    // The address as typed: the four fields joined by ".".
    QString addressText() const;

public slots:
    void LbButton1Click();  // Ping
    void LbButton2Click();  // Next
    void LbButton4Click();  // Execute

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void showPingResult(const QString& text, const QColor& colour);

    Services& services_;
    AppServices& app_;
    core::workspace::Workspace& workspace_;
    bool deviceFound_ = false;

    QStackedWidget* pages_;
    std::array<QLineEdit*, 4> ip_{};
    QList<QLabel*> hiddenOnNext_;
    QLabel* ping_;
    UpdateOptionsPage* options_;
};

// Splits a stored device address into its four parts when it is a valid
// dotted address: blanks trimmed around the text and each part, three dots,
// each part a decimal number from 0 to 255. The parts are returned as written
// (a part "010" stays "010").
std::optional<std::array<QString, 4>> splitDottedAddress(const QString& text);

}  // namespace kelvaro::configurator
