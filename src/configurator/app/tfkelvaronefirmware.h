#pragma once

#include <QWidget>

#include "configurator/common/app_services.h"
#include "configurator/common/services.h"

class QLabel;
class QPushButton;

namespace kelvaro::core::workspace {
class Workspace;
}

namespace kelvaro::configurator {

class TFsaveproj;
class TFAbout;
class TFpargen;
class TFBootSer;
class TFMeter_Bus;
class TFBootTCP;
class TFpdo;
class TFemcy;
class TFWemcy;
class TFInfopdo;
class ProjectCheckDialog;

// The main window. It leads the user through the four steps (project,
// communication settings, M-Bus network, Update Device), runs the workspace
// start-up when it is created and saves the program settings when it closes,
// however it is closed. Every dialog is created here once and reused.
class TFKelvaroneFirmWare : public QWidget {
    Q_OBJECT
public:
    TFKelvaroneFirmWare(Services& services, AppServices& app, core::workspace::Workspace& workspace,
                        QWidget* parent = nullptr);
    ~TFKelvaroneFirmWare() override;

    TFsaveproj* newProjectDialog() const { return saveproj_; }
    TFAbout* aboutDialog() const { return about_; }
    TFpargen* settingsDialog() const { return pargen_; }
    TFBootSer* serialUpdateDialog() const { return bootSer_; }
    TFMeter_Bus* networkEditor() const { return meterBus_; }
    TFBootTCP* ethernetUpdateDialog() const { return bootTcp_; }
    ProjectCheckDialog* projectCheckDialog() const { return check_; }

public slots:
    void NewaClick();
    void OpenaClick();
    void btn_str_lng1aClick();
    void CreateBinaClick();
    void AboutClick();
    void LbButton1Click();
    void CheckProjectClick();
    void Label1Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createDialogs();
    void FormCreate();
    void updateProjectCommands();
    void FormClose();
    void openEditor(QObject* button);
    void updateDevice();
    void checkProject();
    void createCheckDialog();
    bool projectHasNoErrors();

    Services& services_;
    AppServices& app_;
    core::workspace::Workspace& workspace_;
    bool settingsSaved_ = false;

    QPushButton* settingsButton_ = nullptr;
    QPushButton* networkButton_ = nullptr;
    QPushButton* updateButton_ = nullptr;
    QPushButton* checkButton_ = nullptr;

    TFsaveproj* saveproj_ = nullptr;
    TFAbout* about_ = nullptr;
    TFpargen* pargen_ = nullptr;
    TFBootSer* bootSer_ = nullptr;
    TFMeter_Bus* meterBus_ = nullptr;
    TFBootTCP* bootTcp_ = nullptr;
    TFpdo* pdo_ = nullptr;
    TFemcy* emcy_ = nullptr;
    TFWemcy* wemcy_ = nullptr;
    TFInfopdo* infoPdo_ = nullptr;
    ProjectCheckDialog* check_ = nullptr;
};

}  // namespace kelvaro::configurator
