/*
 * Runs the main window: four numbered steps lead from creating or opening a project through its
 * settings and network to updating the device. The workspace holds the project state; the window
 * reads it to set its title and to enable the project commands. Most command slots wrap their work
 * in runReportingErrors. Construction builds the buttons, then runs the workspace's start-up, then
 * creates the dialogs, which are reused for every later command. An update passes through a chain
 * of checks that stops at the first failure, and closing the window saves the settings once.
 */
#include "configurator/app/tfkelvaronefirmware.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <filesystem>
#include <system_error>

#include "configurator/app/messages.h"
#include "configurator/app/project_check_dialog.h"
#include "configurator/app/tfabout.h"
#include "configurator/app/tfsaveproj.h"
#include "configurator/app/web_link.h"
#include "configurator/common/error_report.h"
#include "configurator/common/link_label.h"
#include "configurator/common/path_text.h"
#include "configurator/common/widget_kit.h"
#include "configurator/common/window_size.h"
#include "configurator/gateway/gateway_dialogs.h"
#include "configurator/mbus_editor/tfmeter_bus.h"
#include "configurator/settings_dialog/tfpargen.h"
#include "configurator/update/tfbootser.h"
#include "configurator/update/tfboottcp.h"
#include "core/images/image_builder.h"
#include "core/project/project_check.h"
#include "core/workspace/workspace.h"

