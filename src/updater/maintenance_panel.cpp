/*
 * Drives a device's boot loader by hand over a single link, which Init creates and the next Init
 * replaces. The read, write, erase and reset commands pass through guarded(), which starts a
 * protection query, polls until the link is idle and runs the command only if the protection word
 * is accepted. A transfer then asks for a file, starts on the link and hands the link to the
 * progress window. The waiting is done with timers instead of blocking, so linkGeneration_ records
 * which link a delayed callback belongs to, and a callback from a replaced link does nothing.
 */
#include "updater/maintenance_panel.h"

#include <QComboBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "link/protocol.h"
#include "link/update/sequence.h"
#include "updater/messages.h"
#include "updater/panel_controls.h"
#include "updater/services.h"
#include "updater/tfprogress.h"

namespace kelvaro::updater {

namespace {

constexpr int kInitWaitMs = link::UpdateSequence::kInitWait;
constexpr int kPollMs = link::UpdateSequence::kPollInterval;
constexpr int kProtectionLimitMs = link::UpdateSequence::kProtectionWaitLimit;

// File names cross to the link as UTF-8.
std::string localPath(const QString& path) { return utf8Text(path); }

}  // namespace

MaintenancePanel::MaintenancePanel(std::uint32_t expectedProtection, UpdaterServices& services,
                                   link::UpdateLinkFactory linkFactory, QString programFolder, QWidget* parent)
    : QWidget(parent),
      services_(services),
      linkFactory_(std::move(linkFactory)),
      expectedProtection_(expectedProtection),
      programFolder_(std::move(programFolder)) {
    setObjectName(QStringLiteral("PanelMaintenance"));
    setGeometry(0, 0, 441, 225);
    // A child widget paints its own Window colour only with this flag; without it the parent's
    // background would show instead of the yellow.
    setAutoFillBackground(true);
    QPalette yellow = palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 0));
    setPalette(yellow);

    buildPortRow();
    buildCommands();
    // Every control of the panel is hidden: it shows as an empty yellow area.
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) control->hide();
    connectCommands();
    // Created after the loop that hides the direct children, so that loop touches only the panel's
    // own controls. The dialog is a separate window and stays hidden until watch() shows it.
    progress_ = new TFprogress(this);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &MaintenancePanel::Timer1Timer);
    Timer1->start();
}

MaintenancePanel::~MaintenancePanel() = default;

void MaintenancePanel::buildPortRow() {
    Label5 = makeLabel(this, "Label5", qText(messages::kComPort), QRect(8, 10, 70, 18));
    CB_ComPort = new QComboBox(this);
    CB_ComPort->setObjectName(QStringLiteral("CB_ComPort"));
    // Editable, because initOn() may put a port name here that is not in the list; on a fixed list
    // setCurrentText() could only select an existing entry.
    CB_ComPort->setEditable(true);
    for (int i = 1; i <= 10; ++i) CB_ComPort->addItem(QStringLiteral("Com%1").arg(i));
    CB_ComPort->setCurrentIndex(0);
    CB_ComPort->setGeometry(80, 8, 100, 22);
    Label5->setBuddy(CB_ComPort);
    Button2 = makeButton(this, "Button2", messages::kInit, QRect(188, 8, 70, 24));
    Label1 = makeLabel(this, "Label1", qText(messages::kNoResult), QRect(266, 10, 170, 18));
    Label3 = makeLabel(this, "Label3", qText(messages::kNoResult), QRect(8, 202, 300, 18));
    Button12 = makeButton(this, "Button12", messages::kReadProtection, QRect(8, 38, 130, 24));
    // Shows its own name until the first protection check has ended and replaces it with OK or NO.
    Label9 = makeLabel(this, "Label9", QStringLiteral("Label9"), QRect(146, 42, 60, 18));
    BitBtn1 = makeButton(this, "BitBtn1", messages::kReset, QRect(340, 38, 90, 24));
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
}

