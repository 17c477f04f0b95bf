/*
 * Runs a bus scan from a window: the chosen primary range or secondary search becomes work for
 * job_, whose callbacks fill the table, the progress bar and the problems box. meters_ and the
 * rows of SG_Meters grow together in the same order, so a row number is also the index of its
 * meter. The scan and the time estimates both take the line settings from options(), and
 * setRunning derives what can be clicked from the running state, the chosen row and the meters
 * listed. Ticked meters go on to the address window, which reports new addresses back through
 * meterAssigned.
 */
#include "configurator/mbus_editor/tfscan_bus.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QButtonGroup>
#include <QPalette>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/line_window.h"
#include "configurator/mbus_editor/messages.h"
#include "configurator/mbus_editor/tfassign_addresses.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator {

namespace txt = mbus_editor;
namespace wire = core::mbus_wire;

using mbus_editor::commandButton;
using mbus_editor::named;

TFScanBus::TFScanBus(MbusLineService& line, QWidget* parent)
    : LineWindow(line, parent, "TFScanBus", txt::kScanCaption) {
    buildUi();
    refreshPorts();
}

// The last three calls reach into widgets the steps before them create, so they have to stay at
// the end. updateEstimates is called by hand because the values set while building came before its
// signals were connected, and without it the two mode buttons would have no text.
void TFScanBus::buildUi() {
    auto* main = new QVBoxLayout(this);
    main->addLayout(lineForm());
    buildModes(main);
    const RunControls run = addRunControls(main, txt::kScan, {"btn_Scan", "btn_Stop_Scan", "PB_Scan"});
    btn_Scan = run.start;
    btn_Stop_Scan = run.stop;
    PB_Scan = run.progress;
    L_Time_Left = named(new QLabel(this), "L_Time_Left");
    main->addWidget(L_Time_Left);
    buildResults(main);
    connectControls();
    updateEstimates();
    setRunning(false);
}

// The primary range or the secondary search, and how hard to probe.
void TFScanBus::buildModes(QVBoxLayout* main) {
    auto* range = new QHBoxLayout;
    RB_Primary = named(new QRadioButton(qText(txt::kPrimaryScan), this), "RB_Primary");
    RB_Primary->setChecked(true);
    SE_First = named(new QSpinBox(this), "SE_First");
    SE_Last = named(new QSpinBox(this), "SE_Last");
    // Each box is limited by itself, so "from" can stand above "to"; updateEstimates and
    // btn_ScanClick each deal with that case.
    SE_First->setRange(0, wire::kMaxPrimaryAddress);
    SE_Last->setRange(0, wire::kMaxPrimaryAddress);
    SE_Last->setValue(wire::kMaxPrimaryAddress);
    SE_First->setAccessibleName(qText(txt::kFromLabel));
    SE_Last->setAccessibleName(qText(txt::kToLabel));
    range->addWidget(RB_Primary);
    range->addWidget(new QLabel(qText(txt::kFromLabel), this));
    range->addWidget(SE_First);
    range->addWidget(new QLabel(qText(txt::kToLabel), this));
    range->addWidget(SE_Last);
    range->addStretch(1);
    RB_Secondary = named(new QRadioButton(qText(txt::kSecondaryScan), this), "RB_Secondary");
    main->addLayout(range);
    main->addWidget(RB_Secondary);
    // How hard to probe: two tries for each silent address find a meter
    // whose first answer a noisy line lost; one takes half the time.
    RB_Thorough = named(new QRadioButton(this), "RB_Thorough");
    RB_Quick = named(new QRadioButton(this), "RB_Quick");
    RB_Thorough->setChecked(true);
    auto* modes = new QButtonGroup(this);
    modes->addButton(RB_Thorough);
    modes->addButton(RB_Quick);
    main->addWidget(RB_Thorough);
    main->addWidget(RB_Quick);
}