namespace kelvaro::configurator {

namespace msg = app::messages;

namespace {

// A command button of one of the four steps, with its glyph.
QPushButton* stepButton(QWidget* parent, const char* name, const char* caption, QStyle::StandardPixmap glyph) {
    QPushButton* button = makeButton(parent, name, caption);
    button->setIcon(parent->style()->standardIcon(glyph));
    button->setMinimumSize(170, 34);
    return button;
}

QLabel* stepLabel(QWidget* parent, const char* text, QWidget* buddy) {
    QLabel* label = buddyLabel(parent, text, buddy);
    makeBold(label);
    return label;
}

// Commands of the gateway and firmware tools: kept, never shown.
void addHiddenCommands(QWidget* parent) {
    const char* hidden[][2] = {{"btn_Gen_Firmware", msg::kGenerateFirmware},
                               {"btn_Emcy_Word", msg::kDefineEmcyWord},
                               {"btn_Traslate_Pdo", msg::kSetTranslatePdo},
                               {"btn_Traslate_Emcy", msg::kSetTranslateEmcy},
                               {"btn_Store_Pdo", msg::kDefineStorePdo}};
    for (const auto& [name, caption] : hidden) makeButton(parent, name, caption)->hide();
}

}  // namespace

TFKelvaroneFirmWare::TFKelvaroneFirmWare(Services& services, AppServices& app, core::workspace::Workspace& workspace,
                                         QWidget* parent)
    : QWidget(parent), services_(services), app_(app), workspace_(workspace) {
    setObjectName(QStringLiteral("FKelvaroneFirmWare"));
    // Only the title bar is asked for, without the system's own buttons; the window's "X" button
    // does the closing.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* newProject = stepButton(this, "New", msg::kNewProject, QStyle::SP_FileDialogNewFolder);
    auto* openProject = stepButton(this, "open", msg::kOpenProject, QStyle::SP_DialogOpenButton);
    settingsButton_ = stepButton(this, "btn_Prm_Gen", msg::kSetCommunication, QStyle::SP_FileDialogDetailedView);
    networkButton_ = stepButton(this, "btn_Meter", msg::kMBus, QStyle::SP_FileDialogListView);
    updateButton_ = stepButton(this, "CreateBin", msg::kUpdateDevice, QStyle::SP_ArrowUp);
    auto* updateDevice = updateButton_;
    checkButton_ = makeButton(this, "btn_Check", msg::kCheckProject);

    auto* aboutButton = makeButton(this, "about", msg::kAbout);
    auto* closeButton = makeButton(this, "LbButton1", msg::kClose);
    // The caption is just "X", so a screen reader needs a spoken name.
    closeButton->setAccessibleName(QStringLiteral("Close"));
    closeButton->setFixedWidth(closeButton->sizeHint().height() + 4);

    auto* link = new LinkLabel(makerSiteText(), this);
    link->setObjectName(QStringLiteral("Label1"));

    addHiddenCommands(this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 10, 16, 10);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    grid->addLayout(rightAlignedRow({aboutButton, closeButton}), 0, 0, 1, 3);
    grid->addWidget(stepLabel(this, msg::kStep1, newProject), 1, 0);
    grid->addWidget(newProject, 1, 1);
    grid->addWidget(openProject, 1, 2);
    grid->addWidget(stepLabel(this, msg::kStep2, settingsButton_), 2, 0);
    grid->addWidget(settingsButton_, 2, 1);
    grid->addWidget(stepLabel(this, msg::kStep3, networkButton_), 3, 0);
    grid->addWidget(networkButton_, 3, 1);
    grid->addWidget(stepLabel(this, msg::kStep4, updateDevice), 4, 0);
    grid->addWidget(updateDevice, 4, 1);
    grid->addWidget(checkButton_, 4, 2);
    grid->setRowMinimumHeight(5, 6);
    grid->addWidget(link, 6, 0, 1, 3, Qt::AlignRight);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(newProject, &QPushButton::clicked, this, &TFKelvaroneFirmWare::NewaClick);
    connect(openProject, &QPushButton::clicked, this, &TFKelvaroneFirmWare::OpenaClick);
    // Both editor buttons share one slot, which tells them apart by the sender.
    connect(settingsButton_, &QPushButton::clicked, this, &TFKelvaroneFirmWare::btn_str_lng1aClick);
    connect(networkButton_, &QPushButton::clicked, this, &TFKelvaroneFirmWare::btn_str_lng1aClick);
    connect(updateDevice, &QPushButton::clicked, this, &TFKelvaroneFirmWare::CreateBinaClick);
    connect(checkButton_, &QPushButton::clicked, this, &TFKelvaroneFirmWare::CheckProjectClick);
    connect(aboutButton, &QPushButton::clicked, this, &TFKelvaroneFirmWare::AboutClick);
    connect(closeButton, &QPushButton::clicked, this, &TFKelvaroneFirmWare::LbButton1Click);
    connect(link, &LinkLabel::activated, this, &TFKelvaroneFirmWare::Label1Click);

    // FormCreate enables or disables the four project buttons, so they must exist by now. The
    // dialogs come after it, once the workspace's start-up has run.
    FormCreate();
    createDialogs();
}

void TFKelvaroneFirmWare::createDialogs() {
    // Every dialog once, for the program's whole run: the reachable ones
    // first, then the gateway editors that no command opens.
    saveproj_ = new TFsaveproj(services_, workspace_, this);
    // The folder text is put together once, here, and the dialog shows it unchanged for the whole
    // run.
    about_ = new TFAbout(app_, this,
                         nativePath(workspace_.dataFolder()) + QStringLiteral(" (") +
                             qText(core::workspace::describeDataFolderKind(workspace_.dataFolderKind())) +
                             QStringLiteral(")"));
    pargen_ = new TFpargen(services_, this);
    bootSer_ = new TFBootSer(services_, app_, workspace_, this);
    meterBus_ = new TFMeter_Bus(services_, this);
    rememberWindowSize(meterBus_, workspace_);
    bootTcp_ = new TFBootTCP(services_, app_, workspace_, this);
    pdo_ = new TFpdo(services_, this);
    emcy_ = new TFemcy(services_, this);
    wemcy_ = new TFWemcy(services_, this);
    infoPdo_ = new TFInfopdo(services_, this);
}

// The about and check dialogs are children of this window, so Qt deletes them along with it.
TFKelvaroneFirmWare::~TFKelvaroneFirmWare() = default;

void TFKelvaroneFirmWare::FormCreate() {
    // A start-up that fails (an unreadable settings file, a folder the
    // system refuses) is shown as a message; the window opens all the same.
    setWindowTitle(qText(core::workspace::Workspace::bareTitle()));
    // When startUp() throws, no new title is set and the bare one from above stays. The commands
    // are worked out afterwards from whatever state the workspace has reached.
    runReportingErrors(this, services_.messages, [this] { setWindowTitle(qText(workspace_.startUp())); });
    updateProjectCommands();
}

// Steps 2 to 4 need an open project: a folder below PROJECTS, not PROJECTS
// itself (where the settings would otherwise be written).
void TFKelvaroneFirmWare::updateProjectCommands() {
    std::error_code ec;
    // equivalent() compares the folders themselves, not their spelling, so another way of writing
    // the PROJECTS path is recognised too. With the error code a missing folder doesn't throw:
    // equivalent() then returns false, which passes its test, and is_directory() returns false, so
    // the commands stay disabled.
    const bool open = workspace_.projectValid() &&
                      !std::filesystem::equivalent(workspace_.projectFolder(), workspace_.projectsFolder(), ec) &&
                      std::filesystem::is_directory(workspace_.projectFolder(), ec);
    for (QPushButton* button : {settingsButton_, networkButton_, updateButton_, checkButton_}) {
        button->setEnabled(open);
        button->setToolTip(open ? QString() : qText(msg::kOpenProjectFirst));
    }
}

// The title follows the dialog's result, but the buttons follow the workspace's state, so they are
// worked out again after either outcome.
void TFKelvaroneFirmWare::NewaClick() {
    runReportingErrors(this, services_.messages, [this] {
        if (saveproj_->exec() == QDialog::Accepted)
            setWindowTitle(qText(core::workspace::Workspace::titleFor(workspace_.projectName())));
        else
            setWindowTitle(qText(core::workspace::Workspace::bareTitle()));
        updateProjectCommands();
    });
}

void TFKelvaroneFirmWare::OpenaClick() {
    runReportingErrors(this, services_.messages, [this] {
        // Must come before the dialog, since it returns the folder to preselect;
        // finishOpenProject() below completes the pair, also when the user cancels.
        const QString preselect = toQString(workspace_.beginOpenProject());
        const QString chosen = services_.files.browseFolder(this, qText(msg::kSelectProjectFolder),
                                                            toQString(workspace_.projectsFolder()), preselect);
        // An empty choice means the dialog was cancelled. It's passed on as no value, not as an
        // empty path, and finishOpenProject() supplies the title in both cases.
        std::optional<std::filesystem::path> folder;
        if (!chosen.isEmpty()) folder = toPath(chosen);
        setWindowTitle(qText(workspace_.finishOpenProject(folder)));
        updateProjectCommands();
    });
}

void TFKelvaroneFirmWare::btn_str_lng1aClick() {
    // sender() is known only while the slot runs from a signal, so it's read at once and handed
    // on. In a direct call it's null, and openEditor() then opens neither editor.
    QObject* button = sender();
    runReportingErrors(this, services_.messages, [this, button] { openEditor(button); });
}

void TFKelvaroneFirmWare::openEditor(QObject* button) {
    // The buttons are only re-evaluated at start-up and after New or Open, so the command asks the
    // workspace again itself.
    if (!workspace_.projectValid()) {
        services_.messages.information(this, qText(msg::kProjectNotValid));
        return;
    }
    if (button == settingsButton_)
        pargen_->execFor(workspace_.pargenXml());
    else if (button == networkButton_)
        meterBus_->execFor(workspace_.projectFolder());
}

void TFKelvaroneFirmWare::CreateBinaClick() {
    runReportingErrors(this, services_.messages, [this] { updateDevice(); });
}

void TFKelvaroneFirmWare::updateDevice() {
    // Without a project folder the images would land relative to wherever
    // the program was started; refuse as the editors do.
    if (!workspace_.projectValid()) {
        services_.messages.information(this, qText(msg::kProjectNotValid));
        return;
    }
    // Checked before anything is built, so a project with errors leaves the image files untouched.
    if (!projectHasNoErrors()) return;
    const auto images = core::images::buildImages(workspace_.projectFolder());
    if (!images) {
        services_.messages.error(this, qText(images.error().message));
        return;
    }
    // The images are written to the project folder before an update dialog opens; if writing
    // fails, the message is shown and no dialog follows.
    if (const auto written = core::images::writeImages(workspace_.projectFolder(), *images); !written) {
        services_.messages.error(this, qText(written.error().message));
        return;
    }
    // The device size found while building picks the transfer dialog: kLargeDevice leads to
    // bootSer_, every other size to bootTcp_.
    if (images->deviceSize != core::images::kLargeDevice)
        bootTcp_->exec();
    else
        bootSer_->exec();
}

// Made when first needed.
void TFKelvaroneFirmWare::createCheckDialog() {
    check_ = new ProjectCheckDialog(this);
    rememberWindowSize(check_, workspace_);
    // The editor opens at the item as from "M-Bus"; the project is checked
    // again once it closes, since it may have been changed.
    check_->openAt = [this](const mbus_editor::ItemPath& place) {
        // Runs while the check dialog is still open, so the editor appears on top of it. The place
        // is captured by copy and doesn't depend on the dialog's own list, which showCheck()
        // clears and refills. When nothing is left to report, the dialog stays open and says so.
        runReportingErrors(this, services_.messages, [this, place] {
            meterBus_->execAt(workspace_.projectFolder(), place);
            check_->showCheck(core::project::checkProject(workspace_.projectFolder()));
        });
    };
}

void TFKelvaroneFirmWare::CheckProjectClick() {
    runReportingErrors(this, services_.messages, [this] { checkProject(); });
}

void TFKelvaroneFirmWare::checkProject() {
    if (!workspace_.projectValid()) {
        services_.messages.information(this, qText(msg::kProjectNotValid));
        return;
    }
    const auto check = core::project::checkProject(workspace_.projectFolder());
    // A project without problems gets a plain message and no dialog; a single warning is enough to
    // open the list.
    if (check.problems.empty()) {
        services_.messages.information(this, qText(msg::kNoProblemsFound));
        return;
    }
    // The dialog is made once and filled again on each check. Filling comes before exec() because
    // showCheck() fits the size to the rows only while the dialog is hidden.
    if (!check_) createCheckDialog();
    check_->showCheck(check);
    check_->exec();
}

// The device is only updated from a project without errors; they are listed
// in one message. Warnings do not stop it.
bool TFKelvaroneFirmWare::projectHasNoErrors() {
    // The project is checked afresh on each update, so changes made since the last "Check project"
    // count.
    const auto check = core::project::checkProject(workspace_.projectFolder());
    if (check.count(core::project::Severity::Error) == 0) return true;
    QString text = qText(msg::kUpdateStoppedByErrors);
    // With two warnings and one error, the message holds the heading and a single line, the
    // error's.
    for (const auto& problem : check.problems)
        if (problem.severity == core::project::Severity::Error)
            text += QStringLiteral("\n") + qText(problem.message);
    services_.messages.error(this, text);
    return false;
}

void TFKelvaroneFirmWare::AboutClick() {
    about_->exec();
}

void TFKelvaroneFirmWare::LbButton1Click() {
    // close() sends a close event, so the settings are saved through closeEvent() just as when the
    // system closes the window.
    close();
}

void TFKelvaroneFirmWare::Label1Click() {
    app_.web.open(makerPageUrl());
}

void TFKelvaroneFirmWare::closeEvent(QCloseEvent* event) {
    // Saving comes first, and its result doesn't hold up the closing: after a failed save the
    // message is shown and the event still goes to the base class.
    FormClose();
    QWidget::closeEvent(event);
}

void TFKelvaroneFirmWare::FormClose() {
    if (settingsSaved_) return;
    // Set before saving, not after it: the error message may let further events in, and a second
    // close event then returns at once. A failed save is therefore reported once and not tried
    // again.
    settingsSaved_ = true;
    if (const auto saved = workspace_.saveSettings(); !saved)
        services_.messages.error(this, qText(saved.error().message));
}

}  // namespace kelvaro::configurator
