#include "updater/tfupdate.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QScreen>

#include "link/protocol.h"
#include "link/update/messages.h"
#include "updater/qt_sequence_clock.h"
#include "link/update/status.h"
#include "updater/messages.h"
#include "updater/services.h"
#include "updater/status_label.h"
#include "updater/tfprogress.h"

namespace kelvaro::updater {

namespace {

constexpr int kInitWaitMs = link::UpdateSequence::kInitWait;
constexpr int kPollMs = link::UpdateSequence::kPollInterval;
constexpr int kProtectionLimitMs = link::UpdateSequence::kProtectionWaitLimit;

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* button = new QPushButton(text(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

StatusLabel* makeStatusLabel(QWidget* parent, const char* name, QRect geometry) {
    auto* label = new StatusLabel(text(link::messages::kWaiting), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

void setLook(QLabel* label, const link::StatusLook& look) {
    label->setText(text(look.text));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(look.colour.red, look.colour.green, look.colour.blue));
    label->setPalette(palette);
}

// File names cross to the link as UTF-8.
std::string localPath(const QString& path) { return path.toStdString(); }

}  // namespace

TFUpdate::TFUpdate(const link::UpdaterCommandLine& line, std::uint32_t expectedProtection,
                   UpdaterServices& services, link::UpdateLinkFactory linkFactory, QString programFolder,
                   std::unique_ptr<link::SequenceClock> clock, QWidget* parent)
    : QWidget(parent),
      services_(services),
      linkFactory_(std::move(linkFactory)),
      expectedProtection_(expectedProtection),
      clock_(std::move(clock)) {
    setObjectName(QStringLiteral("TFUpdate"));
    setWindowTitle(text(messages::kTitle));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Verdana"), 8));

    ProtectionAccepted = false;
    ProgramFolder = std::move(programFolder);
    ArgumentCount = line.ArgumentCount;
    PortArgument = QString::fromStdString(line.PortArgument);
    WriteFirmware = line.WriteFirmware;
    ReadFirmware = line.ReadFirmware;
    WriteProject = line.WriteProject;
    ReadProject = line.ReadProject;
    FirmwareFile = QString::fromStdString(line.FirmwareFile);
    BinFolder = QString::fromStdString(line.BinFolder);

    buildStatusPanel();
    buildMaintenancePanel();
    progress_ = new TFprogress(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TFUpdate::Timer1Timer);
    Timer1->start();

    automatic_ = link::updaterMode(line) == link::UpdaterMode::Automatic;
    if (!automatic_) {
        PanelStatus->hide();
        PanelMaintenance->show();
        setFixedSize(442, 237);
        return;
    }
    PanelMaintenance->hide();
    PanelStatus->show();
    setFixedSize(402, 162);
    ProgressBar1->setValue(0);
    btn_Stop->show();

    if (!clock_) {
        clock_ = link::makeQtSequenceClock();
    }
    sequence_ = std::make_unique<link::UpdateSequence>(
        link::sequenceRequest(line, expectedProtection_), *clock_,
        [this](const std::string& port) {
            CB_ComPort->setCurrentText(QString::fromStdString(port));
            return initLink();
        },
        sequenceEvents());
    sequence_->start();
}

link::SequenceEvents TFUpdate::sequenceEvents() {
    link::SequenceEvents events;
    events.show = [this](const link::StatusCodes& codes) {
        ShowStatus(codes);
        emit statusShown(codes);
    };
    events.progress = [this](int percent) {
        ProgressBar1->setValue(percent);
        emit progressChanged(percent);
    };
    events.finished = [this](int code) {
        setWindowTitle(text(messages::kTitle));
        btn_Stop->hide();
        emit automaticFinished(code);
    };
    events.overall = [this](const link::OverallProgress& overall) { showOverall(overall); };
    events.notice = [this](const std::string& note) { showNote(QString::fromStdString(note)); };
    events.reported = [this](const link::ReportOutcome& report) { showReport(report); };
    return events;
}

void TFUpdate::showOverall(const link::OverallProgress& overall) {
    const QString figure = QString::fromStdString(link::overallText(overall));
    setWindowTitle(text(messages::kTitle) + QStringLiteral(" - ") + figure);
    showNote(figure);
    emit overallChanged(overall);
}

void TFUpdate::showReport(const link::ReportOutcome& report) {
    // The port's reason, when there is one, stays the first thing said.
    // (Whole, as the accessible description keeps it; the label may show it cut.)
    const QString shown = LabelNote->accessibleDescription();
    const QString before = shown.startsWith(text(link::messages::kOverall)) ? QString() : shown;
    QString note = report.path.empty() ? text(link::messages::kReportWarning) + QString::fromStdString(report.warning)
                                       : text(link::messages::kReportWritten) + QString::fromStdString(report.path);
    const QString full = before.isEmpty() ? note : before + QLatin1Char('\n') + note;
    showNote(full, full);
}

void TFUpdate::showNote(const QString& note, const QString& toolTip) {
    // A long path is cut in the middle, where it says least; the tool tip
    // and the accessible description keep it whole.
    const QStringList lines = note.split(QLatin1Char('\n'));
    const QString shown = LabelNote->fontMetrics().elidedText(lines.last(), Qt::ElideMiddle, LabelNote->width());
    LabelNote->setText(shown);
    LabelNote->setToolTip(toolTip);
    LabelNote->setAccessibleDescription(note);
}

TFUpdate::~TFUpdate() {
    // The sequence's pending timer goes first, then the link with its worker.
    sequence_.reset();
    clock_.reset();
}

void TFUpdate::btn_StopClick() { askToStop(); }

bool TFUpdate::askToStop() {
    if (!sequence_ || !sequence_->isRunning()) return true;
    const QString question = text(messages::kStopQuestion) + QStringLiteral("\n\n") +
                             text(sequence_->stopConsequence());
    if (!services_.question(this, question)) return false;
    // The run may have ended while the question was open; then this does nothing.
    sequence_->stop();
    return true;
}

void TFUpdate::closeEvent(QCloseEvent* event) {
    if (!askToStop()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TFUpdate::showEvent(QShowEvent* event) {
    // Centred on the screen, as a dialog-style window.
    if (!centred_ && screen() != nullptr) {
        centred_ = true;
        move(screen()->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(event);
}

int TFUpdate::exitCode() const {
    return sequence_ ? sequence_->exitCode() : 0;
}

void TFUpdate::buildStatusPanel() {
    PanelStatus = new QWidget(this);
    PanelStatus->setObjectName(QStringLiteral("PanelStatus"));
    PanelStatus->setGeometry(0, 0, 402, 162);

    QFont bold = font();
    bold.setBold(true);
    // The status texts leave room for Stop at the right.
    const int captionX = 24, textX = 136, width = 172, height = 18;
    LabelInitCaption = makeLabel(PanelStatus, "LabelInitCaption", text(link::messages::kInitCaption),
                                 QRect(captionX, 28, 110, height));
    LabelFirmwareCaption = makeLabel(PanelStatus, "LabelFirmwareCaption",
                                     text(link::messages::kFirmwareCaption), QRect(captionX, 56, 110, height));
    LabelProjectCaption = makeLabel(PanelStatus, "LabelProjectCaption", text(link::messages::kProjectCaption),
                                    QRect(captionX, 84, 110, height));
    LabelInit = makeStatusLabel(PanelStatus, "LabelInit", QRect(textX, 28, width, height));
    LabelFirmware = makeStatusLabel(PanelStatus, "LabelFirmware", QRect(textX, 56, width, height));
    LabelProject = makeStatusLabel(PanelStatus, "LabelProject", QRect(textX, 84, width, height));
    for (QLabel* status : {LabelInit, LabelFirmware, LabelProject}) {
        status->setFont(bold);
    }
    LabelInitCaption->setBuddy(LabelInit);
    LabelFirmwareCaption->setBuddy(LabelFirmware);
    LabelProjectCaption->setBuddy(LabelProject);
    LabelInit->setAccessibleName(text(link::messages::kInitCaption));
    LabelFirmware->setAccessibleName(text(link::messages::kFirmwareCaption));
    LabelProject->setAccessibleName(text(link::messages::kProjectCaption));

    ProgressBar1 = new QProgressBar(PanelStatus);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setGeometry(captionX, 120, 402 - 2 * captionX, 20);
    ProgressBar1->setAccessibleName(text(messages::kProgressTitle));

    LabelNote = makeLabel(PanelStatus, "LabelNote", QString(), QRect(captionX, 142, 402 - 2 * captionX, 16));
    LabelNote->setTextInteractionFlags(Qt::TextSelectableByMouse);

    btn_Stop = makeButton(PanelStatus, "btn_Stop", messages::kStop, QRect(310, 53, 68, 24));
    btn_Stop->hide();
    connect(btn_Stop, &QPushButton::clicked, this, &TFUpdate::btn_StopClick);

    LabelVersion = makeLabel(PanelStatus, "LabelVersion", text(messages::kVersion), QRect(300, 4, 96, 16));
    LabelVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TFUpdate::buildMaintenancePanel() {
    PanelMaintenance = new QWidget(this);
    PanelMaintenance->setObjectName(QStringLiteral("PanelMaintenance"));
    PanelMaintenance->setGeometry(0, 0, 441, 225);
    PanelMaintenance->setAutoFillBackground(true);
    QPalette yellow = PanelMaintenance->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 0));
    PanelMaintenance->setPalette(yellow);

    QWidget* p = PanelMaintenance;
    Label5 = makeLabel(p, "Label5", text(messages::kComPort), QRect(8, 10, 70, 18));
    CB_ComPort = new QComboBox(p);
    CB_ComPort->setObjectName(QStringLiteral("CB_ComPort"));
    CB_ComPort->setEditable(true);
    for (int i = 1; i <= 10; ++i) {
        CB_ComPort->addItem(QStringLiteral("Com%1").arg(i));
    }
    CB_ComPort->setCurrentIndex(0);
    CB_ComPort->setGeometry(80, 8, 100, 22);
    Label5->setBuddy(CB_ComPort);
    Button2 = makeButton(p, "Button2", messages::kInit, QRect(188, 8, 70, 24));
    Label1 = makeLabel(p, "Label1", text(messages::kNoResult), QRect(266, 10, 170, 18));
    Label3 = makeLabel(p, "Label3", text(messages::kNoResult), QRect(8, 202, 300, 18));
    Button12 = makeButton(p, "Button12", messages::kReadProtection, QRect(8, 38, 130, 24));
    Label9 = makeLabel(p, "Label9", QStringLiteral("Label9"), QRect(146, 42, 60, 18));
    BitBtn1 = makeButton(p, "BitBtn1", messages::kReset, QRect(340, 38, 90, 24));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    Button5 = makeButton(p, "Button5", messages::kReadProgram, QRect(8, 70, 200, 24));
    Button6 = makeButton(p, "Button6", messages::kWriteProgram, QRect(230, 70, 200, 24));
    Button1 = makeButton(p, "Button1", messages::kEraseExternal, QRect(8, 98, 200, 24));
    Button3 = makeButton(p, "Button3", messages::kReadPg, QRect(8, 126, 200, 24));
    Button7 = makeButton(p, "Button7", messages::kWritePg, QRect(230, 126, 200, 24));
    Button8 = makeButton(p, "Button8", messages::kReadVar, QRect(8, 150, 200, 24));
    Button10 = makeButton(p, "Button10", messages::kWriteVar, QRect(230, 150, 200, 24));
    Button9 = makeButton(p, "Button9", messages::kReadPage, QRect(8, 174, 200, 24));
    Button11 = makeButton(p, "Button11", messages::kWritePage, QRect(230, 174, 200, 24));
    Button4 = makeButton(p, "Button4", "Button4", QRect(340, 200, 90, 22));
    // The external memory has no third region.
    Button9->setEnabled(false);
    Button11->setEnabled(false);

    // Every control of the panel is hidden: it shows as an empty yellow area.
    for (QWidget* control : std::initializer_list<QWidget*>{
             Label5, CB_ComPort, Button2, Label1, Label3, Button12, Label9, BitBtn1, Button5, Button6, Button1,
             Button3, Button7, Button8, Button10, Button9, Button11, Button4}) {
        control->hide();
    }

    connect(Button2, &QPushButton::clicked, this, &TFUpdate::Button2Click);
    connect(Button12, &QPushButton::clicked, this, &TFUpdate::Button12Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFUpdate::BitBtn1Click);
    connect(Button1, &QPushButton::clicked, this, &TFUpdate::Button1Click);
    connect(Button5, &QPushButton::clicked, this, &TFUpdate::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TFUpdate::Button6Click);
    connect(Button3, &QPushButton::clicked, this, &TFUpdate::Button3Click);
    connect(Button7, &QPushButton::clicked, this, &TFUpdate::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TFUpdate::Button8Click);
    connect(Button10, &QPushButton::clicked, this, &TFUpdate::Button10Click);
    connect(Button9, &QPushButton::clicked, this, &TFUpdate::Button9Click);
    connect(Button11, &QPushButton::clicked, this, &TFUpdate::Button11Click);
    connect(Button4, &QPushButton::clicked, this, &TFUpdate::Button4Click);
}

void TFUpdate::ShowStatus(const link::StatusCodes& codes) {
    setLook(LabelInit, link::initStatus(codes.init));
    setLook(LabelFirmware, link::firmwareStatus(codes.firmware));
    setLook(LabelProject, link::projectStatus(codes.project));
}

link::UpdateLink* TFUpdate::initLink() {
    // A new Init replaces the link: the old one lets go of the port first, so
    // the new one can open it.
    if (progress_->isVisible()) {
        progress_->close();
    }
    link_.reset();
    ++linkGeneration_;
    link_ = linkFactory_(CB_ComPort->currentText().toStdString());
    return link_.get();
}

void TFUpdate::Button2Click() {
    initLink();
    const unsigned generation = linkGeneration_;
    QTimer::singleShot(kInitWaitMs, this, [this, generation] {
        if (generation != linkGeneration_ || !link_ || !PanelMaintenance->isVisible()) {
            return;
        }
        Label1->setText(text(link_->portOpen() ? messages::kInitialized : messages::kInitFailed));
    });
}

void TFUpdate::checkProtection(std::function<void(bool)> then) {
    if (link_->startProtectionQuery() != link::StartResult::Started) {
        // Busy: the word of the last query decides.
        protectionDecided(then);
        return;
    }
    pollProtection(std::move(then), linkGeneration_, kProtectionLimitMs);
}

void TFUpdate::pollProtection(std::function<void(bool)> then, unsigned generation, int remainingMs) {
    if (generation != linkGeneration_ || !link_) {
        return;
    }
    if (link_->idle() || remainingMs <= 0) {
        protectionDecided(then);
        return;
    }
    QTimer::singleShot(kPollMs, this, [this, then = std::move(then), generation, remainingMs]() mutable {
        pollProtection(std::move(then), generation, remainingMs - kPollMs);
    });
}

void TFUpdate::protectionDecided(const std::function<void(bool)>& then) {
    // A link busy with a transfer started no query: the word of the last one
    // decides (a query still under way has no word).
    const std::optional<std::uint32_t> word = link_->protectionWord();
    ProtectionAccepted = link::protectionAccepted(word.has_value(), word.value_or(0), expectedProtection_);
    Label9->setText(text(ProtectionAccepted ? messages::kProtectionOk : messages::kProtectionNo));
    if (then) {
        then(ProtectionAccepted);
    }
}

void TFUpdate::guarded(std::function<void()> action) {
    if (!link_) {
        return;
    }
    checkProtection([this, action = std::move(action)](bool accepted) {
        if (!accepted) {
            services_.warning(this, text(messages::kProtectionRefused));
            return;
        }
        action();
    });
}

void TFUpdate::transfer(Direction direction, bool external, int region, int showDelayMs) {
    guarded([this, direction, external, region, showDelayMs] {
        const QString path = direction == Direction::Read ? services_.saveFile(this, ProgramFolder)
                                                          : services_.openFile(this, ProgramFolder);
        if (path.isEmpty() || !link_) {
            return;
        }
        const std::string file = localPath(path);
        link::StartResult result;
        if (direction == Direction::Read) {
            result = external ? link_->startReadExternal(region, 0, file) : link_->startReadProgram(region, 0, file);
        } else {
            std::uint32_t length = 0;
            result = external ? link_->startWriteExternal(region, file, length)
                              : link_->startWriteProgram(region, file, length);
        }
        if (result != link::StartResult::Started) {
            return;
        }
        link::UpdateLink* running = link_.get();
        if (showDelayMs > 0) {
            const unsigned generation = linkGeneration_;
            QTimer::singleShot(showDelayMs, this, [this, running, generation] {
                if (generation == linkGeneration_) {
                    progress_->watch(running);
                }
            });
        } else {
            progress_->watch(running);
        }
    });
}

void TFUpdate::Button12Click() {
    if (link_) {
        checkProtection({});
    }
}

void TFUpdate::BitBtn1Click() {
    guarded([this] { link_->requestReset(); });
}

void TFUpdate::Button1Click() {
    guarded([this] { link_->startEraseExternal(); });
}

void TFUpdate::Button5Click() { transfer(Direction::Read, false, 0); }
void TFUpdate::Button6Click() { transfer(Direction::Write, false, 0); }
void TFUpdate::Button3Click() { transfer(Direction::Read, true, 0); }
void TFUpdate::Button7Click() { transfer(Direction::Write, true, 0); }
void TFUpdate::Button8Click() { transfer(Direction::Read, true, 1); }
void TFUpdate::Button10Click() { transfer(Direction::Write, true, 1); }
void TFUpdate::Button9Click() { transfer(Direction::Read, true, 2); }
void TFUpdate::Button11Click() { transfer(Direction::Write, true, 2, 100); }

void TFUpdate::Button4Click() {
    if (link_) {
        link_->sendTestRequest();
    }
}

void TFUpdate::Timer1Timer() {
    if (!link_) {
        return;
    }
    Label3->setText(QStringLiteral("%1  %2  %3")
                        .arg(link_->state())
                        .arg(link_->blockCount())
                        .arg(link_->errorFlag() ? 1 : 0));
}

}  // namespace kelvaro::updater
