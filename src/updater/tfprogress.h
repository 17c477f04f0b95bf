#pragma once

#include <QDialog>

class QProgressBar;
class QPushButton;
class QTimer;

namespace kelvaro::link {
class UpdateLink;
}

namespace kelvaro::updater {

// Progress of a transfer started from the maintenance panel. Open exactly as
// long as the transfer runs: it closes itself when the link goes idle, and
// closing it (Cancel, the close button, Escape) stops the transfer.
class TFprogress : public QDialog {
    Q_OBJECT
public:
    explicit TFprogress(QWidget* parent = nullptr);

    // Shows the window (not modal) and follows the link's transfer.
    void watch(link::UpdateLink* link);

    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* BitBtn1 = nullptr;  // Cancel
    QTimer* Timer1 = nullptr;

private slots:
    void Timer1Timer();
    void BitBtn1Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Whoever closes the window stops the transfer (the link closes the
    // transfer file once, whether or not its worker got there first).
    void stop();

    link::UpdateLink* link_ = nullptr;
};

}  // namespace kelvaro::updater
