/*
 * Takes the user through an Ethernet update on two pages: the first takes the four parts of an
 * address and pings it, the second starts the external updater with that address. The ping runs in
 * the background and its outcome arrives in PingReply(), where a reply sets deviceFound_; until
 * then Next refuses to go on. Next also saves the address, which FormShow() splits back into the
 * four fields at the next opening.
 */
#include "configurator/update/tfboottcp.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/common/dot_chain.h"
#include "configurator/common/path_text.h"
#include "configurator/common/widget_kit.h"
#include "configurator/update/messages.h"
#include "configurator/update/update_options.h"
#include "core/util/int_parse.h"
#include "core/workspace/project_files.h"
#include "core/workspace/workspace.h"

namespace kelvaro::configurator {

namespace msg = update::messages;

std::optional<std::array<QString, 4>> splitDottedAddress(const QString& text) {
    std::array<QString, 4> parts;
    QString rest = text.trimmed();
    for (int i = 0; i < 3; ++i) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0) return std::nullopt;
        parts[static_cast<std::size_t>(i)] = rest.left(dot).trimmed();
        rest = rest.mid(dot + 1).trimmed();
    }
    // Any further dot stays in this last part and is left to the number check.
    parts[3] = rest;
    for (const QString& part : parts) {
        const auto value = core::util::parseInt(utf8Text(part));
        if (!value || *value < 0 || *value > 255) return std::nullopt;
    }
    return parts;
}

TFBootTCP::TFBootTCP(Services& services, AppServices& app, core::workspace::Workspace& workspace, QWidget* parent)
    : UpdateFrontEnd(services, app, workspace, "FBootTCP", msg::kTcpCaption, parent) {
    setPages(buildAddressPage());
    connect(options_->executeButton(), &QPushButton::clicked, this, &TFBootTCP::LbButton4Click);
    // Because the run can be stopped, updaterEnded() has to deal with run.stopped.
    setStoppable(msg::kStopQuestion);
}

QWidget* TFBootTCP::buildAddressPage() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("AddressPage"));
    auto* insert = makeLabel(page, "Label1", msg::kTcpInsertAddress);
    makeBold(insert);

    auto* addressRow = new QHBoxLayout;
    QList<QLabel*> dots;
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "E_IP" + QByteArray::number(i + 1);
        QLineEdit* field = makeNumberField(page, name.constData());
        // With a zero in each field the address has four parts even when no saved one can be
        // loaded.
        field->setText(QStringLiteral("0"));
        field->setAccessibleName(QStringLiteral("IP address, part %1").arg(i + 1));
        ip_[static_cast<std::size_t>(i)] = field;
        addressRow->addWidget(field);
        if (i < 3) {
            // The dots are named Label2 to Label4, between Label1 above the fields and Label5
            // below them.
            const QByteArray dotName = "Label" + QByteArray::number(i + 2);
            dots.append(makeLabel(page, dotName.constData(), "."));
            addressRow->addWidget(dots.last());
        }
    }
    addressRow->addStretch(1);
    insert->setBuddy(ip_[0]);
    // The dot moves on from the first three fields; in the fourth it is typed.
    new DotChain({ip_[0], ip_[1], ip_[2], ip_[3]}, false, this);

    auto* check = makeLabel(page, "Label5", msg::kTcpCheckConnection);
    auto* pingButton = makeButton(page, "LbButton1", msg::kPing);
    // Keeps Enter in an address field from setting off the ping.
    pingButton->setAutoDefault(false);
    check->setBuddy(pingButton);
    ping_ = makeLabel(page, "LPing", {});
    // Reserves the width of kCheckAddress plus 8 pixels while the label is still empty, so the row
    // has room when that text appears.
    ping_->setMinimumWidth(ping_->fontMetrics().horizontalAdvance(qText(msg::kCheckAddress)) + 8);
    makeBold(ping_);
    // LbButton2Click() hides these labels and showFirstPage() shows them again, so both must work
    // from this one list.
    hiddenOnNext_ = {insert, dots[0], dots[1], dots[2], check, ping_};

    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(insert);
    pageLayout->addLayout(addressRow);
    pageLayout->addSpacing(10);
    pageLayout->addWidget(check);
    auto* pingRow = new QHBoxLayout;
    pingRow->addWidget(pingButton);
    pingRow->addWidget(ping_, 1);
    pageLayout->addLayout(pingRow);
    pageLayout->addStretch(1);
    QPushButton* next = nullptr;
    pageLayout->addLayout(nextCancelRow(page, next));

    connect(pingButton, &QPushButton::clicked, this, &TFBootTCP::LbButton1Click);
    connect(next, &QPushButton::clicked, this, &TFBootTCP::LbButton2Click);
    return page;
}

