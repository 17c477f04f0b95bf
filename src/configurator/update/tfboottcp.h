#pragma once

#include <array>
#include <optional>

#include "configurator/update/update_front_end.h"

class QLabel;
class QLineEdit;

namespace kelvaro::configurator {

// The Ethernet update front-end, "Update Firmware from Etherner (UDP)": the
// user enters the device's address, checks with a ping that it answers,
// chooses the update options and starts TCP_48213_Update, which can be
// stopped while it runs.
class TFBootTCP : public UpdateFrontEnd {
    Q_OBJECT
public:
    // How long a ping waits for the echo reply.
    static constexpr int kPingTimeoutMs = 5000;

    TFBootTCP(Services& services, AppServices& app, core::workspace::Workspace& workspace, QWidget* parent = nullptr);

    bool deviceFound() const { return deviceFound_; }
    // The address as typed: the four fields joined by ".".
    QString addressText() const;

public slots:
    void LbButton1Click();  // Ping
    void LbButton2Click();  // Next
    void LbButton4Click();  // Execute

protected:
    void FormShow() override;
    void showFirstPage() override;
    // Shows how the updater ended: its exit code, or that it was stopped.
    void updaterEnded(const ProgramRun& run) override;

private:
    QWidget* buildAddressPage();
    void PingReply(IcmpEchoService::Outcome outcome);

    bool deviceFound_ = false;

    std::array<QLineEdit*, 4> ip_{};
    QList<QLabel*> hiddenOnNext_;
    QLabel* ping_;
};

// Splits a stored device address into its four parts when it is a valid
// dotted address: blanks trimmed around the text and each part, three dots,
// each part a decimal number from 0 to 255. The parts are returned as written
// (a part "010" stays "010").
std::optional<std::array<QString, 4>> splitDottedAddress(const QString& text);

}  // namespace kelvaro::configurator