// The meters found (a tick box each, for "Assign addresses…"), what could
// not be read, and the buttons.
void TFScanBus::buildResults(QVBoxLayout* main) {
    SG_Meters = resultTable("SG_Meters", txt::kMeterColumns, {560, 240});
    // The selected row serves "Read meter…", one at a time; the tick boxes in the first column
    // serve "Assign addresses…" and are independent of the selection.
    SG_Meters->setSelectionBehavior(QAbstractItemView::SelectRows);
    SG_Meters->setSelectionMode(QAbstractItemView::SingleSelection);
    main->addWidget(SG_Meters, 1);
    // What the scan could not read: addresses with garbled answers, parts
    // of the search the line did not let finish.
    M_Problems = named(new QPlainTextEdit(this), "M_Problems");
    M_Problems->setReadOnly(true);
    M_Problems->setMaximumHeight(90);
    // The box takes no room until onProblem brings a message; the next scan empties and hides it
    // again.
    M_Problems->setVisible(false);
    main->addWidget(M_Problems);

    auto* buttons = new QHBoxLayout;
    btn_Read_Meter = commandButton(this, "btn_Read_Meter", txt::kReadMeterButton);
    btn_Assign_Addresses = commandButton(this, "btn_Assign_Addresses", txt::kAssignButton);
    btn_Close = commandButton(this, "btn_Close", txt::kClose);
    buttons->addWidget(btn_Read_Meter);
    buttons->addWidget(btn_Assign_Addresses);
    buttons->addStretch(1);
    buttons->addWidget(btn_Close);
    main->addLayout(buttons);
}

void TFScanBus::connectControls() {
    connect(btn_Scan, &QPushButton::clicked, this, &TFScanBus::btn_ScanClick);
    connect(btn_Stop_Scan, &QPushButton::clicked, this, &TFScanBus::btn_Stop_ScanClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    // onRead is set by the owner and may be unset, and calling an empty std::function throws.
    connect(btn_Read_Meter, &QPushButton::clicked, this, [this] {
        if (onRead && !chosenAddress().isEmpty()) onRead(chosenAddress());
    });
    connect(btn_Assign_Addresses, &QPushButton::clicked, this, &TFScanBus::btn_Assign_AddressesClick);
    // Passing the job's present state lets the buttons follow the selection without unlocking
    // anything while a scan runs.
    connect(SG_Meters, &QTableWidget::itemSelectionChanged, this, [this] { setRunning(job_.running()); });
    for (QSpinBox* box : {SE_First, SE_Last})
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &TFScanBus::updateEstimates);
    connect(CB_Baud, qOverload<int>(&QComboBox::currentIndexChanged), this, &TFScanBus::updateEstimates);
    // The port is part of options() as well, so typing another one recalculates both times.
    connect(CB_Port, &QComboBox::editTextChanged, this, &TFScanBus::updateEstimates);
}

// QComboBox gives index -1 while nothing is selected; that counts as 0 here, the first entry of
// the baud rate table, so the table is not read before its start.
wire::MasterOptions TFScanBus::options() const {
    wire::MasterOptions o;
    o.baud = core::mbus::kBaudRates[static_cast<std::size_t>(std::max(0, baudIndex()))];
    o.quick = RB_Quick->isChecked();
    return lineOptions(o, utf8Text(port()));
}

namespace {

QString durationText(std::chrono::microseconds time) { return qText(wire::durationText(time)); }

}  // namespace

// Both times are shown side by side, so o.quick is set for each text in turn, whichever mode is
// chosen. Everything else in the options stays the same for the two.
void TFScanBus::updateEstimates() {
    wire::MasterOptions o = options();
    const int first = SE_First->value();
    // While the range is being edited "to" may lie below "from"; from 10 to 5 is then estimated as
    // 10 to 10.
    const int last = std::max(first, SE_Last->value());
    o.quick = false;
    RB_Thorough->setText(qText(txt::kThoroughScan).arg(durationText(wire::primaryScanSilentTime(o, first, last))));
    o.quick = true;
    RB_Quick->setText(qText(txt::kQuickScan).arg(durationText(wire::primaryScanSilentTime(o, first, last))));
}

QString TFScanBus::port() const { return CB_Port->currentText().trimmed(); }
int TFScanBus::baudIndex() const { return CB_Baud->currentIndex(); }

// Gives an empty text when no row is current. The upper bound matters when a new scan starts:
// meters_ is emptied before the rows go, and removing a selected row can bring control here
// through setRunning.
QString TFScanBus::chosenAddress() const {
    const int row = SG_Meters->currentRow();
    if (row < 0 || row >= static_cast<int>(meters_.size())) return {};
    const auto& m = meters_[static_cast<std::size_t>(row)];
    // Address 0 is shared by every meter not yet given an address.
    return m.primaryAddress && *m.primaryAddress != 0 ? QString::number(*m.primaryAddress)
                                                      : qText(m.secondary.digits);
}

