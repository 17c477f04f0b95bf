/*
 * Reads one meter over the line and offers its records as variables for the network. btn_ReadClick
 * starts job_; when it ends, the result goes into result_ and showRecords fills the table, with
 * proposals_ holding one entry for each row. The ticks choose rows, and btn_AddClick packs them
 * into a MeterSelection for the addToNetwork callback, which the owner of the window sets.
 * unsaved_ holds from a reading with frames until it is added, replaced by a new reading or given
 * up in reject, which asks first.
 */
#include "configurator/mbus_editor/tfread_meter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "configurator/common/services.h"
#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/line_window.h"
#include "configurator/mbus_editor/messages.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator {

namespace txt = mbus_editor;
namespace wire = core::mbus_wire;
using mbus_editor::commandButton;
using mbus_editor::named;

namespace {

// Type, function and size are always shown and must be values of their tables, as the lookups are
// dereferenced unchecked. The rest appears only when set: storage 1 with unit and tariff 0 adds
// just ", StoNumber 1".
QString variableText(const wire::VariableFields& f) {
    QString t = qText(*core::mbus::tableText(core::mbus::kTypeOfDataTexts, f.type)) + ", " +
                qText(*core::mbus::tableText(core::mbus::kFunctionFieldTexts, f.funField)) + ", Dim " +
                qText(*core::mbus::tableText(core::mbus::kDataSizeTexts, f.dim));
    if (f.unit) t += ", Unit " + QString::number(f.unit);
    if (f.stoNumber) t += ", StoNumber " + QString::number(f.stoNumber);
    if (f.tariff) t += ", Tariff " + QString::number(f.tariff);
    if (f.vife) t += ", VIFE " + qText(*core::mbus::tableText(core::mbus::kVifeTexts, f.vife));
    if (!f.vifAscii.empty()) t += ", \"" + QString::fromLatin1(f.vifAscii.c_str()) + "\"";
    return t;
}

QString valueText(const wire::Record& r) {
    // A number goes before a text, and a record with neither gives an empty cell. Twelve
    // significant digits are kept: 1.234567890123 shows as 1.23456789012.
    if (r.value) return QString::number(*r.value, 'g', 12);
    if (r.text) return QString::fromLatin1(r.text->c_str());
    return {};
}

}  // namespace

TFReadMeter::TFReadMeter(MbusLineService& line, MessageService& messages, QWidget* parent)
    : LineWindow(line, parent, "TFReadMeter", txt::kReadCaption), messages_(messages) {
    buildUi();
    refreshPorts();
}

void TFReadMeter::buildUi() {
    auto* main = new QVBoxLayout(this);
    auto* form = lineForm();
    E_Address = named(new QLineEdit(this), "E_Address");
    form->addRow(qText(txt::kAddressLabel), E_Address);
    main->addLayout(form);
    const RunControls run = addRunControls(main, txt::kRead, {"btn_Read", "btn_Stop_Read", "PB_Read"});
    btn_Read = run.start;
    btn_Stop_Read = run.stop;
    PB_Read = run.progress;

    SG_Records = resultTable("SG_Records", txt::kRecordColumns, {820, 320});
    main->addWidget(SG_Records, 1);
    auto* ticks = new QHBoxLayout;
    btn_Select_All = commandButton(this, "btn_Select_All", txt::kSelectAll);
    btn_Select_None = commandButton(this, "btn_Select_None", txt::kSelectNone);
    CB_Only_Kinds = named(new QCheckBox(qText(txt::kOnlyProjectKinds), this), "CB_Only_Kinds");
    // Stays off until setProjectKinds brings at least one kind to filter by.
    CB_Only_Kinds->setEnabled(false);
    ticks->addWidget(btn_Select_All);
    ticks->addWidget(btn_Select_None);
    ticks->addWidget(CB_Only_Kinds);
    ticks->addStretch(1);
    main->addLayout(ticks);

    auto* node = new QFormLayout;
    E_Description = named(new QLineEdit(this), "E_Description");
    E_Description->setMaxLength(static_cast<int>(core::mbus::kDescrizioneMaxLength));
    node->addRow(qText(txt::kDescriptionLabel), E_Description);
    main->addLayout(node);
    auto* buttons = new QHBoxLayout;
    RB_Node_Primary = named(new QRadioButton(qText(txt::kNodeByPrimary), this), "RB_Node_Primary");
    RB_Node_Secondary = named(new QRadioButton(qText(txt::kNodeBySecondary), this), "RB_Node_Secondary");
    RB_Node_Primary->setChecked(true);
    btn_Add = commandButton(this, "btn_Add", txt::kAddToNetwork);
    btn_Close = commandButton(this, "btn_Close", txt::kClose);
    buttons->addWidget(RB_Node_Primary);
    buttons->addWidget(RB_Node_Secondary);
    buttons->addStretch(1);
    buttons->addWidget(btn_Add);
    buttons->addWidget(btn_Close);
    main->addLayout(buttons);

    connect(btn_Read, &QPushButton::clicked, this, &TFReadMeter::btn_ReadClick);
    connect(btn_Stop_Read, &QPushButton::clicked, this, [this] { job_.cancel(); });
    connect(btn_Add, &QPushButton::clicked, this, &TFReadMeter::btn_AddClick);
    // reject is virtual, so this reaches the override below and its question about a reading not
    // yet added.
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Select_All, &QPushButton::clicked, this, [this] { tickRecords(true); });
    connect(btn_Select_None, &QPushButton::clicked, this, [this] { tickRecords(false); });
    // Switching the filter sets every tick anew, so ticks changed by hand are lost.
    connect(CB_Only_Kinds, &QCheckBox::toggled, this, [this] { tickRecords(true); });
    // Comes last, as it needs the buttons made above. With no reading yet, it leaves Add disabled.
    setRunning(false);
}

