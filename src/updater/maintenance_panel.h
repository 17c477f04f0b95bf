#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "link/update/update_link.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace kelvaro::updater {

class TFprogress;
class UpdaterServices;

// The updater without arguments: the device's boot loader command by
// command. Its controls are all hidden but wired, so the panel shows as an
// empty yellow area; the automatic update borrows its Init command and its
// link.
class MaintenancePanel : public QWidget {
    Q_OBJECT
public:
    // programFolder: where the file dialogs of the transfers start.
    MaintenancePanel(std::uint32_t expectedProtection, UpdaterServices& services,
                     link::UpdateLinkFactory linkFactory, QString programFolder, QWidget* parent = nullptr);
    ~MaintenancePanel() override;

    // Init on the port, as the Init button does with the port in CB_ComPort:
    // the link for it, started; it stays owned by the panel.
    link::UpdateLink* initOn(const QString& port);
    TFprogress* progressWindow() const { return progress_; }

    QLabel* Label5 = nullptr;
    QComboBox* CB_ComPort = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Button12 = nullptr;
    QLabel* Label9 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;
    QPushButton* Button10 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* Button11 = nullptr;
    QPushButton* Button4 = nullptr;

    QTimer* Timer1 = nullptr;  // diagnostic line, every second

public slots:
    void Button2Click();   // Init
    void Button12Click();  // Read Protection
    void BitBtn1Click();   // Reset
    void Button1Click();   // Del ext memory
    void Button5Click();   // Read program memory
    void Button6Click();   // Write program memory
    void Button3Click();   // Read ext mem PG
    void Button7Click();   // Write ext mem PG
    void Button8Click();   // Read ext mem Var
    void Button10Click();  // Write ext mem Var
    void Button9Click();   // Read ext mem Page
    void Button11Click();  // Write ext mem Page
    void Button4Click();   // test request
    void Timer1Timer();

private:
    void buildPortRow();
    void buildCommands();
    void connectCommands();
    // Creates the link for the port in CB_ComPort and starts it.
    link::UpdateLink* initLink();
    // Protection check: starts a query and, once it has ended, sets Label9
    // and calls then(accepted).
    void checkProtection(std::function<void(bool)> then);
    void pollProtection(std::function<void(bool)> then, unsigned generation, int remainingMs);
    void protectionDecided(const std::function<void(bool)>& then);
    // Runs the action when the protection check accepts the device; shows
    // the "Protection" warning otherwise. Nothing happens before Init.
    void guarded(std::function<void()> action);
    enum class Direction { Read, Write };
    void transfer(Direction direction, bool external, int region, int showDelayMs = 0);

    UpdaterServices& services_;
    link::UpdateLinkFactory linkFactory_;
    std::uint32_t expectedProtection_;
    QString programFolder_;
    std::unique_ptr<link::UpdateLink> link_;
    unsigned linkGeneration_ = 0;
    TFprogress* progress_ = nullptr;
};

}  // namespace kelvaro::updater