void TFScanBus::setRunning(bool running) {
    btn_Scan->setEnabled(!running);
    btn_Stop_Scan->setEnabled(running);
    // These stay locked during a scan because the time left is computed from options() at each
    // progress step, which reads the widgets again and has to match what the scan was started
    // with.
    for (QWidget* w : std::initializer_list<QWidget*>{CB_Port, CB_Baud, RB_Primary, RB_Secondary, SE_First, SE_Last,
                                                      RB_Thorough, RB_Quick})
        w->setEnabled(!running);
    btn_Read_Meter->setEnabled(!running && !chosenAddress().isEmpty());
    btn_Assign_Addresses->setEnabled(!running && !meters_.empty());
}

// The meter is stored before its row is inserted: selecting the first row below leads to
// chosenAddress, which looks the row up in meters_.
void TFScanBus::addMeterRow(const wire::FoundMeter& m) {
    meters_.push_back(m);
    const int row = SG_Meters->rowCount();
    SG_Meters->insertRow(row);
    // The first cell shows a primary address even when it is 0, while chosenAddress gives the
    // secondary digits for such a meter. The last cell stays empty until the note is known.
    QString cells[] = {
        m.primaryAddress ? QString::number(*m.primaryAddress) : qText(m.secondary.digits),
        qText(m.header.id), qText(m.header.manufacturer),
        QString::number(m.header.medium) + " " + qText(wire::mediumText(m.header.medium)),
        QString::number(m.header.version), QString()};
    const QString node = inProject ? inProject(baudIndex(), m) : QString();
    // A reference into the array: what is written to the note becomes the text of the last column
    // and also the tooltip of every cell in the row.
    QString& note = cells[5];
    // Being in the project goes before the hint about address 0. A meter without a primary address
    // gets no such hint, since an empty optional does not equal 0.
    if (!node.isEmpty()) note = qText(txt::kInProject).arg(node);
    else if (m.primaryAddress == 0) note = qText(txt::kAddressZeroWhy);
    for (int c = 0; c < 6; ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        // The grey is only a colour: a meter the project holds can still be selected and ticked.
        if (!node.isEmpty()) item->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
        item->setToolTip(note);
        if (c == 0) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Only this cell has a check state, and tickedMeters reads it from here.
            item->setCheckState(Qt::Unchecked);
        }
        SG_Meters->setItem(row, c, item);
    }
    // The first meter found becomes the chosen one, so "Read meter…" has an address as soon as the
    // scan ends.
    if (row == 0) SG_Meters->selectRow(0);
}

void TFScanBus::btn_ScanClick() {
    const bool secondary = RB_Secondary->isChecked();
    const int first = SE_First->value();
    const int last = SE_Last->value();
    // The order of the range matters for a primary scan only. A refusal returns before anything is
    // cleared, so the results of the last scan stay on view.
    if (!secondary && first > last) {
        L_Status->setText(qText(txt::kFirstAfterLast).arg(first).arg(last));
        SE_Last->setFocus();
        return;
    }
    meters_.clear();
    SG_Meters->setRowCount(0);
    M_Problems->clear();
    M_Problems->setVisible(false);
    L_Time_Left->clear();
    // Kept as members for the progress callback, which works out the addresses still to probe from
    // them.
    scanFirst_ = first;
    scanLast_ = last;
    // A range of 0 to 0 makes QProgressBar show a busy bar, used for the secondary search, which
    // has no count of steps known here. Addresses 10 to 20 give 11 steps, both ends included.
    PB_Scan->setRange(0, secondary ? 0 : last - first + 1);
    PB_Scan->setValue(0);
    setRunning(true);
    job_.onProgress = [this](int done, int total, const QString& what) {
        L_Status->setText(qText(txt::kScanning) + what);
        // Without a total there is neither a step to show nor a time left to work out; the status
        // text above is still updated.
        if (total <= 0) return;
        // With 10 to 20 and 4 done, the time left covers 14 to 20. Once all are done the start
        // would lie behind the last address, so no new time is written and the end callback clears
        // the text.
        PB_Scan->setValue(done);
        // What the addresses still to probe take where no meter answers: a
        // meter's read-out adds a fraction of a second, a silent address
        // the whole answer time-out of every probe.
        if (done < total)
            L_Time_Left->setText(qText(txt::kTimeLeft).arg(
                durationText(wire::primaryScanSilentTime(options(), scanFirst_ + done, scanLast_))));
    };
    job_.onFound = [this](const wire::FoundMeter& m) { addMeterRow(m); };
    job_.onProblem = [this](const wire::ScanProblem& p) {
        M_Problems->appendPlainText(qText(p.message));
        M_Problems->setVisible(true);
    };
    // The work fills the result and the end callback reads it. Both hold the shared pointer, so it
    // outlives this method for as long as either of them is kept.
    auto result = std::make_shared<wire::ScanResult>();
    // Port, options and range are read once here and handed over as values; the work itself reads
    // no widget.
    job_.start(utf8Text(port()), options(),
               [secondary, first, last, result](wire::Master& master, wire::MasterObserver& observer) {
                   *result = secondary ? master.scanSecondary(observer) : master.scanPrimary(first, last, observer);
               },
               [this, result](const QString& error) {
                   L_Time_Left->clear();
                   // Leaves the busy state of a secondary search and shows a full bar, however the
                   // scan ended.
                   PB_Scan->setRange(0, 1);
                   PB_Scan->setValue(1);
                   // Counts the meters listed, so those found before a cancel are included.
                   QString count = QString::number(meters_.size()) + qText(txt::kFoundMeters);
                   if (!result->problems.empty()) count += qText(txt::kScanIncomplete);
                   // The first case that applies wins: an error reported by the job, then an error
                   // that stopped the scan, then a cancel. The count, with the note about an
                   // incomplete scan, appears only for a cancelled or finished scan.
                   L_Status->setText(!error.isEmpty() ? qText(txt::kReadFailed) + error
                                     : result->error ? qText(txt::kScanStopped) + qText(result->error->message)
                                     : result->cancelled ? qText(txt::kScanCancelled) + count
                                                         : count);
                   setRunning(false);
               });
}