void TFReadMeter::setProjectKinds(std::vector<wire::VariableKind> kinds) {
    projectKinds_ = std::move(kinds);
    CB_Only_Kinds->setEnabled(!projectKinds_.empty());
    // A change of state fires toggled and so tickRecords, which is why projectKinds_ is stored
    // first.
    CB_Only_Kinds->setChecked(!projectKinds_.empty());
}

void TFReadMeter::tickRecords(bool all) {
    const bool onlyKinds = CB_Only_Kinds->isChecked() && !projectKinds_.empty();
    // Bounded by both lengths, because they can differ: during a reading the table is already
    // empty while proposals_ still holds the rows of the last one.
    for (int row = 0; row < SG_Records->rowCount() && row < static_cast<int>(proposals_.size()); ++row) {
        const auto& p = proposals_[static_cast<std::size_t>(row)];
        // A row without a proposal is never ticked. With the filter on, the proposal must also be
        // of a kind the project uses.
        const bool tick = all && p && (!onlyKinds || wire::hasKind(projectKinds_, *p));
        SG_Records->item(row, 0)->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
    }
}

void TFReadMeter::reject() {
    // Answering no leaves the window, the reading and the ticks as they are.
    if (unsaved_ && !result_.frames.empty() &&
        !messages_.question(this, qText(txt::kAskLoseReading).arg(qText(
                                      wire::meterDescription(result_.combined.header)))))
        return;
    job_.cancel();
    // The window is kept and opened again, so the flag is cleared; otherwise the next close would
    // ask about a reading already given up.
    unsaved_ = false;
    LineWindow::reject();
}

void TFReadMeter::prefill(const QString& port, int baudIndex, const QString& address) {
    // Set as text, so a port that is not in the list can stand here as well.
    CB_Port->setEditText(port);
    CB_Baud->setCurrentIndex(baudIndex);
    E_Address->setText(address);
}

void TFReadMeter::setRunning(bool running) {
    btn_Read->setEnabled(!running);
    btn_Stop_Read->setEnabled(running);
    // Add also needs a reading with frames, so result_ has to be up to date before this is called.
    btn_Add->setEnabled(!running && !result_.frames.empty());
}

