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

#include <limits>

#include "configurator/common/dot_chain.h"
#include "configurator/common/path_text.h"
#include "configurator/settings_dialog/messages.h"
#include "core/settings/settings_check.h"

namespace kelvaro::configurator {

namespace msg = settings_dialog::messages;
using core::settings::CommunicationSettings;
using Member = std::string CommunicationSettings::*;

namespace {

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

QString fieldText(const std::string& value) {
    return fromUtf8(value);
}

// A label for a field, set as its buddy.
QLabel* labelFor(QWidget* parent, const char* caption, QWidget* field) {
    auto* label = new QLabel(text(caption), parent);
    label->setBuddy(field);
    return label;
}

}  // namespace

QLineEdit* TFpargen::addField(QWidget* parent, const char* name, Member member) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    field->setAlignment(Qt::AlignRight);
    // No length limit: a text loaded from the file goes back to it whole.
    field->setMaxLength(std::numeric_limits<int>::max());
    textFields_.emplace_back(field, member);
    return field;
}

TFpargen::TFpargen(Services& services, QWidget* parent) : QDialog(parent), services_(services) {
    setObjectName(QStringLiteral("Fpargen"));
    setWindowTitle(text(msg::kCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // Left column: device, serial, logger, identifier, termination, Ethernet.
    auto* deviceGroup = new QGroupBox(text(msg::kSelectDeviceGroup), this);
    deviceGroup->setObjectName(QStringLiteral("GB_Select_Device"));
    device_ = new QComboBox(deviceGroup);
    device_->setObjectName(QStringLiteral("CB_Select_Device"));
    device_->addItems({text(msg::kLargeDevice), text(msg::kSmallDevice)});
    device_->setAccessibleName(QStringLiteral("Select Device"));
    (new QVBoxLayout(deviceGroup))->addWidget(device_);

    auto* serialGroup = new QGroupBox(text(msg::kSerialGroup), this);
    serialGroup->setObjectName(QStringLiteral("GB_Serial"));
    modemGroup_ = new QGroupBox(text(msg::kModemGroup), serialGroup);
    modemGroup_->setObjectName(QStringLiteral("GB_Modem"));
    auto* modemLayout = new QVBoxLayout(modemGroup_);
    auto* modemButtons = new QButtonGroup(this);
    const char* modemNames[] = {"RB_Modem_NotUsed", "RB_Modem_Dialup", "RB_Modem_GSM", "RB_Modem_ISDN"};
    const char* modemCaptions[] = {msg::kModemNotUsed, msg::kModemDialUp, msg::kModemGsm, msg::kModemIsdn};
    for (int i = 0; i < 4; ++i) {
        auto* option = new QRadioButton(text(modemCaptions[i]), modemGroup_);
        option->setObjectName(QString::fromLatin1(modemNames[i]));
        modemButtons->addButton(option, i);
        modemLayout->addWidget(option);
        modem_[static_cast<std::size_t>(i)] = option;
    }
    (new QVBoxLayout(serialGroup))->addWidget(modemGroup_);

    auto* loggerGroup = new QGroupBox(text(msg::kDataLoggerGroup), this);
    loggerGroup->setObjectName(QStringLiteral("GB_Data_Logger"));
    enLog_ = new QCheckBox(text(msg::kEnableLog), loggerGroup);
    enLog_->setObjectName(QStringLiteral("CB_En_Log"));
    logEndMonth_ = new QCheckBox(text(msg::kLogEndMonth), loggerGroup);
    logEndMonth_->setObjectName(QStringLiteral("CB_Log_End_month"));
    logEndMonth_->setChecked(true);
    logEndMonth_->setEnabled(false);
    auto* loggerLayout = new QVBoxLayout(loggerGroup);
    loggerLayout->addWidget(enLog_);
    loggerLayout->addWidget(logEndMonth_);

    auto* identifyGroup = new QGroupBox(text(msg::kIdentifyGroup), this);
    identifyGroup->setObjectName(QStringLiteral("GB_Identify"));
    auto* identify = addField(identifyGroup, "E_Identify", &CommunicationSettings::Identify);
    auto* identifyLayout = new QHBoxLayout(identifyGroup);
    identifyLayout->addWidget(labelFor(identifyGroup, msg::kIdentifyLabel, identify));
    identifyLayout->addWidget(identify);
    identifyLayout->addStretch(1);

    auto* terminationGroup = new QGroupBox(text(msg::kTerminationGroup), this);
    terminationGroup->setObjectName(QStringLiteral("GB_Termination_Char"));
    eof_ = new QCheckBox(text(msg::kEofEndChar), terminationGroup);
    eof_->setObjectName(QStringLiteral("CB_EOF"));
    (new QVBoxLayout(terminationGroup))->addWidget(eof_);

    ethernet_ = new QGroupBox(text(msg::kEthernetGroup), this);
    ethernet_->setObjectName(QStringLiteral("GB_Ethernet"));
    auto* ethernetGrid = new QGridLayout(ethernet_);
    QList<QLineEdit*> chain;
    auto octetRow = [&](int row, const char* prefix, const char* caption, std::array<Member, 4> members) {
        for (int i = 0; i < 4; ++i) {
            const QByteArray name = QByteArray(prefix) + QByteArray::number(i + 1);
            QLineEdit* field = addField(ethernet_, name.constData(), members[static_cast<std::size_t>(i)]);
            field->setAccessibleName(QStringLiteral("%1, part %2").arg(text(caption)).arg(i + 1));
            chain.append(field);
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
    gateway_ = new QCheckBox(text(msg::kGateway), ethernet_);
    gateway_->setObjectName(QStringLiteral("CB_EN_GAT"));
    octetRow(2, "E_GAT_", msg::kGateway,
             {&CommunicationSettings::GAT_1, &CommunicationSettings::GAT_2, &CommunicationSettings::GAT_3,
              &CommunicationSettings::GAT_4});
    ethernetGrid->addWidget(labelFor(ethernet_, msg::kIpAddress, chain[0]), 0, 0);
    ethernetGrid->addWidget(labelFor(ethernet_, msg::kSubnetMask, chain[4]), 1, 0);
    ethernetGrid->addWidget(gateway_, 2, 0);
    ethernetGrid->setColumnStretch(8, 1);
    // The dot key moves along all twelve octets; in the last one it is dropped.
    new DotChain(chain, true, this);

    auto* left = new QVBoxLayout;
    for (QGroupBox* group : {deviceGroup, serialGroup, loggerGroup, identifyGroup, terminationGroup, ethernet_})
        left->addWidget(group);

    // Right column: the cyclic M-Bus request, then OK and Cancel at the bottom.
    auto* mbusGroup = new QGroupBox(text(msg::kMBusGroup), this);
    mbusGroup->setObjectName(QStringLiteral("GB_MBus"));
    auto* cyclicGroup = new QGroupBox(text(msg::kCyclicRequestGroup), mbusGroup);
    cyclicGroup->setObjectName(QStringLiteral("GB_Cyclic_Request"));
    auto* cyclic = new QVBoxLayout(cyclicGroup);
    auto* periodButtons = new QButtonGroup(this);
    for (int i = 0; i < 7; ++i) {
        auto* option = new QRadioButton(text(msg::kPeriods[i]), cyclicGroup);
        option->setObjectName(QStringLiteral("RB_CR_%1_Opz").arg(i + 1));
        periodButtons->addButton(option, i);
        period_[static_cast<std::size_t>(i)] = option;
    }
    weekday_ = new QComboBox(cyclicGroup);
    weekday_->setObjectName(QStringLiteral("CB_EW_Day"));
    for (const char* day : msg::kWeekdays) weekday_->addItem(text(day));
    month_ = new QComboBox(cyclicGroup);
    month_->setObjectName(QStringLiteral("CB_EY_Month"));
    for (const char* name : msg::kMonths) month_->addItem(text(name));

    // The fields of a period, indented in one row under its option.
    auto detailRow = [&](std::initializer_list<std::pair<const char*, QWidget*>> items) {
        auto* row = new QHBoxLayout;
        row->addSpacing(24);
        for (const auto& [caption, field] : items) {
            row->addWidget(labelFor(cyclicGroup, caption, field));
            row->addWidget(field);
            row->addSpacing(6);
        }
        row->addStretch(1);
        return row;
    };
    for (int i = 0; i < 4; ++i) cyclic->addWidget(period_[static_cast<std::size_t>(i)]);
    cyclic->addLayout(detailRow({{msg::kHour, addField(cyclicGroup, "E_ED_HH", &CommunicationSettings::ED_Hour)},
                                 {msg::kMin, addField(cyclicGroup, "E_ED_MM", &CommunicationSettings::ED_Min)}}));
    cyclic->addWidget(period_[4]);
    cyclic->addLayout(detailRow({{msg::kDayOfWeek, weekday_},
                                 {msg::kHour, addField(cyclicGroup, "E_EW_HH", &CommunicationSettings::EW_Hour)},
                                 {msg::kMin, addField(cyclicGroup, "E_EW_MM", &CommunicationSettings::EW_Min)}}));
    cyclic->addWidget(period_[5]);
    cyclic->addLayout(detailRow({{msg::kDay, addField(cyclicGroup, "E_EM_DD", &CommunicationSettings::EM_Day)},
                                 {msg::kHour, addField(cyclicGroup, "E_EM_HH", &CommunicationSettings::EM_Hour)},
                                 {msg::kMin, addField(cyclicGroup, "E_EM_MM", &CommunicationSettings::EM_Min)}}));
    cyclic->addWidget(period_[6]);
    cyclic->addLayout(detailRow({{msg::kMonth, month_},
                                 {msg::kDay, addField(cyclicGroup, "E_EY_DD", &CommunicationSettings::EY_Day)},
                                 {msg::kHour, addField(cyclicGroup, "E_EY_HH", &CommunicationSettings::EY_Hour)},
                                 {msg::kMin, addField(cyclicGroup, "E_EY_MM", &CommunicationSettings::EY_Min)}}));
    (new QVBoxLayout(mbusGroup))->addWidget(cyclicGroup);

    auto* ok = new QPushButton(text(msg::kOk), this);
    ok->setObjectName(QStringLiteral("bitbtn1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(text(msg::kCancel), this);
    cancel->setObjectName(QStringLiteral("bitbtn2"));
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* right = new QVBoxLayout;
    right->addWidget(mbusGroup);
    right->addStretch(1);
    right->addLayout(buttons);

    auto* columns = new QHBoxLayout(this);
    columns->addLayout(left);
    columns->addLayout(right);
    columns->setSizeConstraint(QLayout::SetFixedSize);

    // Keyboard order follows the columns: left from top to bottom, then right.
    QWidget* previous = nullptr;
    auto tabChain = [&previous](QWidget* next) {
        if (previous) setTabOrder(previous, next);
        previous = next;
    };
    tabChain(device_);
    for (QRadioButton* option : modem_) tabChain(option);
    tabChain(enLog_);
    tabChain(identify);
    tabChain(eof_);
    for (int i = 0; i < 8; ++i) tabChain(chain[i]);
    tabChain(gateway_);
    for (int i = 8; i < 12; ++i) tabChain(chain[i]);
    for (const char* name : {"RB_CR_1_Opz", "RB_CR_2_Opz", "RB_CR_3_Opz", "RB_CR_4_Opz", "E_ED_HH", "E_ED_MM",
                             "RB_CR_5_Opz", "CB_EW_Day", "E_EW_HH", "E_EW_MM", "RB_CR_6_Opz", "E_EM_DD", "E_EM_HH",
                             "E_EM_MM", "RB_CR_7_Opz", "CB_EY_Month", "E_EY_DD", "E_EY_HH", "E_EY_MM"})
        tabChain(cyclicGroup->findChild<QWidget*>(QString::fromLatin1(name)));
    tabChain(ok);
    tabChain(cancel);

    connect(device_, &QComboBox::currentIndexChanged, this, &TFpargen::CB_Select_DeviceChange);
    connect(ok, &QPushButton::clicked, this, &TFpargen::BitBtn1Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    showValues(core::settings::defaultCommunicationSettings());
}

int TFpargen::execFor(const std::filesystem::path& pargenXml) {
    FormShow(pargenXml);
    return exec();
}

void TFpargen::FormShow(const std::filesystem::path& pargenXml) {
    path_ = pargenXml;
    const auto loaded = core::settings::loadCommunicationSettings(pargenXml);
    if (!loaded) {
        // The controls keep the values they showed last.
        services_.messages.error(this, fromUtf8(loaded.error().message));
        return;
    }
    loaded_ = *loaded;
    showValues(*loaded);
}

void TFpargen::showValues(const CommunicationSettings& values) {
    // The device size and its layout first, then the rest: a modem option
    // the small device cannot use is replaced before the file's option is set.
    {
        const QSignalBlocker quiet(device_);
        device_->setCurrentIndex(values.Select_Device == "0" ? 0 : 1);
    }
    applyDeviceLayout();
    modem_[static_cast<std::size_t>(core::settings::listPosition(values.Ser_Modem, 4).value_or(0))]->setChecked(true);
    period_[static_cast<std::size_t>(core::settings::listPosition(values.MBUS_Opzione, 7).value_or(0))]->setChecked(
        true);
    for (const auto& [field, member] : textFields_) field->setText(fieldText(values.*member));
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
    if (small && (modem_[1]->isChecked() || modem_[3]->isChecked())) modem_[0]->setChecked(true);
    // Hiding Dial-Up moves GSM up into its place; the modem group, and with
    // it the dialog, shrinks, and the Ethernet group takes the room below.
    modem_[1]->setHidden(small);
    modem_[3]->setHidden(small);
    ethernet_->setVisible(small);
    layout()->activate();
}

CommunicationSettings TFpargen::settings() const {
    CommunicationSettings values;
    values.Select_Device = device_->currentIndex() == 1 ? "1" : "0";
    values.Ser_Modem = "0";
    for (std::size_t i = 0; i < modem_.size(); ++i)
        if (modem_[i]->isChecked()) values.Ser_Modem = std::to_string(i);
    values.MBUS_Opzione = "0";
    for (std::size_t i = 0; i < period_.size(); ++i)
        if (period_[i]->isChecked()) values.MBUS_Opzione = std::to_string(i);
    for (const auto& [field, member] : textFields_) values.*member = field->text().toStdString();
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
    if (const auto failure = core::settings::firstSettingsFailure(values)) {
        services_.messages.error(this, fromUtf8(failure->message));
        return;
    }
    if (const auto saved = core::settings::saveCommunicationSettings(values, path_); !saved) {
        services_.messages.error(this, fromUtf8(saved.error().message));
        return;
    }
    accept();
}

}  // namespace kelvaro::configurator
