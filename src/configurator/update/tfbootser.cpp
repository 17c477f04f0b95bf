/*
 * Takes the user through a serial update on two pages: the first picks a port and opens it as a
 * test, the second shows what will be used and starts the external updater. A successful Connect
 * sets portTested_, without which Next refuses to go on, and Next closes the test port because the
 * updater opens the port itself. Each listed port keeps its device path as item data, and
 * portLocation() turns the field's text into the path that Connect, the summary and the updater
 * use. The bin folder's reports are noted before the start so that updaterEnded() can pick out the
 * new one.
 */
#include "configurator/update/tfbootser.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "configurator/common/path_text.h"
#include "configurator/common/widget_kit.h"
#include "configurator/update/messages.h"
#include "configurator/update/update_options.h"
#include "core/util/port_messages.h"
#include "core/util/serial_port_name.h"
#include "core/workspace/project_files.h"
#include "core/workspace/workspace.h"
#include "link/update/report.h"
#include "link/update/sequence.h"

namespace kelvaro::configurator {

namespace msg = update::messages;

namespace {

const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
// The item role that holds a listed port's name ("COM3"), beside its path.
constexpr int kPortNameRole = Qt::UserRole + 1;

// A file the update sends, as the options page names it: its path from the
// data folder where it lies below it, and its size.
QString describeFile(const std::filesystem::path& file, const std::filesystem::path& dataFolder) {
    // The comparison is by text alone and does not touch the disk. With the data folder /data, the
    // file /data/p/bin/bank.bin gives p/bin/bank.bin and is shown that way, while /other/x gives
    // ../other/x and is shown in full.
    const std::filesystem::path relative = file.lexically_relative(dataFolder);
    // The empty test must come first: an empty relative path has no first element to look at.
    const bool below = !relative.empty() && *relative.begin() != "..";
    const QString name = nativePath(below ? relative : file);
    const QFileInfo info(toQString(file));
    // A folder of that name counts as not found too, since isFile() accepts files alone.
    if (!info.isFile()) return qText(msg::kFileMissing).arg(name);
    // Both values go into one arg() call, so a "%2" inside the file name is not taken for the
    // size's placeholder.
    return qText(msg::kFileWithSize).arg(name, QString::number(info.size()));
}

}  // namespace

TFBootSer::TFBootSer(Services& services, AppServices& app, core::workspace::Workspace& workspace, QWidget* parent)
    : UpdateFrontEnd(services, app, workspace, "FBootSer", msg::kSerCaption, parent) {
    setPages(buildStepsPage());
    options_->setWriteRequired(true);
    connect(options_->executeButton(), &QPushButton::clicked, this, &TFBootSer::LbButton4Click);
}

QWidget* TFBootSer::buildStepsPage() {
    auto* steps = new QWidget(this);
    steps->setObjectName(QStringLiteral("StepsPage"));
    const char* texts[] = {msg::kSerStep0, msg::kSerStep1, msg::kSerStep2,
                           msg::kSerStep3, msg::kSerStep4, msg::kSerStep5};
    for (int i = 0; i < 6; ++i) {
        const QByteArray name = "Label" + QByteArray::number(i + 1);
        steps_.append(makeLabel(steps, name.constData(), texts[i]));
    }
    makeBold(steps_[0]);

    // Listed ports to pick, or any device path typed in.
    com_ = new QComboBox(steps);
    com_->setObjectName(QStringLiteral("CB_Com"));
    com_->setEditable(true);
    com_->setCompleter(nullptr);  // "COM1" typed must not become a listed "COM10"
    // Otherwise Enter would add the typed text as an item without a path, and portLocation() would
    // match that item and return an empty string.
    com_->setInsertPolicy(QComboBox::NoInsert);
    com_->setMinimumContentsLength(18);
    com_->setAccessibleName(qText(msg::kPortFieldName));
    // steps_[0] is the heading, so index 3 is the line that asks for the port.
    steps_[3]->setBuddy(com_);

    refresh_ = new QToolButton(steps);
    refresh_->setObjectName(QStringLiteral("LbButton5"));
    refresh_->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    refresh_->setToolTip(qText(msg::kRefreshHint));
    refresh_->setAccessibleName(qText(msg::kRefreshHint));
    auto* connectButton = makeButton(steps, "LbButton1", msg::kConnect);
    // Push buttons in a dialog are auto-default, so without this Enter could set off Connect.
    connectButton->setAutoDefault(false);
    connectState_ = makeLabel(steps, "LConnect", {});
    connectState_->setWordWrap(true);
    makeBold(connectState_);
    // Room for a reason on two lines, so the window does not jump at Connect.
    connectState_->setMinimumHeight(2 * connectState_->fontMetrics().lineSpacing());

    auto* stepsLayout = new QVBoxLayout(steps);
    stepsLayout->addWidget(steps_[0]);
    stepsLayout->addSpacing(6);
    for (int i = 1; i < 6; ++i) stepsLayout->addWidget(steps_[i]);
    stepsLayout->addSpacing(10);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(com_, 1);
    portRow->addWidget(refresh_);
    portRow->addWidget(connectButton);
    stepsLayout->addLayout(portRow);
    stepsLayout->addWidget(connectState_);
    stepsLayout->addStretch(1);
    QPushButton* next = nullptr;
    stepsLayout->addLayout(nextCancelRow(steps, next));

    connect(refresh_, &QToolButton::clicked, this, &TFBootSer::LbButton5Click);
    connect(connectButton, &QPushButton::clicked, this, &TFBootSer::LbButton1Click);
    connect(next, &QPushButton::clicked, this, &TFBootSer::LbButton2Click);
    return steps;
}

// Each opening starts over: a test from an earlier opening does not count, and the last port that
// opened is offered again.
void TFBootSer::FormShow() {
    showFirstPage();
    portTested_ = false;
    connectState_->clear();
    fillPorts(qText(workspace_.lastSerialPort()));
    com_->setFocus();
}

// Brings back the labels and the refresh button that LbButton2Click() hides; a widget added to one
// list belongs in the other as well.
void TFBootSer::showFirstPage() {
    UpdateFrontEnd::showFirstPage();
    for (QLabel* step : steps_) step->show();
    refresh_->show();
}

// The current path is worked out before fillPorts() clears the list, so the choice survives a
// refill. A port that is no longer listed stays in the field as its path.
void TFBootSer::LbButton5Click() {
    fillPorts(portLocation());
}

// Rebuilds the list and then selects preferred, which is a device path and not a display text. The
// sort is stable, so ports that compare equal keep the order in which they were reported.
void TFBootSer::fillPorts(const QString& preferred) {
    QList<SerialPortEntry> ports = app_.ports.availablePorts();
    std::stable_sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        return core::util::naturalLess(utf8Text(a.name), utf8Text(b.name));
    });
    com_->clear();
    for (const SerialPortEntry& port : ports) {
        const QString text =
            port.description.isEmpty() ? port.name : qText(msg::kPortWithDescription).arg(port.name, port.description);
        com_->addItem(text, port.systemLocation);
        com_->setItemData(com_->count() - 1, port.name, kPortNameRole);
    }
    // The port used last, listed or typed; else the first one listed.
    const int listed = preferred.isEmpty() ? -1 : com_->findData(preferred);
    if (listed >= 0)
        com_->setCurrentIndex(listed);
    else if (!preferred.isEmpty())
        com_->setEditText(preferred);
    else
        com_->setCurrentIndex(com_->count() > 0 ? 0 : -1);
}

