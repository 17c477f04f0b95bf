/*
 * Builds the dialog for a device's communication settings, fills it from a file and writes the
 * file back on OK. textFields_ pairs each text field with a member of CommunicationSettings;
 * showValues() and settings() walk that table in opposite directions and convert the options,
 * lists and check boxes one by one. execFor() loads through FormShow() and then runs the dialog,
 * while BitBtn1Click() reads the controls, checks them, asks guard_ and saves. The chosen device
 * decides through applyDeviceLayout() which parts are visible.
 */
#include "configurator/settings_dialog/tfpargen.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "configurator/common/dot_chain.h"
#include "configurator/common/path_text.h"
#include "configurator/common/widget_kit.h"
#include "configurator/settings_dialog/messages.h"
#include "core/settings/settings_check.h"

namespace kelvaro::configurator {

namespace msg = settings_dialog::messages;
using core::settings::CommunicationSettings;
using Member = std::string CommunicationSettings::*;

namespace {

// The fields of a period, indented in one row under its option.
QHBoxLayout* detailRow(QWidget* parent, std::initializer_list<std::pair<const char*, QWidget*>> items) {
    auto* row = new QHBoxLayout;
    row->addSpacing(24);
    for (const auto& [caption, field] : items) {
        row->addWidget(buddyLabel(parent, caption, field));
        row->addWidget(field);
        row->addSpacing(6);
    }
    row->addStretch(1);
    return row;
}

// A group that holds one control.
void holdOne(QGroupBox* group, QWidget* content) {
    (new QVBoxLayout(group))->addWidget(content);
}

}  // namespace

// Creating the field here is what ties it to its setting. A text field made without this call
// would be neither filled by showValues() nor read by settings().
QLineEdit* TFpargen::addField(QWidget* parent, const char* name, Member member) {
    QLineEdit* field = makeNumberField(parent, name);
    textFields_.emplace_back(field, member);
    return field;
}

TFpargen::TFpargen(Services& services, QWidget* parent) : QDialog(parent), services_(services), guard_(services) {
    setObjectName(QStringLiteral("Fpargen"));
    setWindowTitle(qText(msg::kCaption));
    // CustomizeWindowHint drops the usual title bar buttons and only the title is asked for again,
    // so there is no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    QVBoxLayout* left = buildLeftColumn();
    QGroupBox* mbusGroup = buildCyclicRequestGroup();
    auto* ok = makeButton(this, "bitbtn1", msg::kOk);
    ok->setDefault(true);
    auto* cancel = makeButton(this, "bitbtn2", msg::kCancel);
    // Otherwise Cancel would become the default button on taking the focus; this way the Enter key
    // stays with OK.
    cancel->setAutoDefault(false);

    // Right column: the cyclic M-Bus request, then OK and Cancel at the bottom.
    auto* right = new QVBoxLayout;
    right->addWidget(mbusGroup);
    right->addStretch(1);
    right->addLayout(rightAlignedRow({ok, cancel}));

    auto* columns = new QHBoxLayout(this);
    columns->addLayout(left);
    columns->addLayout(right);
    // Ties the dialog to its layout's size hint, so it grows and shrinks by itself when
    // applyDeviceLayout() shows or hides parts.
    columns->setSizeConstraint(QLayout::SetFixedSize);
    setKeyboardOrder(mbusGroup, ok, cancel);

    connect(device_, &QComboBox::currentIndexChanged, this, &TFpargen::CB_Select_DeviceChange);
    connect(ok, &QPushButton::clicked, this, &TFpargen::BitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Gives the controls usable values before a file is read; they are what remains visible when
    // the first load fails.
    showValues(core::settings::defaultCommunicationSettings());
}

// Left column: device, serial, logger, identifier, termination, Ethernet.
QVBoxLayout* TFpargen::buildLeftColumn() {
    QGroupBox* deviceGroup = makeGroupBox(this, "GB_Select_Device", msg::kSelectDeviceGroup);
    // The order carries meaning: index 0 is the large device and 1 the small one, as in
    // Select_Device.
    device_ = makeComboBox(deviceGroup, "CB_Select_Device", {qText(msg::kLargeDevice), qText(msg::kSmallDevice)});
    device_->setAccessibleName(QStringLiteral("Select Device"));
    holdOne(deviceGroup, device_);

    QGroupBox* serialGroup = makeGroupBox(this, "GB_Serial", msg::kSerialGroup);
    modemGroup_ = makeGroupBox(serialGroup, "GB_Modem", msg::kModemGroup);
    auto* modemLayout = new QVBoxLayout(modemGroup_);
    auto* modemButtons = new QButtonGroup(this);
    const char* modemNames[] = {"RB_Modem_NotUsed", "RB_Modem_Dialup", "RB_Modem_GSM", "RB_Modem_ISDN"};
    const char* modemCaptions[] = {msg::kModemNotUsed, msg::kModemDialUp, msg::kModemGsm, msg::kModemIsdn};
    // The index is the saved number, 0 for not used up to 3 for ISDN, and applyDeviceLayout() also
    // picks the options by it. Names, captions and modem_ must keep the same order.
    for (int i = 0; i < 4; ++i) {
        QRadioButton* option = makeRadioButton(modemGroup_, modemNames[i], modemCaptions[i]);
        modemButtons->addButton(option, i);
        modemLayout->addWidget(option);
        modem_[static_cast<std::size_t>(i)] = option;
    }
    holdOne(serialGroup, modemGroup_);

    QGroupBox* loggerGroup = makeGroupBox(this, "GB_Data_Logger", msg::kDataLoggerGroup);
    enLog_ = makeCheckBox(loggerGroup, "CB_En_Log", msg::kEnableLog);
    logEndMonth_ = makeCheckBox(loggerGroup, "CB_Log_End_month", msg::kLogEndMonth);
    // Fixed on: the box is disabled, and settings() writes "1" without looking at it.
    logEndMonth_->setChecked(true);
    logEndMonth_->setEnabled(false);
    auto* loggerLayout = new QVBoxLayout(loggerGroup);
    loggerLayout->addWidget(enLog_);
    loggerLayout->addWidget(logEndMonth_);

    QGroupBox* identifyGroup = makeGroupBox(this, "GB_Identify", msg::kIdentifyGroup);
    identify_ = addField(identifyGroup, "E_Identify", &CommunicationSettings::Identify);
    auto* identifyLayout = new QHBoxLayout(identifyGroup);
    identifyLayout->addWidget(buddyLabel(identifyGroup, msg::kIdentifyLabel, identify_));
    identifyLayout->addWidget(identify_);
    identifyLayout->addStretch(1);

    QGroupBox* terminationGroup = makeGroupBox(this, "GB_Termination_Char", msg::kTerminationGroup);
    eof_ = makeCheckBox(terminationGroup, "CB_EOF", msg::kEofEndChar);
    holdOne(terminationGroup, eof_);

    // Sets ethernet_, which the loop below puts into the column, so it has to run first.
    buildEthernetGroup();
    auto* left = new QVBoxLayout;
    for (QGroupBox* group : {deviceGroup, serialGroup, loggerGroup, identifyGroup, terminationGroup, ethernet_})
        left->addWidget(group);
    return left;
}

void TFpargen::buildEthernetGroup() {
    ethernet_ = makeGroupBox(this, "GB_Ethernet", msg::kEthernetGroup);
    auto* ethernetGrid = new QGridLayout(ethernet_);
    // Adds one address as four fields in columns 1, 3, 5 and 7 with the dots in 2, 4 and 6. The
    // object names count from 1, as in E_IP_1 to E_IP_4.
    auto octetRow = [&](int row, const char* prefix, const char* caption, std::array<Member, 4> members) {
        for (int i = 0; i < 4; ++i) {
            const QByteArray name = QByteArray(prefix) + QByteArray::number(i + 1);
            QLineEdit* field = addField(ethernet_, name.constData(), members[static_cast<std::size_t>(i)]);
            field->setAccessibleName(QStringLiteral("%1, part %2").arg(qText(caption)).arg(i + 1));
            // The order of the three calls below fixes the places: 0 to 3 are the IP address, 4 to
            // 7 the mask and 8 to 11 the gateway. The labels and the keyboard order rely on it.
            octets_.append(field);
            ethernetGrid->addWidget(field, row, 1 + 2 * i);
            if (i < 3) ethernetGrid->addWidget(new QLabel(QStringLiteral("."), ethernet_), row, 2 + 2 * i);
        }
    };
    octetRow(0, "E_IP_", msg::kIpAddress,
             {&CommunicationSettings::IP_1, &CommunicationSettings::IP_2, &CommunicationSettings::IP_3,
              &CommunicationSettings::IP_4});
    octetRow(1, "E_SM_", msg::kSubnetMask,
             {&CommunicationSettings::SM_1, &CommunicationSettings::SM_2, &CommunicationSettings::SM_3,
              &CommunicationSettings::SM_4});
    // Stands in column 0 of the third row, where the other two rows have a label.
    gateway_ = makeCheckBox(ethernet_, "CB_EN_GAT", msg::kGateway);
    octetRow(2, "E_GAT_", msg::kGateway,
             {&CommunicationSettings::GAT_1, &CommunicationSettings::GAT_2, &CommunicationSettings::GAT_3,
              &CommunicationSettings::GAT_4});
    ethernetGrid->addWidget(buddyLabel(ethernet_, msg::kIpAddress, octets_[0]), 0, 0);
    ethernetGrid->addWidget(buddyLabel(ethernet_, msg::kSubnetMask, octets_[4]), 1, 0);
    ethernetGrid->addWidget(gateway_, 2, 0);
    // Column 8 lies right of the last field, 1 + 2 * 3 = 7, and takes the spare width, so the
    // octets stay close together.
    ethernetGrid->setColumnStretch(8, 1);
    // The dot key moves along all twelve octets; in the last one it is dropped.
    new DotChain(octets_, true, this);
}

QGroupBox* TFpargen::buildCyclicRequestGroup() {
    QGroupBox* mbusGroup = makeGroupBox(this, "GB_MBus", msg::kMBusGroup);
    QGroupBox* cyclicGroup = makeGroupBox(mbusGroup, "GB_Cyclic_Request", msg::kCyclicRequestGroup);
    auto* cyclic = new QVBoxLayout(cyclicGroup);
    auto* periodButtons = new QButtonGroup(this);
    for (int i = 0; i < 7; ++i) {
        // Names count from 1 while the button ids count from 0: RB_CR_5_Opz is option 4, "Every
        // Week". setKeyboardOrder() looks the buttons up by these names.
        const QByteArray name = "RB_CR_" + QByteArray::number(i + 1) + "_Opz";
        QRadioButton* option = makeRadioButton(cyclicGroup, name.constData(), msg::kPeriods[i]);
        periodButtons->addButton(option, i);
        period_[static_cast<std::size_t>(i)] = option;
    }
    QStringList weekdays, months;
    for (const char* day : msg::kWeekdays) weekdays << qText(day);
    for (const char* name : msg::kMonths) months << qText(name);
    weekday_ = makeComboBox(cyclicGroup, "CB_EW_Day", weekdays);
    month_ = makeComboBox(cyclicGroup, "CB_EY_Month", months);

    QWidget* g = cyclicGroup;
    using S = CommunicationSettings;
    // The first three periods need no details; the hour and minute added next belong to the
    // fourth, "Every Day".
    for (int i = 0; i < 4; ++i) cyclic->addWidget(period_[static_cast<std::size_t>(i)]);
    cyclic->addLayout(detailRow(g, {{msg::kHour, addField(g, "E_ED_HH", &S::ED_Hour)},
                                    {msg::kMin, addField(g, "E_ED_MM", &S::ED_Min)}}));
    cyclic->addWidget(period_[4]);
    cyclic->addLayout(detailRow(g, {{msg::kDayOfWeek, weekday_},
                                    {msg::kHour, addField(g, "E_EW_HH", &S::EW_Hour)},
                                    {msg::kMin, addField(g, "E_EW_MM", &S::EW_Min)}}));
    cyclic->addWidget(period_[5]);
    cyclic->addLayout(detailRow(g, {{msg::kDay, addField(g, "E_EM_DD", &S::EM_Day)},
                                    {msg::kHour, addField(g, "E_EM_HH", &S::EM_Hour)},
                                    {msg::kMin, addField(g, "E_EM_MM", &S::EM_Min)}}));
    cyclic->addWidget(period_[6]);
    cyclic->addLayout(detailRow(g, {{msg::kMonth, month_},
                                    {msg::kDay, addField(g, "E_EY_DD", &S::EY_Day)},
                                    {msg::kHour, addField(g, "E_EY_HH", &S::EY_Hour)},
                                    {msg::kMin, addField(g, "E_EY_MM", &S::EY_Min)}}));
    (new QVBoxLayout(mbusGroup))->addWidget(cyclicGroup);
    return mbusGroup;
}

// Keyboard order follows the columns: left from top to bottom, then right.
void TFpargen::setKeyboardOrder(QGroupBox* mbusGroup, QWidget* ok, QWidget* cancel) {
    // Captured by reference, so each tabChain() call links its widget to that of the call before,
    // also across the loops.
    QWidget* previous = nullptr;
    auto tabChain = [&previous](QWidget* next) {
        if (previous) setTabOrder(previous, next);
        previous = next;
    };
    tabChain(device_);
    for (QRadioButton* option : modem_) tabChain(option);
    tabChain(enLog_);
    tabChain(identify_);
    tabChain(eof_);
    for (int i = 0; i < 8; ++i) tabChain(octets_[i]);
    // The check box comes between the mask and the gateway's octets, so it is reached before the
    // address it stands for.
    tabChain(gateway_);
    for (int i = 8; i < 12; ++i) tabChain(octets_[i]);
    // Most of these widgets are not kept in members, so all are found by object name. A name
    // changed in buildCyclicRequestGroup() has to change here too, or findChild() returns null and
    // the chain is broken at that point.
    for (const char* name : {"RB_CR_1_Opz", "RB_CR_2_Opz", "RB_CR_3_Opz", "RB_CR_4_Opz", "E_ED_HH", "E_ED_MM",
                             "RB_CR_5_Opz", "CB_EW_Day", "E_EW_HH", "E_EW_MM", "RB_CR_6_Opz", "E_EM_DD", "E_EM_HH",
                             "E_EM_MM", "RB_CR_7_Opz", "CB_EY_Month", "E_EY_DD", "E_EY_HH", "E_EY_MM"})
        tabChain(mbusGroup->findChild<QWidget*>(QString::fromLatin1(name)));
    tabChain(ok);
    tabChain(cancel);
}

// The dialog opens even when loading failed; the user then sees the message first and the earlier
// values after it.
int TFpargen::execFor(const std::filesystem::path& pargenXml) {
    FormShow(pargenXml);
    return exec();
}

// Also serves as the reload callback given to guard_ in BitBtn1Click(), so it may run while the
// dialog is open and then replaces what was typed. path_ is set before reading, so OK writes to
// this file even if it could not be loaded.
void TFpargen::FormShow(const std::filesystem::path& pargenXml) {
    path_ = pargenXml;
    guard_.remember(pargenXml);
    const auto loaded = core::settings::loadCommunicationSettings(pargenXml);
    if (!loaded) {
        // The controls keep the values they showed last.
        services_.messages.error(this, qText(loaded.error().message));
        return;
    }
    // Kept for settings(), which takes the weekday or month from here when its list has no
    // selection.
    loaded_ = *loaded;
    showValues(*loaded);
}

void TFpargen::showValues(const CommunicationSettings& values) {
    // The device size and its layout first, then the rest: a modem option
    // the small device cannot use is replaced before the file's option is set.
    {
        // Blocked so that the change does not run the layout slot in between; applyDeviceLayout()
        // is called directly below, which also covers the case that the index stays the same and
        // no signal would come.
        const QSignalBlocker quiet(device_);
        device_->setCurrentIndex(values.Select_Device == "0" ? 0 : 1);
    }
    applyDeviceLayout();
    // A value that is no position among the four options falls back to the first one, "Not Used";
    // the period below falls back to "Every 1/4 Hour" in the same way.
    modem_[static_cast<std::size_t>(core::settings::listPosition(values.Ser_Modem, 4).value_or(0))]->setChecked(true);
    period_[static_cast<std::size_t>(core::settings::listPosition(values.MBUS_Opzione, 7).value_or(0))]->setChecked(
        true);
    for (const auto& [field, member] : textFields_) field->setText(qText(values.*member));
    // Unlike the options, an unusable weekday or month selects nothing (-1). That keeps it apart
    // from a real choice of Monday or January.
    weekday_->setCurrentIndex(core::settings::listPosition(values.EW_Day, 7).value_or(-1));
    month_->setCurrentIndex(core::settings::listPosition(values.EY_Month, 12).value_or(-1));
    enLog_->setChecked(values.En_Log == "1");
    logEndMonth_->setChecked(true);
    eof_->setChecked(values.EOF_ == "1");
    gateway_->setChecked(values.EN_GAT == "1");
}

void TFpargen::CB_Select_DeviceChange() {
    applyDeviceLayout();
}

void TFpargen::applyDeviceLayout() {
    const bool small = device_->currentIndex() != 0;
    // Dial-Up (1) and ISDN (3) are about to be hidden. Were one left checked, the user could not
    // see it, yet settings() would still save it.
    if (small && (modem_[1]->isChecked() || modem_[3]->isChecked())) modem_[0]->setChecked(true);
    // Hiding Dial-Up moves GSM up into its place; the modem group, and with
    // it the dialog, shrinks, and the Ethernet group takes the room below.
    modem_[1]->setHidden(small);
    modem_[3]->setHidden(small);
    // Hiding the group does not clear its fields, so the addresses survive a switch to the large
    // device and back.
    ethernet_->setVisible(small);
    // Recomputes the layout at once, so the dialog takes its new size now and not at a later
    // event.
    layout()->activate();
}

// Builds the settings from the controls alone, apart from the two fallbacks to loaded_. Fields of
// hidden groups are read as well, so the Ethernet values are saved for the large device too.
CommunicationSettings TFpargen::settings() const {
    CommunicationSettings values;
    values.Select_Device = device_->currentIndex() == 1 ? "1" : "0";
    // Stands when no option is checked; otherwise the loop replaces it by the index, for example
    // "2" for GSM.
    values.Ser_Modem = "0";
    for (std::size_t i = 0; i < modem_.size(); ++i)
        if (modem_[i]->isChecked()) values.Ser_Modem = std::to_string(i);
    values.MBUS_Opzione = "0";
    for (std::size_t i = 0; i < period_.size(); ++i)
        if (period_[i]->isChecked()) values.MBUS_Opzione = std::to_string(i);
    for (const auto& [field, member] : textFields_) values.*member = utf8Text(field->text());
    // With nothing selected the text from the file is passed on unchanged, so that opening and
    // saving does not silently turn it into another day.
    values.EW_Day = weekday_->currentIndex() >= 0 ? std::to_string(weekday_->currentIndex()) : loaded_.EW_Day;
    values.EY_Month = month_->currentIndex() >= 0 ? std::to_string(month_->currentIndex()) : loaded_.EY_Month;
    values.En_Log = enLog_->isChecked() ? "1" : "0";
    values.Log_End_Month = "1";
    values.EOF_ = eof_->isChecked() ? "1" : "0";
    values.EN_GAT = gateway_->isChecked() ? "1" : "0";
    return values;
}

void TFpargen::BitBtn1Click() {
    const CommunicationSettings values = settings();
    // Comes before the guard, so that values which fail the check reach neither the file nor a
    // copy. The dialog stays open for correcting them.
    if (const auto failure = core::settings::firstSettingsFailure(values)) {
        services_.messages.error(this, qText(failure->message));
        return;
    }
    // Saves the values read above under the path the guard passes in, so a copy holds the same
    // content as the file would.
    const auto writeCopy = [&](const std::filesystem::path& copy) {
        return core::settings::saveCommunicationSettings(values, copy);
    };
    const auto step = guard_.beforeWriting(this, writeCopy, [this] { FormShow(path_); });
    // The entries went into a copy and path_ was not written, so the dialog closes as cancelled
    // and the caller does not take its file for changed.
    if (step == SavedFileGuard::Step::CopySaved) reject();
    // Covers the copy case too: only Write goes on to the file, and the other steps end here.
    if (step != SavedFileGuard::Step::Write) return;
    // When saving fails the dialog stays open with the entries, so nothing typed is lost; accept()
    // is reached only after the file was written.
    if (const auto saved = core::settings::saveCommunicationSettings(values, path_); !saved) {
        services_.messages.error(this, qText(saved.error().message));
        return;
    }
    accept();
}

}  // namespace kelvaro::configurator
