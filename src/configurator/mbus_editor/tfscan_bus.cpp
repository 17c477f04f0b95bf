#include "configurator/mbus_editor/tfscan_bus.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QButtonGroup>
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
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator {

namespace txt = mbus_editor;
namespace wire = core::mbus_wire;

using mbus_editor::commandButton;
using mbus_editor::named;
using mbus_editor::q;

TFScanBus::TFScanBus(MbusLineService& line, QWidget* parent)
    : LineWindow(line, parent, "TFScanBus", txt::kScanCaption) {
    buildUi();
    refreshPorts();
}

void TFScanBus::buildUi() {
    auto* main = new QVBoxLayout(this);
    auto* form = lineForm();
    auto* range = new QHBoxLayout;
    RB_Primary = named(new QRadioButton(q(txt::kPrimaryScan), this), "RB_Primary");
    RB_Primary->setChecked(true);
    SE_First = named(new QSpinBox(this), "SE_First");
    SE_Last = named(new QSpinBox(this), "SE_Last");
    SE_First->setRange(0, wire::kMaxPrimaryAddress);
    SE_Last->setRange(0, wire::kMaxPrimaryAddress);
    SE_Last->setValue(wire::kMaxPrimaryAddress);
    SE_First->setAccessibleName(q(txt::kFromLabel));
    SE_Last->setAccessibleName(q(txt::kToLabel));
    range->addWidget(RB_Primary);
    range->addWidget(new QLabel(q(txt::kFromLabel), this));
    range->addWidget(SE_First);
    range->addWidget(new QLabel(q(txt::kToLabel), this));
    range->addWidget(SE_Last);
    range->addStretch(1);
    RB_Secondary = named(new QRadioButton(q(txt::kSecondaryScan), this), "RB_Secondary");
    main->addLayout(form);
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

    const RunControls run = addRunControls(main, txt::kScan, {"btn_Scan", "btn_Stop_Scan", "PB_Scan"});
    btn_Scan = run.start;
    btn_Stop_Scan = run.stop;
    PB_Scan = run.progress;

    SG_Meters = resultTable("SG_Meters", txt::kMeterColumns, {560, 240});
    SG_Meters->setSelectionBehavior(QAbstractItemView::SelectRows);
    SG_Meters->setSelectionMode(QAbstractItemView::SingleSelection);
    main->addWidget(SG_Meters, 1);
    // What the scan could not read: addresses with garbled answers, parts
    // of the search the line did not let finish.
    M_Problems = named(new QPlainTextEdit(this), "M_Problems");
    M_Problems->setReadOnly(true);
    M_Problems->setMaximumHeight(90);
    M_Problems->setVisible(false);
    main->addWidget(M_Problems);

    auto* buttons = new QHBoxLayout;
    btn_Read_Meter = commandButton(this, "btn_Read_Meter", txt::kReadMeterButton);
    btn_Close = commandButton(this, "btn_Close", txt::kClose);
    buttons->addWidget(btn_Read_Meter);
    buttons->addStretch(1);
    buttons->addWidget(btn_Close);
    main->addLayout(buttons);

    connect(btn_Scan, &QPushButton::clicked, this, &TFScanBus::btn_ScanClick);
    connect(btn_Stop_Scan, &QPushButton::clicked, this, &TFScanBus::btn_Stop_ScanClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Read_Meter, &QPushButton::clicked, this, [this] {
        if (onRead && !chosenAddress().isEmpty()) onRead(chosenAddress());
    });
    connect(SG_Meters, &QTableWidget::itemSelectionChanged, this, [this] { setRunning(job_.running()); });
    for (QSpinBox* box : {SE_First, SE_Last})
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &TFScanBus::updateEstimates);
    connect(CB_Baud, qOverload<int>(&QComboBox::currentIndexChanged), this, &TFScanBus::updateEstimates);
    updateEstimates();
    setRunning(false);
}

wire::MasterOptions TFScanBus::options() const {
    wire::MasterOptions o;
    o.baud = core::mbus::kBaudRates[static_cast<std::size_t>(std::max(0, baudIndex()))];
    o.quick = RB_Quick->isChecked();
    return o;
}