// Goes by the text and not by currentIndex(), which can still point at a listed port after
// something else was typed. For an entry shown as "ttyUSB0 (FT232R USB UART)", both that full text
// and plain "ttyUSB0" give the entry's stored path; text that matches no entry is converted by
// serialPortLocation().
QString TFBootSer::portLocation() const {
    const QString text = com_->currentText().trimmed();
    for (int i = 0; i < com_->count(); ++i) {
        if (com_->itemText(i) == text || com_->itemData(i, kPortNameRole).toString() == text)
            return com_->itemData(i).toString();
    }
    return qText(core::util::serialPortLocation(utf8Text(text)));
}

void TFBootSer::LbButton1Click() {
    // The earlier result is dropped before the new attempt, so a failed Connect after a good one
    // blocks Next again.
    portTested_ = false;
    app_.ports.closeTestPort();
    const QString location = portLocation();
    // An empty path opens nothing. This relies on a default PortOpenResult being not open and
    // without a reason, which leads to kNoPortGiven below.
    const PortOpenResult result = location.isEmpty() ? PortOpenResult{} : app_.ports.openTestPort(location);
    if (result.open) {
        portTested_ = true;
        // Saved after a successful open, as the path that fillPorts() looks up at the next
        // opening.
        workspace_.setLastSerialPort(utf8Text(location));
        setStatusText(connectState_, qText(core::messages::kPortOpen), kGreen);
        return;
    }
    setStatusText(connectState_, result.reason.isEmpty() ? qText(msg::kNoPortGiven) : result.reason, kRed);
    services_.messages.error(this, qText(msg::kPortCannotOpen));
}

