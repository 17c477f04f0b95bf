#pragma once

#include <QDialog>

#include <array>
#include <filesystem>

#include "configurator/common/saved_file_guard.h"
#include "configurator/common/services.h"
#include "core/settings/communication_settings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QVBoxLayout;
class QPushButton;
class QRadioButton;

namespace kelvaro::configurator {

// The communication settings dialog, "SET COMMUNICATION". Every opening
// loads the project's pargen.xml (or the defaults); OK checks the entries in
// their fixed order, stops at the first failure, and otherwise saves the file
// and closes; Cancel closes without saving.
class TFpargen : public QDialog {
    Q_OBJECT
public:
    explicit TFpargen(Services& services, QWidget* parent = nullptr);

    // Loads pargenXml into the controls, shows the dialog modally and, on OK,
    // writes pargenXml. Returns the dialog's result.
    int execFor(const std::filesystem::path& pargenXml);

    // The loading part of an opening: the file's values (or the defaults)
    // into the controls, with the device-size layout. A file that cannot be
    // read is reported, and the controls keep what they showed.
    void FormShow(const std::filesystem::path& pargenXml);

    // The record the controls show now.
    core::settings::CommunicationSettings settings() const;

public slots:
    void CB_Select_DeviceChange();
    void BitBtn1Click();  // OK

private:
    QVBoxLayout* buildLeftColumn();
    void buildEthernetGroup();
    QGroupBox* buildCyclicRequestGroup();
    void setKeyboardOrder(QGroupBox* mbusGroup, QWidget* ok, QWidget* cancel);
    void showValues(const core::settings::CommunicationSettings& values);
    void applyDeviceLayout();
    QLineEdit* addField(QWidget* parent, const char* name, std::string core::settings::CommunicationSettings::*member);

    Services& services_;
    std::filesystem::path path_;
    // What was read at opening: OK does not silently overwrite another
    // program's later save.
    SavedFileGuard guard_;
    // The record last loaded: a weekday or month number outside its list
    // selects no entry and is written back as it was.
    core::settings::CommunicationSettings loaded_;

    QComboBox* device_;
    std::array<QRadioButton*, 4> modem_{};
    QGroupBox* modemGroup_;
    QCheckBox* enLog_;
    QLineEdit* identify_;
    QCheckBox* logEndMonth_;
    QCheckBox* eof_;
    std::array<QRadioButton*, 7> period_{};
    QComboBox* weekday_;
    QComboBox* month_;
    QGroupBox* ethernet_;
    QCheckBox* gateway_;
    // The twelve Ethernet octets in their order: IP, subnet mask, gateway.
    QList<QLineEdit*> octets_;
    std::vector<std::pair<QLineEdit*, std::string core::settings::CommunicationSettings::*>> textFields_;
};

}  // namespace kelvaro::configurator