void TFScanBus::btn_Stop_ScanClick() { job_.cancel(); }

// Gives copies in row order. Reading the item without a null check relies on addMeterRow filling
// every column of a row.
std::vector<wire::FoundMeter> TFScanBus::tickedMeters() const {
    std::vector<wire::FoundMeter> ticked;
    for (int row = 0; row < SG_Meters->rowCount() && row < static_cast<int>(meters_.size()); ++row)
        if (SG_Meters->item(row, 0)->checkState() == Qt::Checked) ticked.push_back(meters_[static_cast<std::size_t>(row)]);
    return ticked;
}

// The addresses the line's meters answer at, as the scan found them, and
// the project's nodes in the group of the baud rate.
std::set<int> TFScanBus::addressesInUse() const {
    // Without the callback the set holds only what the scan found. Meters known by their secondary
    // address alone add nothing to it.
    std::set<int> used = projectAddresses ? projectAddresses(baudIndex()) : std::set<int>{};
    for (const auto& m : meters_)
        if (m.primaryAddress) used.insert(*m.primaryAddress);
    return used;
}

void TFScanBus::btn_Assign_AddressesClick() {
    const std::vector<wire::FoundMeter> ticked = tickedMeters();
    if (ticked.empty()) {
        L_Status->setText(qText(txt::kAssignTickHint));
        return;
    }
    // The window is made at the first use and then kept as a child of this one, so its callbacks
    // are set once.
    if (!assign_) {
        assign_ = new TFAssignAddresses(line_, this);
        assign_->onAssigned = [this](const std::string& secondary, int address) { meterAssigned(secondary, address); };
        assign_->addToNetwork = [this](int baudIndex, std::vector<wire::MeterSelection> meters) {
            // An empty optional means no refusal, and that is also the answer while addAssigned is
            // not set.
            return addAssigned ? addAssigned(baudIndex, std::move(meters)) : std::nullopt;
        };
    }
    // Port, baud rate, meters and used addresses may have changed since the last opening, so they
    // are handed over each time before the window opens.
    assign_->prepare(utf8Text(port()), baudIndex(), ticked, addressesInUse());
    // open() returns at once; new addresses arrive later through onAssigned.
    assign_->open();
}

// The meter keeps its row with its new address.
void TFScanBus::meterAssigned(const std::string& secondary, int address) {
    // Meters are matched by their secondary digits, and the loop goes on after a match, so every
    // row with those digits is changed. A meter at address 0 that is given 7 shows 7, loses its
    // note, and chosenAddress then gives "7" instead of the digits.
    for (std::size_t i = 0; i < meters_.size(); ++i) {
        if (meters_[i].secondary.digits != secondary) continue;
        meters_[i].primaryAddress = static_cast<std::uint8_t>(address);
        SG_Meters->item(static_cast<int>(i), 0)->setText(QString::number(address));
        SG_Meters->item(static_cast<int>(i), 5)->setText(QString());
    }
}

}  // namespace kelvaro::configurator