void TFBootSer::LbButton2Click() {
    if (!portTested_) {
        services_.messages.error(this, qText(msg::kSelectPort));
        return;
    }
    // The summary is taken at this moment, so the file sizes shown are those at the press of Next.
    options_->setSummary(summary());
    showOptionsPage();
    for (QLabel* step : steps_) step->hide();
    refresh_->hide();
    // The updater opens the port itself.
    app_.ports.closeTestPort();
}

QStringList TFBootSer::summary() const {
    const auto& dataFolder = workspace_.dataFolder();
    return {qText(msg::kSummaryPort).arg(portLocation()),
            qText(msg::kSummaryFirmware).arg(describeFile(workspace_.firmwareFile("sim48213.sim"), dataFolder)),
            qText(msg::kSummaryProject).arg(describeFile(workspace_.binFolder() / "bank.bin", dataFolder))};
}

void TFBootSer::LbButton4Click() {
    // The port is passed as the device path the updater opens; the test
    // port is closed by now (Next), so the updater has it to itself.
    QStringList arguments{portLocation()};
    // The order is port, option tokens, firmware file, bin folder.
    arguments += options_->tokens();
    arguments += nativePath(workspace_.firmwareFile("sim48213.sim"));
    // The updater appends the image's file name to this folder, so it keeps
    // its trailing separator.
    arguments += nativePath(workspace_.projectFolder() / core::workspace::kBinFolder / "");
    app_.ports.closeTestPort();
    // Must come before the start: a report written before this list was taken would count as an
    // old one, and updaterEnded() would say that none was left.
    reportsBefore_ = link::reportsIn(workspace_.binFolder());
    startUpdater(QStringLiteral("Ser_48213_Update"), arguments);
}

void TFBootSer::updaterEnded(const ProgramRun& run) {
    if (!run.started) {
        UpdateFrontEnd::updaterEnded(run);
        return;
    }
    // The updater shows the details and writes its report; here how it
    // ended, where its report is and what to do next.
    if (run.exitCode == 0) {
        options_->showResult(qText(msg::kUpdateCompleted), kGreen);
        return;
    }
    // A missing report outweighs the exit code: even a run that ended with kExitStopped gets
    // kUpdateFailedNoReport if nothing new is in the folder. Each of the three texts has one
    // placeholder, filled with the report's path or, without a report, with the bin folder.
    const auto report = link::newReport(workspace_.binFolder(), reportsBefore_);
    const char* text = !report ? msg::kUpdateFailedNoReport
                       : run.exitCode == link::UpdateSequence::kExitStopped ? msg::kUpdateStopped
                                                                             : msg::kUpdateFailed;
    options_->showResult(qText(text).arg(nativePath(report.value_or(workspace_.binFolder()))), kRed);
}

void TFBootSer::done(int result) {
    // While isWaiting() holds, the request to close is dropped and the test port is left alone.
    if (isWaiting(this)) return;
    app_.ports.closeTestPort();
    UpdateFrontEnd::done(result);
}

}  // namespace kelvaro::configurator