QString TFBootTCP::addressText() const {
    return ip_[0]->text() + QLatin1Char('.') + ip_[1]->text() + QLatin1Char('.') + ip_[2]->text() + QLatin1Char('.') +
           ip_[3]->text();
}

// A saved address that does not split into four valid parts is ignored, and the fields keep what
// they held. A device found at an earlier opening does not count: each opening needs its own ping.
void TFBootTCP::FormShow() {
    if (const auto parts = splitDottedAddress(qText(workspace_.lastDeviceAddress()))) {
        for (std::size_t i = 0; i < 4; ++i) ip_[i]->setText((*parts)[i]);
    }
    showFirstPage();
    ping_->clear();
    deviceFound_ = false;
    ip_[0]->setFocus();
}

void TFBootTCP::showFirstPage() {
    UpdateFrontEnd::showFirstPage();
    for (QLabel* label : hiddenOnNext_) label->show();
}

void TFBootTCP::LbButton1Click() {
    // Cleared before the request goes out, so Next stays blocked until this ping is answered, even
    // if an earlier one succeeded.
    deviceFound_ = false;
    ping_->clear();
    const QString address = addressText();
    // The request carries the address text as its data.
    const QByteArray payload = address.toUtf8();
    // The task gets its own copies of the address and payload and so never reads the fields. The
    // echo service is held by reference and must outlive the task.
    IcmpEchoService& echo = app_.echo;
    runInBackground<IcmpEchoService::Outcome>(
        this, services_.messages, [&echo, address, payload] { return echo.echo(address, payload, kPingTimeoutMs); },
        [this](IcmpEchoService::Outcome outcome) { PingReply(outcome); });
}

// NoReply and Failed leave deviceFound_ as LbButton1Click() set it, false, so they differ in the
// text shown but both keep Next blocked.
void TFBootTCP::PingReply(IcmpEchoService::Outcome outcome) {
    switch (outcome) {
        case IcmpEchoService::Outcome::Reply:
            deviceFound_ = true;
            setStatusText(ping_, qText(msg::kDeviceFound), QColor(0, 128, 0));
            break;
        case IcmpEchoService::Outcome::NoReply:
            setStatusText(ping_, qText(msg::kDeviceNotFound), QColor(255, 0, 0));
            break;
        case IcmpEchoService::Outcome::Failed:
            setStatusText(ping_, qText(msg::kCheckAddress), QColor(255, 0, 0));
            break;
    }
}

void TFBootTCP::LbButton2Click() {
    if (!deviceFound_) {
        services_.messages.error(this, qText(msg::kDeviceNotInNetwork));
        return;
    }
    showOptionsPage();
    for (QLabel* label : hiddenOnNext_) label->hide();
    // The address as it stands now, which may differ from the one pinged.
    workspace_.setLastDeviceAddress(utf8Text(addressText()));
}

void TFBootTCP::LbButton4Click() {
    // The address is read from the fields again here, not taken from the saved one.
    QStringList arguments{addressText(), QStringLiteral("2007")};
    arguments += options_->tokens();
    arguments += nativePath(workspace_.firmwareFile("sim48213-B2.sim"));
    // Unlike the folder given to the serial updater, this one is passed without a trailing
    // separator.
    arguments += nativePath(workspace_.projectFolder() / core::workspace::kBinFolder);
    startUpdater(QStringLiteral("TCP_48213_Update"), arguments);
}

void TFBootTCP::updaterEnded(const ProgramRun& run) {
    // A run that never started has no exit code to show, so the base class handles it.
    if (!run.started) {
        UpdateFrontEnd::updaterEnded(run);
        return;
    }
    // What its exit code means is the updater's own: it is shown, never read
    // as success or failure.
    if (run.stopped)
        options_->showResult(qText(msg::kUpdaterStopped), QColor(255, 0, 0));
    else
        options_->showResult(qText(msg::kUpdaterEnded).arg(run.exitCode), palette().color(QPalette::WindowText));
}

}  // namespace kelvaro::configurator