void MaintenancePanel::buildCommands() {
    Button5 = makeButton(this, "Button5", messages::kReadProgram, QRect(8, 70, 200, 24));
    Button6 = makeButton(this, "Button6", messages::kWriteProgram, QRect(230, 70, 200, 24));
    Button1 = makeButton(this, "Button1", messages::kEraseExternal, QRect(8, 98, 200, 24));
    Button3 = makeButton(this, "Button3", messages::kReadPg, QRect(8, 126, 200, 24));
    Button7 = makeButton(this, "Button7", messages::kWritePg, QRect(230, 126, 200, 24));
    Button8 = makeButton(this, "Button8", messages::kReadVar, QRect(8, 150, 200, 24));
    Button10 = makeButton(this, "Button10", messages::kWriteVar, QRect(230, 150, 200, 24));
    Button9 = makeButton(this, "Button9", messages::kReadPage, QRect(8, 174, 200, 24));
    Button11 = makeButton(this, "Button11", messages::kWritePage, QRect(230, 174, 200, 24));
    Button4 = makeButton(this, "Button4", "Button4", QRect(340, 200, 90, 22));
    // The external memory has no third region.
    Button9->setEnabled(false);
    Button11->setEnabled(false);
}

void MaintenancePanel::connectCommands() {
    // The table copies the button pointers, so buildPortRow() and buildCommands() must both have
    // run before it is filled.
    const std::pair<QPushButton*, void (MaintenancePanel::*)()> commands[] = {
        {Button2, &MaintenancePanel::Button2Click},   {Button12, &MaintenancePanel::Button12Click},
        {BitBtn1, &MaintenancePanel::BitBtn1Click},   {Button1, &MaintenancePanel::Button1Click},
        {Button5, &MaintenancePanel::Button5Click},   {Button6, &MaintenancePanel::Button6Click},
        {Button3, &MaintenancePanel::Button3Click},   {Button7, &MaintenancePanel::Button7Click},
        {Button8, &MaintenancePanel::Button8Click},   {Button10, &MaintenancePanel::Button10Click},
        {Button9, &MaintenancePanel::Button9Click},   {Button11, &MaintenancePanel::Button11Click},
        {Button4, &MaintenancePanel::Button4Click},
    };
    for (const auto& [button, slot] : commands) connect(button, &QPushButton::clicked, this, slot);
}

// Goes through CB_ComPort so that both ways of starting a link read the port from the same field.
// The returned pointer is valid only until the next Init or the end of the panel.
link::UpdateLink* MaintenancePanel::initOn(const QString& port) {
    CB_ComPort->setCurrentText(port);
    return initLink();
}

link::UpdateLink* MaintenancePanel::initLink() {
    // A new Init replaces the link: the old one lets go of the port first, so
    // the new one can open it.
    if (progress_->isVisible()) progress_->close();
    // If the progress window was open, closing it has already stopped the transfer and cleared its
    // raw pointer to the link destroyed here.
    link_.reset();
    // Disarms the delayed callbacks that captured the old number. Comparing link pointers would
    // not do, because a new link can be allocated at the address of the old one.
    ++linkGeneration_;
    link_ = linkFactory_(utf8Text(CB_ComPort->currentText()));
    return link_.get();
}

void MaintenancePanel::Button2Click() {
    initLink();
    // Read after initLink(), so it is the new link's number. If Init is pressed again within the
    // wait, the first callback finds a different number and only the second one writes Label1.
    const unsigned generation = linkGeneration_;
    QTimer::singleShot(kInitWaitMs, this, [this, generation] {
        if (generation != linkGeneration_ || !link_ || !isVisible()) return;
        Label1->setText(qText(link_->portOpen() ? messages::kInitialized : messages::kInitFailed));
    });
}

// Needs an existing link; both callers test for one first. The callback may be empty, in which
// case only Label9 changes.
void MaintenancePanel::checkProtection(std::function<void(bool)> then) {
    if (link_->startProtectionQuery() != link::StartResult::Started) {
        // Busy: the word of the last query decides.
        protectionDecided(then);
        return;
    }
    pollProtection(std::move(then), linkGeneration_, kProtectionLimitMs);
}

// Checks the link, then arms a timer for its own next step until the link is idle or the time is
// used up. With a limit of three intervals it looks at once and after each interval; the fourth
// look has 0 ms left and decides even if the link is still busy. If the link was replaced
// meanwhile, the callback is dropped without an answer.
void MaintenancePanel::pollProtection(std::function<void(bool)> then, unsigned generation, int remainingMs) {
    if (generation != linkGeneration_ || !link_) return;
    if (link_->idle() || remainingMs <= 0) {
        protectionDecided(then);
        return;
    }
    // With the panel as context object, Qt discards the pending step if the panel is deleted
    // first. The lambda is mutable because a const capture would be copied, not moved, into the
    // next step.
    QTimer::singleShot(kPollMs, this, [this, then = std::move(then), generation, remainingMs]() mutable {
        pollProtection(std::move(then), generation, remainingMs - kPollMs);
    });
}

