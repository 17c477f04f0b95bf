#include "configurator/update/tfbootser.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "configurator/common/blocking_work.h"
#include "configurator/common/path_text.h"
#include "configurator/update/messages.h"
#include "configurator/update/update_options.h"
#include "core/workspace/project_files.h"
#include "core/workspace/workspace.h"

namespace kelvaro::configurator {

namespace msg = update::messages;

TFBootSer::TFBootSer(Services& services, AppServices& app, core::workspace::Workspace& workspace, QWidget* parent)
    : WaitingAwareDialog(parent), services_(services), app_(app), workspace_(workspace) {
    setObjectName(QStringLiteral("FBootSer"));
    setWindowTitle(QString::fromUtf8(msg::kSerCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* steps = new QWidget(this);
    steps->setObjectName(QStringLiteral("StepsPage"));
    const char* texts[] = {msg::kSerStep0, msg::kSerStep1, msg::kSerStep2,
                           msg::kSerStep3, msg::kSerStep4, msg::kSerStep5};
    for (int i = 0; i < 6; ++i) {
        auto* label = new QLabel(QString::fromUtf8(texts[i]), steps);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        steps_.append(label);
    }
    QFont bold = steps_[0]->font();
    bold.setBold(true);
    steps_[0]->setFont(bold);

    com_ = new QComboBox(steps);
    com_->setObjectName(QStringLiteral("CB_Com"));
    com_->setEditable(false);
    com_->setMinimumContentsLength(10);
    com_->setAccessibleName(QStringLiteral("COM port"));
    steps_[3]->setBuddy(com_);

    refresh_ = new QToolButton(steps);
    refresh_->setObjectName(QStringLiteral("LbButton5"));
    refresh_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    refresh_->setToolTip(QString::fromUtf8(msg::kRefreshHint));
    refresh_->setAccessibleName(QString::fromUtf8(msg::kRefreshHint));

    auto* connectButton = new QPushButton(QString::fromUtf8(msg::kConnect), steps);
    connectButton->setObjectName(QStringLiteral("LbButton1"));
    auto* next = new QPushButton(QString::fromUtf8(msg::kNext), steps);
    next->setObjectName(QStringLiteral("LbButton2"));
    auto* cancel = new QPushButton(QString::fromUtf8(msg::kCancel), steps);
    cancel->setObjectName(QStringLiteral("LbButton3"));
    for (QPushButton* button : {connectButton, next, cancel}) button->setAutoDefault(false);

    auto* stepsLayout = new QVBoxLayout(steps);
    stepsLayout->addWidget(steps_[0]);
    stepsLayout->addSpacing(6);
    for (int i = 1; i < 6; ++i) stepsLayout->addWidget(steps_[i]);
    stepsLayout->addSpacing(10);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(com_);
    portRow->addWidget(refresh_);
    portRow->addWidget(connectButton);
    portRow->addStretch(1);
    stepsLayout->addLayout(portRow);
    stepsLayout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(next);
    buttons->addWidget(cancel);
    stepsLayout->addLayout(buttons);

    options_ = new UpdateOptionsPage(this);

    pages_ = new QStackedWidget(this);
    pages_->addWidget(steps);
    pages_->addWidget(options_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(refresh_, &QToolButton::clicked, this, &TFBootSer::LbButton5Click);
    connect(connectButton, &QPushButton::clicked, this, &TFBootSer::LbButton1Click);
    connect(next, &QPushButton::clicked, this, &TFBootSer::LbButton2Click);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(options_->executeButton(), &QPushButton::clicked, this, &TFBootSer::LbButton4Click);
}

bool TFBootSer::optionsShown() const {
    return pages_->currentWidget() == options_;
}

void TFBootSer::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TFBootSer::FormShow() {
    pages_->setMinimumSize(0, 0);
    pages_->setCurrentIndex(0);
    portTested_ = false;
    for (QLabel* step : steps_) step->show();
    refresh_->show();
    LbButton5Click();
    com_->setFocus();
}

void TFBootSer::LbButton5Click() {
    com_->clear();
    for (const SerialPortEntry& port : app_.ports.availablePorts()) com_->addItem(port.name, port.systemLocation);
    if (com_->count() > 0) com_->setCurrentIndex(0);
}

void TFBootSer::LbButton1Click() {
    portTested_ = false;
    app_.ports.closeTestPort();
    if (com_->currentIndex() >= 0 && app_.ports.openTestPort(com_->currentData().toString())) {
        portTested_ = true;
        return;
    }
    services_.messages.error(this, QString::fromUtf8(msg::kPortCannotOpen));
}

void TFBootSer::LbButton2Click() {
    if (!portTested_) {
        services_.messages.error(this, QString::fromUtf8(msg::kSelectPort));
        return;
    }
    // The options page takes the place of the steps page, the window keeps its size.
    pages_->setMinimumSize(pages_->size());
    for (QLabel* step : steps_) step->hide();
    refresh_->hide();
    pages_->setCurrentWidget(options_);
    options_->executeButton()->setFocus();
    // The updater opens the port itself.
    app_.ports.closeTestPort();
}

void TFBootSer::LbButton4Click() {
    // The port is passed as the device path the updater opens; the test
    // port is closed by now (Next), so the updater has it to itself.
    QString port = com_->currentData().toString();
    if (port.isEmpty()) port = com_->currentText();
    QStringList arguments{port};
    arguments += options_->tokens();
    arguments += nativePath(workspace_.masterFolder() / "sim48213.sim");
    // The updater appends the image's file name to this folder, so it keeps
    // its trailing separator.
    arguments += nativePath(workspace_.projectFolder() / core::workspace::kBinFolder / "");

    app_.ports.closeTestPort();
    const QString program = updaterProgram(toQString(workspace_.programFolder()), QStringLiteral("Ser_48213_Update"));
    QString error;
    if (!app_.programs.runAndWait(this, program, arguments, &error)) services_.messages.error(this, error);
}

void TFBootSer::done(int result) {
    if (isWaiting(this)) return;
    app_.ports.closeTestPort();
    WaitingAwareDialog::done(result);
}

}  // namespace kelvaro::configurator
