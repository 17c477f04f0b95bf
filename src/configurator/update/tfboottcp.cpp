#include "configurator/update/tfboottcp.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "configurator/common/blocking_work.h"
#include "configurator/common/dot_chain.h"
#include "configurator/common/path_text.h"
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
    parts[3] = rest;
    for (const QString& part : parts) {
        const auto value = core::util::parseInt(part.toStdString());
        if (!value || *value < 0 || *value > 255) return std::nullopt;
    }
    return parts;
}

TFBootTCP::TFBootTCP(Services& services, AppServices& app, core::workspace::Workspace& workspace, QWidget* parent)
    : WaitingAwareDialog(parent), services_(services), app_(app), workspace_(workspace) {
    setObjectName(QStringLiteral("FBootTCP"));
    setWindowTitle(QString::fromUtf8(msg::kTcpCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("AddressPage"));

    auto* insert = new QLabel(QString::fromUtf8(msg::kTcpInsertAddress), page);
    insert->setObjectName(QStringLiteral("Label1"));
    QFont bold = insert->font();
    bold.setBold(true);
    insert->setFont(bold);

    auto* addressRow = new QHBoxLayout;
    for (int i = 0; i < 4; ++i) {
        auto* field = new QLineEdit(QStringLiteral("0"), page);
        field->setObjectName(QStringLiteral("E_IP%1").arg(i + 1));
        field->setAccessibleName(QStringLiteral("IP address, part %1").arg(i + 1));
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
        field->setAlignment(Qt::AlignRight);
        ip_[static_cast<std::size_t>(i)] = field;
        addressRow->addWidget(field);
        if (i < 3) {
            auto* dot = new QLabel(QStringLiteral("."), page);
            dot->setObjectName(QStringLiteral("Label%1").arg(i + 2));
            hiddenOnNext_.append(dot);
            addressRow->addWidget(dot);
        }
    }
    addressRow->addStretch(1);
    insert->setBuddy(ip_[0]);
    // The dot moves on from the first three fields; in the fourth it is typed.
    new DotChain({ip_[0], ip_[1], ip_[2], ip_[3]}, false, this);

    auto* check = new QLabel(QString::fromUtf8(msg::kTcpCheckConnection), page);
    check->setObjectName(QStringLiteral("Label5"));
    auto* pingButton = new QPushButton(QString::fromUtf8(msg::kPing), page);
    pingButton->setObjectName(QStringLiteral("LbButton1"));
    check->setBuddy(pingButton);
    ping_ = new QLabel(page);
    ping_->setObjectName(QStringLiteral("LPing"));
    ping_->setMinimumWidth(ping_->fontMetrics().horizontalAdvance(QString::fromUtf8(msg::kCheckAddress)) + 8);
    QFont pingFont = ping_->font();
    pingFont.setBold(true);
    ping_->setFont(pingFont);
    hiddenOnNext_ = {insert, hiddenOnNext_[0], hiddenOnNext_[1], hiddenOnNext_[2], check, ping_};

    auto* next = new QPushButton(QString::fromUtf8(msg::kNext), page);
    next->setObjectName(QStringLiteral("LbButton2"));
    auto* cancel = new QPushButton(QString::fromUtf8(msg::kCancel), page);
    cancel->setObjectName(QStringLiteral("LbButton3"));
    for (QPushButton* button : {pingButton, next, cancel}) button->setAutoDefault(false);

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
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    pageLayout->addLayout(buttons);

    options_ = new UpdateOptionsPage(this);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(page);
    pages_->addWidget(options_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(pingButton, &QPushButton::clicked, this, &TFBootTCP::LbButton1Click);
    connect(next, &QPushButton::clicked, this, &TFBootTCP::LbButton2Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(options_->executeButton(), &QPushButton::clicked, this, &TFBootTCP::LbButton4Click);
}

bool TFBootTCP::optionsShown() const {
    return pages_->currentWidget() == options_;
}

QString TFBootTCP::addressText() const {
    return ip_[0]->text() + QLatin1Char('.') + ip_[1]->text() + QLatin1Char('.') + ip_[2]->text() + QLatin1Char('.') +
           ip_[3]->text();
}

void TFBootTCP::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TFBootTCP::FormShow() {
    if (const auto parts = splitDottedAddress(fromUtf8(workspace_.lastDeviceAddress()))) {
        for (std::size_t i = 0; i < 4; ++i) ip_[i]->setText((*parts)[i]);
    }
    pages_->setMinimumSize(0, 0);
    pages_->setCurrentIndex(0);
    ping_->clear();
    deviceFound_ = false;
    for (QLabel* label : hiddenOnNext_) label->show();
    ip_[0]->setFocus();
}

void TFBootTCP::showPingResult(const QString& text, const QColor& colour) {
    QPalette palette = ping_->palette();
    palette.setColor(QPalette::WindowText, colour);
    ping_->setPalette(palette);
    ping_->setText(text);
}

void TFBootTCP::LbButton1Click() {
    deviceFound_ = false;
    ping_->clear();
    const QString address = addressText();
    // The request carries the address text as its data.
    const QByteArray payload = address.toUtf8();
    auto outcome = IcmpEchoService::Outcome::Failed;
    runBlockingWork(this, [&] { outcome = app_.echo.echo(address, payload, kPingTimeoutMs); });
    switch (outcome) {
        case IcmpEchoService::Outcome::Reply:
            deviceFound_ = true;
            showPingResult(QString::fromUtf8(msg::kDeviceFound), QColor(0, 128, 0));
            break;
        case IcmpEchoService::Outcome::NoReply:
            showPingResult(QString::fromUtf8(msg::kDeviceNotFound), QColor(255, 0, 0));
            break;
        case IcmpEchoService::Outcome::Failed:
            showPingResult(QString::fromUtf8(msg::kCheckAddress), QColor(255, 0, 0));
            break;
    }
}

void TFBootTCP::LbButton2Click() {
    if (!deviceFound_) {
        services_.messages.error(this, QString::fromUtf8(msg::kDeviceNotInNetwork));
        return;
    }
    // The options page takes the place of the address page, the window keeps its size.
    pages_->setMinimumSize(pages_->size());
    for (QLabel* label : hiddenOnNext_) label->hide();
    pages_->setCurrentWidget(options_);
    options_->executeButton()->setFocus();
    // The address as it stands now, which may differ from the one pinged.
    workspace_.setLastDeviceAddress(addressText().toStdString());
}

void TFBootTCP::LbButton4Click() {
    QStringList arguments{addressText(), QStringLiteral("2007")};
    arguments += options_->tokens();
    arguments += nativePath(workspace_.masterFolder() / "sim48213-B2.sim");
    arguments += nativePath(workspace_.projectFolder() / core::workspace::kBinFolder);

    const QString program = updaterProgram(toQString(workspace_.programFolder()), QStringLiteral("TCP_48213_Update"));
    QString error;
    if (!app_.programs.runAndWait(this, program, arguments, &error)) services_.messages.error(this, error);
}

}  // namespace kelvaro::configurator