void TFReadMeter::btn_ReadClick() {
    // A bad address ends here, before anything is cleared, so the last reading stays in the table.
    auto address = wire::parseMeterAddress(utf8Text(E_Address->text().trimmed()));
    if (!address) {
        L_Status->setText(qText(txt::kReadFailed) + qText(address.error().message));
        return;
    }
    result_ = {};
    unsaved_ = false;
    SG_Records->setRowCount(0);
    // An empty range makes the bar show that it is busy, as the number of steps is not known.
    PB_Read->setRange(0, 0);
    setRunning(true);
    job_.onProgress = [this](int, int, const QString& what) { L_Status->setText(qText(txt::kReading) + what); };
    // The job fills a result of its own, which both callbacks below keep alive; result_ gets it
    // only when the job has ended.
    auto result = std::make_shared<wire::ReadResult>();
    const wire::MeterAddress a = *address;
    wire::MasterOptions options;
    // currentIndex is -1 when no baud rate is chosen; the first entry of the table is used then.
    options.baud = core::mbus::kBaudRates[static_cast<std::size_t>(std::max(0, CB_Baud->currentIndex()))];
    job_.start(utf8Text(CB_Port->currentText().trimmed()), options,
               [a, result](wire::Master& master, wire::MasterObserver& observer) {
                   *result = a.primary ? master.readPrimary(*a.primary, observer)
                                       : master.readSecondary(a.secondary, observer);
               },
               [this, result, a](const QString& error) {
                   // Taken over even after an error, so frames that did arrive are shown and can
                   // be added.
                   result_ = *result;
                   PB_Read->setRange(0, 1);
                   PB_Read->setValue(1);
                   QString why = error;
                   // An error of the job itself goes first; the one noted in the reading counts
                   // only when the job reports none.
                   if (why.isEmpty() && result_.error) why = qText(result_.error->message);
                   L_Status->setText(why.isEmpty() ? QString::number(result_.combined.records.size()) + qText(txt::kReadDone)
                                                   : qText(txt::kReadFailed) + why);
                   // Proposes the kind of address the meter was read by. `a` is a copy from the
                   // start, so typing in the field meanwhile does not matter.
                   RB_Node_Primary->setChecked(a.primary.has_value());
                   RB_Node_Secondary->setChecked(!a.primary.has_value());
                   showRecords();
                   unsaved_ = !result_.frames.empty();
                   setRunning(false);
               });
}

void TFReadMeter::showRecords() {
    proposals_.clear();
    const auto& records = result_.combined.records;
    SG_Records->setRowCount(static_cast<int>(records.size()));
    for (int row = 0; row < static_cast<int>(records.size()); ++row) {
        const wire::Record& r = records[static_cast<std::size_t>(row)];
        const wire::VariableProposal p = wire::proposeVariable(r);
        // An entry is stored for a record without a proposal too, so that a row number is also the
        // index into proposals_.
        proposals_.push_back(p.fields);
        auto* tick = new QTableWidgetItem;
        // Without flags the tick cannot be changed, so a record the device cannot poll cannot be
        // chosen by hand.
        tick->setFlags(p.fields ? Qt::ItemIsUserCheckable | Qt::ItemIsEnabled : Qt::NoItemFlags);
        tick->setCheckState(Qt::Unchecked);
        SG_Records->setItem(row, 0, tick);
        // Storage, tariff and subunit in short: storage 1, tariff 0, subunit 2 give " s1 t0 u2"
        // after the function name.
        const QString header = qText(wire::functionName(r.function)) + " s" +
                               QString::number(r.storage) + " t" + QString::number(r.tariff) + " u" +
                               QString::number(r.subunit);
        const QString cells[] = {header, qText(r.meaning.quantity), valueText(r),
                                 qText(r.unit),
                                 p.fields ? variableText(*p.fields) : qText(txt::kNoPollPrefix) + qText(p.reason)};
        // Column 0 holds the tick, so the five cells go to columns 1 to 5.
        for (int c = 0; c < 5; ++c) SG_Records->setItem(row, c + 1, new QTableWidgetItem(cells[c]));
    }
    // Only now, since tickRecords needs the items and proposals of all rows.
    tickRecords(true);
    SG_Records->resizeColumnsToContents();
    // A reading without frames leaves the description as it was typed.
    if (!result_.frames.empty()) E_Description->setText(qText(wire::meterDescription(result_.combined.header)));
}

void TFReadMeter::btn_AddClick() {
    wire::MeterSelection meter;
    auto address = wire::parseMeterAddress(utf8Text(E_Address->text().trimmed()));
    meter.byPrimary = RB_Node_Primary->isChecked();
    // Stays 0 when the field holds no primary address, as after a reading by secondary address.
    meter.primaryAddress = address && address->primary ? *address->primary : 0;
    meter.identification = result_.combined.header.id;
    meter.description = utf8Text(E_Description->text());
    for (int row = 0; row < SG_Records->rowCount(); ++row)
        if (SG_Records->item(row, 0)->checkState() == Qt::Checked && proposals_[static_cast<std::size_t>(row)])
            meter.variables.push_back(*proposals_[static_cast<std::size_t>(row)]);
    if (meter.variables.empty()) {
        L_Status->setText(qText(txt::kNothingTicked));
        return;
    }
    if (!addToNetwork) return;
    // A text means refused: the reading stays and unsaved_ remains set, so the user can change the
    // address kind or the ticks and add again.
    if (auto refused = addToNetwork(CB_Baud->currentIndex(), meter)) {
        L_Status->setText(*refused);
        return;
    }
    // The reading is in the network now, so closing no longer asks. It stays on show.
    unsaved_ = false;
    L_Status->setText(qText(txt::kAdded) + E_Description->text());
}

}  // namespace kelvaro::configurator
