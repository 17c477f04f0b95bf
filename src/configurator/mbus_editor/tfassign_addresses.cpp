/*
 * Gives a list of found meters consecutive free primary addresses over the line and reports how
 * each one went. prepare must come first: it stores the port, the meters and the addresses in use,
 * and replan turns the start value into a plan and fills the table. startAssigning then works
 * through that plan in a background job, whose results come back through posted calls to
 * showResult. Meters, plan, results and table rows are parallel: index i means the same meter in
 * each. addAssigned finally hands the verified meters to the network callback.
 */
#include "configurator/mbus_editor/tfassign_addresses.h"

#include <algorithm>
#include <memory>

#include <QHBoxLayout>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/messages.h"
#include "core/mbus/value_tables.h"

namespace kelvaro::configurator {

namespace txt = mbus_editor;
namespace wire = core::mbus_wire;

using mbus_editor::commandButton;
using mbus_editor::named;

namespace {

// The order must match the cells array in replan, which fills columns 0 to 4 by position.
enum Column { kId, kManufacturer, kNow, kNew, kResult };

// A meter without a known primary address shows a dash, so it can't be mistaken for one at address
// 0.
QString addressNow(const wire::FoundMeter& m) {
    return m.primaryAddress ? QString::number(*m.primaryAddress) : QStringLiteral("—");
}

}  // namespace

TFAssignAddresses::TFAssignAddresses(MbusLineService& line, QWidget* parent)
    : LineWindow(line, parent, "TFAssignAddresses", txt::kAssignCaption) {
    buildUi();
}

void TFAssignAddresses::buildUi() {
    auto* main = new QVBoxLayout(this);
    auto* start = new QHBoxLayout;
    SE_Start = named(new QSpinBox(this), "SE_Start");
    // The lower bound is 1, so 0 can't be chosen as a start.
    SE_Start->setRange(1, wire::kMaxPrimaryAddress);
    SE_Start->setAccessibleName(qText(txt::kAssignStartLabel));
    start->addWidget(new QLabel(qText(txt::kAssignStartLabel), this));
    start->addWidget(SE_Start);
    start->addStretch(1);
    main->addLayout(start);
    L_Plan = named(new QLabel(this), "L_Plan");
    L_Plan->setWordWrap(true);
    main->addWidget(L_Plan);
    SG_Assign = resultTable("SG_Assign", txt::kAssignColumns, {600, 330});
    main->addWidget(SG_Assign, 1);
    const RunControls run = addRunControls(main, txt::kAssign, {"btn_Assign", "btn_Stop_Assign", "PB_Assign"});
    btn_Assign = run.start;
    btn_Stop_Assign = run.stop;
    PB_Assign = run.progress;
    auto* buttons = new QHBoxLayout;
    btn_Add_Assigned = commandButton(this, "btn_Add_Assigned", txt::kAddToNetwork);
    btn_Close = commandButton(this, "btn_Close", txt::kClose);
    buttons->addWidget(btn_Add_Assigned);
    buttons->addStretch(1);
    buttons->addWidget(btn_Close);
    main->addLayout(buttons);

    connect(SE_Start, qOverload<int>(&QSpinBox::valueChanged), this, &TFAssignAddresses::replan);
    connect(btn_Assign, &QPushButton::clicked, this, &TFAssignAddresses::startAssigning);
    // The flag is for the closing message, which must tell a stop from a normal end. Cancelling is
    // a request: the loop in startAssigning looks for it before each meter.
    connect(btn_Stop_Assign, &QPushButton::clicked, this, [this] {
        stopped_ = true;
        job_.cancel();
    });
    connect(btn_Add_Assigned, &QPushButton::clicked, this, &TFAssignAddresses::addAssigned);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    // Touches the buttons and the start field, so it comes after all of them exist. With no plan
    // yet, the assign button starts disabled.
    setRunning(false);
}

void TFAssignAddresses::prepare(const std::string& port, int baudIndex, std::vector<wire::FoundMeter> meters,
                                std::set<int> inUse) {
    port_ = port;
    baudIndex_ = baudIndex;
    meters_ = std::move(meters);
    inUse_ = std::move(inUse);
    // One empty slot per meter; replan and showResult index this list by row, so its size must
    // follow the meters.
    results_.assign(meters_.size(), std::nullopt);
    L_Status->clear();
    PB_Assign->setValue(0);
    // Keeps setValue from triggering replan. The explicit call below then runs exactly once, also
    // when the value did not change and no signal would have come.
    const QSignalBlocker quiet(SE_Start);
    // Asks for a single address from 1 upwards; with 1 and 2 in use, the start becomes 3. If none
    // is free, the start falls back to 1.
    const auto firstFree = wire::consecutiveAddresses(1, 1, inUse_);
    SE_Start->setValue(firstFree.empty() ? 1 : firstFree[0]);
    replan();
}

// The addresses from the first one on, and what was skipped for being in use.
void TFAssignAddresses::replan() {
    // May hold fewer addresses than there are meters. The rows beyond its end keep an empty
    // new-address cell and are left out of the run.
    plan_ = wire::consecutiveAddresses(SE_Start->value(), meters_.size(), inUse_);
    SG_Assign->setRowCount(static_cast<int>(meters_.size()));
    for (std::size_t i = 0; i < meters_.size(); ++i) {
        const auto& m = meters_[i];
        const QString cells[] = {qText(m.header.id), qText(m.header.manufacturer),
                                 addressNow(m), i < plan_.size() ? QString::number(plan_[i]) : QString(),
                                 results_[i] ? qText(results_[i]->message) : QString()};
        // The table owns its items and deletes the one it replaces, so refilling on every replan
        // does not pile them up.
        for (int c = 0; c < 5; ++c) SG_Assign->setItem(static_cast<int>(i), c, new QTableWidgetItem(cells[c]));
    }
    QStringList skipped;
    // Only addresses between the start and the last planned one were passed over. With start 5,
    // plan 5, 7, 8 and 6 and 9 in use, 6 is listed and 9 is not. The check for an empty plan
    // protects back().
    if (!plan_.empty())
        for (const int a : inUse_)
            if (a >= SE_Start->value() && a < plan_.back()) skipped << QString::number(a);
    QString text = meters_.empty() ? qText(txt::kAssignTickHint) : qText(txt::kAssignPlan).arg(plan_.size());
    // Replaces the text above when addresses run out. With no meters, 0 < 0 is false and the hint
    // stays.
    if (plan_.size() < meters_.size()) text = qText(txt::kAssignTooFew).arg(plan_.size()).arg(meters_.size());
    if (!skipped.isEmpty()) text += QLatin1Char('\n') + qText(txt::kAssignSkipped).arg(skipped.join(QStringLiteral(", ")));
    L_Plan->setText(text);
    // The plan may have become empty or filled again, which decides whether the assign button is
    // enabled.
    setRunning(job_.running());
}

// The start field is locked during a run because showResult reads the plan by row, and a new plan
// would shift the addresses under it.
void TFAssignAddresses::setRunning(bool running) {
    btn_Assign->setEnabled(!running && !plan_.empty());
    btn_Stop_Assign->setEnabled(running);
    SE_Start->setEnabled(!running);
    btn_Add_Assigned->setEnabled(!running && std::any_of(results_.begin(), results_.end(), [](const auto& r) {
                                     return r && r->verified();
                                 }));
}

// One meter after the other on the job's thread; each result is shown as it comes.
void TFAssignAddresses::startAssigning() {
    std::vector<std::pair<wire::MeterTarget, int>> work;
    // Each meter is targeted by its secondary address, with the primary left empty, as its present
    // primary may be unknown.
    for (std::size_t i = 0; i < plan_.size(); ++i) work.push_back({{std::nullopt, meters_[i].secondary}, plan_[i]});
    results_.assign(meters_.size(), std::nullopt);
    stopped_ = false;
    PB_Assign->setRange(0, static_cast<int>(work.size()));
    PB_Assign->setValue(0);
    setRunning(true);
    // Shared because the posted calls and the closing callback both use the counter after this
    // function has returned.
    auto verified = std::make_shared<int>(0);
    wire::MasterOptions options;
    // A negative index is raised to 0, the first entry of the table.
    options.baud = core::mbus::kBaudRates[static_cast<std::size_t>(std::max(0, baudIndex_))];
    // The work list is captured by value, since the local one is gone before the job ends.
    job_.start(port_, options,
               [this, work, verified](wire::Master& master, wire::MasterObserver&) {
                   wire::MeterSetup setup(master);
                   for (std::size_t i = 0; i < work.size() && !master.cancelled(); ++i) {
                       // Widgets are changed inside posted calls, never directly in this loop,
                       // because it runs on the job's thread.
                       job_.post([this, i, n = work.size()] {
                           // Shows the number of meters finished so far: 0 while the first is
                           // handled, 4 during the fifth. The closing callback fills the bar.
                           PB_Assign->setValue(static_cast<int>(i));
                           L_Status->setText(qText(txt::kAssigning).arg(SG_Assign->item(static_cast<int>(i), kId)->text())
                                                 .arg(i + 1)
                                                 .arg(n));
                       });
                       const wire::SetupResult r = setup.setPrimaryAddress(work[i].first, work[i].second, false);
                       // The result is copied into the call, as the loop may have moved on by the
                       // time it runs.
                       job_.post([this, i, r, verified] {
                           *verified += r.verified();
                           showResult(i, r);
                       });
                   }
               },
               [this, verified, total = work.size()](const QString& error) {
                   PB_Assign->setValue(PB_Assign->maximum());
                   const QString done = qText(txt::kAssignDone).arg(*verified).arg(total);
                   // An error outranks a stop, and a stop outranks the plain summary. After a stop
                   // the count is still given, as meters already handled keep their result.
                   L_Status->setText(!error.isEmpty() ? qText(txt::kReadFailed) + error
                                     : stopped_          ? qText(txt::kAssignCancelled) + done
                                                         : done);
                   // Besides unlocking the controls, this looks through the results again and
                   // enables adding if one is verified.
                   setRunning(false);
               });
}

void TFAssignAddresses::showResult(std::size_t row, const wire::SetupResult& r) {
    results_[row] = r;
    const int i = static_cast<int>(row);
    SG_Assign->item(i, kResult)->setText(r.verified() ? qText(txt::kAssignVerified).arg(plan_[row])
                                                      : qText(r.message));
    // The tip carries the full message in both cases, as the cell of a verified meter shows only
    // the short text.
    SG_Assign->item(i, kResult)->setToolTip(qText(r.message));
    if (r.verified()) {
        // Stored on the meter as well as in the cell, so a later replan still shows the new
        // address as the current one.
        meters_[row].primaryAddress = plan_[row];
        SG_Assign->item(i, kNow)->setText(QString::number(plan_[row]));
        // The callback is optional. It identifies the meter by its secondary address, which does
        // not depend on the primary just set.
        if (onAssigned) onAssigned(meters_[row].secondary.digits, plan_[row]);
    }
}

// The meters that answer at their new address, with the variables their
// answer there offers, as nodes by primary address.
void TFAssignAddresses::addAssigned() {
    std::vector<wire::MeterSelection> selection;
    for (std::size_t i = 0; i < results_.size(); ++i) {
        // Leaves out meters that were not reached as well as those that were tried but not
        // verified.
        if (!results_[i] || !results_[i]->verified()) continue;
        wire::MeterSelection meter;
        meter.byPrimary = true;
        meter.primaryAddress = plan_[i];
        meter.identification = results_[i]->meter.id;
        meter.description = wire::meterDescription(results_[i]->meter);
        // A record for which no variable can be proposed is skipped; the meter is still added, if
        // need be with no variables.
        for (const wire::Record& record : results_[i]->answer.records)
            if (const auto p = wire::proposeVariable(record); p.fields) meter.variables.push_back(*p.fields);
        selection.push_back(std::move(meter));
    }
    if (selection.empty()) {
        L_Status->setText(qText(txt::kAssignNothingToAdd));
        return;
    }
    // Taken now because the selection is moved away on the next line and could no longer be
    // counted.
    const std::size_t count = selection.size();
    // A returned text is a refusal and is shown as it stands; otherwise the number of meters is
    // reported.
    const auto refused = addToNetwork ? addToNetwork(baudIndex_, std::move(selection)) : std::nullopt;
    L_Status->setText(refused ? *refused : qText(txt::kAssignAdded).arg(count));
}

}  // namespace kelvaro::configurator