namespace {

QString durationText(std::chrono::microseconds time) {
    const long long seconds = (time.count() + 999'999) / 1'000'000;
    if (seconds < 60) return QString::number(seconds) + " s";
    return QString::number(seconds / 60) + " min " + QString::number(seconds % 60) + " s";
}

}  // namespace

void TFScanBus::updateEstimates() {
    wire::MasterOptions o = options();
    const int first = SE_First->value();
    const int last = std::max(first, SE_Last->value());
    o.quick = false;
    RB_Thorough->setText(q(txt::kThoroughScan).arg(durationText(wire::primaryScanSilentTime(o, first, last))));
    o.quick = true;
    RB_Quick->setText(q(txt::kQuickScan).arg(durationText(wire::primaryScanSilentTime(o, first, last))));
}

QString TFScanBus::port() const { return CB_Port->currentText().trimmed(); }
int TFScanBus::baudIndex() const { return CB_Baud->currentIndex(); }

QString TFScanBus::chosenAddress() const {
    const int row = SG_Meters->currentRow();
    if (row < 0 || row >= static_cast<int>(meters_.size())) return {};
    const auto& m = meters_[static_cast<std::size_t>(row)];
    return m.primaryAddress ? QString::number(*m.primaryAddress) : QString::fromStdString(m.secondary.digits);
}

void TFScanBus::setRunning(bool running) {
    btn_Scan->setEnabled(!running);
    btn_Stop_Scan->setEnabled(running);
    for (QWidget* w : std::initializer_list<QWidget*>{CB_Port, CB_Baud, RB_Primary, RB_Secondary, SE_First, SE_Last,
                                                      RB_Thorough, RB_Quick})
        w->setEnabled(!running);
    btn_Read_Meter->setEnabled(!running && !chosenAddress().isEmpty());
}

void TFScanBus::addMeterRow(const wire::FoundMeter& m) {
    meters_.push_back(m);
    const int row = SG_Meters->rowCount();
    SG_Meters->insertRow(row);
    const QString cells[] = {
        m.primaryAddress ? QString::number(*m.primaryAddress) : QString::fromStdString(m.secondary.digits),
        QString::fromStdString(m.header.id), QString::fromStdString(m.header.manufacturer),
        QString::number(m.header.medium) + " " + QString::fromStdString(wire::mediumText(m.header.medium)),
        QString::number(m.header.version)};
    for (int c = 0; c < 5; ++c) SG_Meters->setItem(row, c, new QTableWidgetItem(cells[c]));
    if (row == 0) SG_Meters->selectRow(0);
}

void TFScanBus::btn_ScanClick() {
    meters_.clear();
    SG_Meters->setRowCount(0);
    M_Problems->clear();
    M_Problems->setVisible(false);
    const bool secondary = RB_Secondary->isChecked();
    const int first = SE_First->value();
    const int last = std::max(first, SE_Last->value());
    PB_Scan->setRange(0, secondary ? 0 : last - first + 1);
    PB_Scan->setValue(0);
    setRunning(true);
    job_.onProgress = [this](int done, int total, const QString& what) {
        if (total > 0) PB_Scan->setValue(done);
        L_Status->setText(q(txt::kScanning) + what);
    };
    job_.onFound = [this](const wire::FoundMeter& m) { addMeterRow(m); };
    job_.onProblem = [this](const wire::ScanProblem& p) {
        M_Problems->appendPlainText(QString::fromStdString(p.message));
        M_Problems->setVisible(true);
    };
    auto result = std::make_shared<wire::ScanResult>();
    job_.start(port().toStdString(), options(),
               [secondary, first, last, result](wire::Master& master, wire::MasterObserver& observer) {
                   *result = secondary ? master.scanSecondary(observer) : master.scanPrimary(first, last, observer);
               },
               [this, result](const QString& error) {
                   PB_Scan->setRange(0, 1);
                   PB_Scan->setValue(1);
                   QString count = QString::number(meters_.size()) + q(txt::kFoundMeters);
                   if (!result->problems.empty()) count += q(txt::kScanIncomplete);
                   L_Status->setText(!error.isEmpty() ? q(txt::kReadFailed) + error
                                     : result->error ? q(txt::kScanStopped) + QString::fromStdString(result->error->message)
                                     : result->cancelled ? q(txt::kScanCancelled) + count
                                                         : count);
                   setRunning(false);
               });
}

void TFScanBus::btn_Stop_ScanClick() { job_.cancel(); }

}  // namespace kelvaro::configurator