void MaintenancePanel::protectionDecided(const std::function<void(bool)>& then) {
    // A link busy with a transfer started no query: the word of the last one
    // decides (a query still under way has no word).
    const std::optional<std::uint32_t> word = link_->protectionWord();
    // The flag tells a missing word from a word that really is 0; the 0 from value_or() only fills
    // the parameter.
    const bool accepted = link::protectionAccepted(word.has_value(), word.value_or(0), expectedProtection_);
    Label9->setText(qText(accepted ? messages::kProtectionOk : messages::kProtectionNo));
    if (then) then(accepted);
}

// Usually returns before the action has run, since the action waits for the query to end. On a
// busy link the last word decides and the action runs, or the warning appears, within this call.
void MaintenancePanel::guarded(std::function<void()> action) {
    if (!link_) return;
    checkProtection([this, action = std::move(action)](bool accepted) {
        if (!accepted) {
            services_.warning(window(), qText(messages::kProtectionRefused));
            return;
        }
        // The action may use link_ without a test of its own: the polling stops when the link is
        // replaced, so the link here is the one that was checked.
        action();
    });
}

void MaintenancePanel::transfer(Direction direction, bool external, int region, int showDelayMs) {
    guarded([this, direction, external, region, showDelayMs] {
        const QString path = direction == Direction::Read ? services_.saveFile(window(), programFolder_)
                                                          : services_.openFile(window(), programFolder_);
        // An empty path means that the dialog was cancelled. The link is tested once more because
        // the dialog ran the event loop in between.
        if (path.isEmpty() || !link_) return;
        const std::string file = localPath(path);
        link::StartResult result;
        if (direction == Direction::Read) {
            result = external ? link_->startReadExternal(region, 0, file) : link_->startReadProgram(region, 0, file);
        } else {
            std::uint32_t length = 0;
            result = external ? link_->startWriteExternal(region, file, length)
                              : link_->startWriteProgram(region, file, length);
        }
        // No window opens for a transfer that did not start: closing that window would stop
        // whatever the link is busy with.
        if (result != link::StartResult::Started) return;
        link::UpdateLink* running = link_.get();
        if (showDelayMs <= 0) {
            progress_->watch(running);
            return;
        }
        const unsigned generation = linkGeneration_;
        // The raw pointer is used only while the generation is unchanged, which proves that the
        // panel still owns that link.
        QTimer::singleShot(showDelayMs, this, [this, running, generation] {
            if (generation == linkGeneration_) progress_->watch(running);
        });
    });
}

void MaintenancePanel::Button12Click() {
    // The empty callback makes this a check for display only, with the result in Label9 and no
    // warning box.
    if (link_) checkProtection({});
}

void MaintenancePanel::BitBtn1Click() {
    guarded([this] { link_->requestReset(); });
}

void MaintenancePanel::Button1Click() {
    guarded([this] { link_->startEraseExternal(); });
}

// The second argument selects external memory and the third the region, counted from 0, so
// Button8Click() reads external region 1.
void MaintenancePanel::Button5Click() { transfer(Direction::Read, false, 0); }
void MaintenancePanel::Button6Click() { transfer(Direction::Write, false, 0); }
void MaintenancePanel::Button3Click() { transfer(Direction::Read, true, 0); }
void MaintenancePanel::Button7Click() { transfer(Direction::Write, true, 0); }
void MaintenancePanel::Button8Click() { transfer(Direction::Read, true, 1); }
void MaintenancePanel::Button10Click() { transfer(Direction::Write, true, 1); }
void MaintenancePanel::Button9Click() { transfer(Direction::Read, true, 2); }
void MaintenancePanel::Button11Click() { transfer(Direction::Write, true, 2, 100); }

void MaintenancePanel::Button4Click() {
    if (link_) link_->sendTestRequest();
}

// Ticks from construction on, so Label3 keeps its placeholder until the first Init. A state of 3,
// a block count of 12 and no error then show as "3  12  0".
void MaintenancePanel::Timer1Timer() {
    if (!link_) return;
    Label3->setText(QStringLiteral("%1  %2  %3")
                        .arg(link_->state())
                        .arg(link_->blockCount())
                        .arg(link_->errorFlag() ? 1 : 0));
}

}  // namespace kelvaro::updater
