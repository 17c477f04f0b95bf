/*
 * Runs the check of a whole network in the background and shows what it finds as a tree of nodes
 * and variables. start() hands a cloned network to job_ together with an observer that posts each
 * finding back through job_, so addNodeRow() and addUnexpectedRow() fill the tree while the run
 * goes on. The closing callback stores the result and calls finished(), which sums it up.
 * verifiedPort_ is empty until a run ends without error, and it unlocks the report that
 * reportHtml() builds and saveReport() writes.
 */
#include "configurator/mbus_editor/verify_window.h"

#include <QDateTime>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configurator/common/services.h"
#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/messages.h"
#include "core/mbus_wire/commissioning_report.h"
#include "core/util/atomic_file.h"
#include "core/util/path_text.h"

namespace kelvaro::configurator {

namespace txt = mbus_editor;
namespace wire = core::mbus_wire;

using mbus_editor::commandButton;
using mbus_editor::named;

namespace {

// Passes the verify's reports to the window's thread.
class PostingVerifyObserver : public wire::VerifyObserver {
public:
    // The callbacks are not called on the verifying thread. Each report copies its callback into
    // the posted closure, so a closure that runs late does not need this observer to exist any
    // more.
    PostingVerifyObserver(MbusJob& job, std::function<void(const wire::NodeCheck&)> node,
                          std::function<void(const wire::UnexpectedMeter&)> stranger)
        : job_(job), node_(std::move(node)), stranger_(std::move(stranger)) {}
    // The text is converted into the closure because `what` is only a reference and may be gone
    // when the closure runs. onProgress is looked up at that moment too, and an empty one is
    // skipped.
    void progress(int done, int total, const std::string& what) override {
        MbusJob* job = &job_;
        job_.post([job, done, total, text = qText(what)] {
            if (job->onProgress) job->onProgress(done, total, text);
        });
    }
    // The check is captured by value, since the caller's object need not outlive this call.
    void nodeChecked(const wire::NodeCheck& check) override { job_.post([f = node_, check] { f(check); }); }
    void unexpectedFound(const wire::UnexpectedMeter& meter) override {
        job_.post([f = stranger_, meter] { f(meter); });
    }

private:
    // Only referred to, so the job must outlive the observer, and also the closures progress() has
    // posted.
    MbusJob& job_;
    std::function<void(const wire::NodeCheck&)> node_;
    std::function<void(const wire::UnexpectedMeter&)> stranger_;
};

// Keeps the place as a three-number list in the user data of column 0, which the double-click
// handler in buildUi() reads back in the same order. Variable -1 means the node itself: the row of
// node 5 in group 2 carries {2, 5, -1}.
void setPlace(QTreeWidgetItem* item, int group, int node, int variable) {
    item->setData(0, Qt::UserRole, QVariantList{group, node, variable});
}

// An item counts only the columns that were given data, so the texts have to be set before this is
// called or their columns stay uncoloured.
void markBad(QTreeWidgetItem* item, bool bad) {
    if (!bad) return;
    for (int c = 0; c < item->columnCount(); ++c) item->setForeground(c, QBrush(QColor(0xB0, 0, 0)));
}

// A node that sent no header gives an empty text. Otherwise manufacturer "ABC", id "12345678" and
// a medium text "Water" give "ABC 12345678 (Water)".
QString identificationText(const wire::AnswerHeader& h) {
    if (!h.present) return {};
    return qText(h.manufacturer + " " + h.id + " (" + wire::mediumText(h.medium) + ")");
}

}  // namespace

VerifyWindow::VerifyWindow(MbusLineService& line, FileDialogService& files, QWidget* parent)
    : LineWindow(line, parent, "VerifyWindow", txt::kVerifyCaption), files_(files) {
    buildUi();
    refreshPorts();
}

void VerifyWindow::buildUi() {
    auto* main = new QVBoxLayout(this);
    QFormLayout* form = lineForm();
    form->setRowVisible(CB_Baud, false);  // each group is read at its own rate
    main->addLayout(form);
    const RunControls run = addRunControls(main, txt::kVerify, {"btn_Verify", "btn_Stop_Verify", "PB_Verify"});
    btn_Verify = run.start;
    btn_Stop_Verify = run.stop;
    PB_Verify = run.progress;
    TV_Results = named(new QTreeWidget(this), "TV_Results");
    QStringList headers;
    for (const char* h : txt::kVerifyColumns) headers << qText(h);
    TV_Results->setHeaderLabels(headers);
    TV_Results->setMinimumSize(680, 300);
    TV_Results->setToolTip(qText(txt::kVerifyHint));
    main->addWidget(TV_Results, 1);
    L_Summary = named(new QLabel(this), "L_Summary");
    L_Summary->setWordWrap(true);
    QFont bold = L_Summary->font();
    bold.setBold(true);
    L_Summary->setFont(bold);
    main->addWidget(L_Summary);
    auto* buttons = new QHBoxLayout;
    btn_Save_Report = commandButton(this, "btn_Save_Report", txt::kSaveReport);
    btn_Close = commandButton(this, "btn_Close", txt::kClose);
    buttons->addWidget(btn_Save_Report);
    buttons->addStretch(1);
    buttons->addWidget(btn_Close);
    main->addLayout(buttons);

    connect(btn_Verify, &QPushButton::clicked, this, &VerifyWindow::start);
    // The buttons are left alone here; they return to the idle state in finished(), when the job
    // reports its end.
    connect(btn_Stop_Verify, &QPushButton::clicked, this, [this] { job_.cancel(); });
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Save_Report, &QPushButton::clicked, this, [this] {
        const QString file = files_.saveFile(this, qText(txt::kSaveReportCaption), qText(core::util::utf8FromPath(projectDir_)),
                                             qText(txt::kReportFilter));
        // An empty name means the file dialog was cancelled, so the status line keeps its text.
        if (file.isEmpty()) return;
        const QString error = saveReport(file);
        L_Status->setText(error.isEmpty() ? qText(txt::kReportSaved) + file : qText(txt::kReportNotSaved) + error);
    });
    connect(TV_Results, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const QVariantList place = item->data(0, Qt::UserRole).toList();
        // Rows of unexpected meters are given no place, so their list is empty and the
        // double-click ends here.
        if (place.size() != 3 || !onShowItem) return;
        onShowItem({place[0].toInt(), place[1].toInt(), place[2].toInt()});
    });
    resize(760, 520);
    setRunning(false);
}

void VerifyWindow::setNetwork(const core::mbus::TMBusNetwork& network, const std::filesystem::path& projectDir) {
    network_ = network.clone();
    projectDir_ = projectDir;
}

void VerifyWindow::setRunning(bool running) {
    btn_Verify->setEnabled(!running);
    btn_Stop_Verify->setEnabled(running);
    CB_Port->setEnabled(!running);
    // Reads verifiedPort_, so that has to be set before setRunning(false) is called for the report
    // to become available.
    btn_Save_Report->setEnabled(!running && !verifiedPort_.isEmpty());
}

// Everything the previous run left is cleared first, verifiedPort_ included, so after a failed run
// no report can be saved from older results.
void VerifyWindow::start() {
    result_ = {};
    TV_Results->clear();
    L_Summary->clear();
    verifiedPort_.clear();
    PB_Verify->setRange(0, 1);
    PB_Verify->setValue(0);
    setRunning(true);
    job_.onProgress = [this](int done, int total, const QString& what) {
        // A total of 0 would give the range 0..0, which Qt draws as an endless busy bar, so the
        // upper end is at least 1.
        PB_Verify->setRange(0, std::max(total, 1));
        PB_Verify->setValue(done);
        L_Status->setText(qText(txt::kVerifying) + what);
    };
    // The worker gets its own clone, and it fills *result instead of result_, so it shares no data
    // with the window during the run. Shared ownership keeps both objects alive until the last
    // closure that holds them is gone.
    auto network = std::make_shared<core::mbus::TMBusNetwork>(network_.clone());
    auto result = std::make_shared<wire::VerifyResult>();
    // Read here and not in the worker, because widgets may only be touched on the GUI thread. The
    // line options are likewise worked out when the closure is created.
    const QString port = CB_Port->currentText().trimmed();
    when_ = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    job_.startOnLine(
        utf8Text(port),
        [this, network, result, options = lineOptions({}, utf8Text(port))](wire::BytePort& line,
                                                                               const std::atomic<bool>& cancel) {
            // Both row callbacks change the tree; that works only because the observer posts them
            // instead of calling them from this thread.
            PostingVerifyObserver observer(
                job_, [this](const wire::NodeCheck& c) { addNodeRow(c); },
                [this](const wire::UnexpectedMeter& m) { addUnexpectedRow(m); });
            *result = wire::verifyNetwork(line, *network, options, observer, &cancel);
            // An empty text means that the run itself had no error. Nodes that failed and other
            // problems are carried in *result.
            return QString();
        },
        [this, result, port](const QString& error) {
            // The result is taken even after an error, so that finished() can sum up what was read
            // until then. verifiedPort_ must be set before finished(), which enables the report
            // button by it.
            result_ = *result;
            if (error.isEmpty()) verifiedPort_ = port;
            finished(error);
        });
}

void VerifyWindow::addNodeRow(const wire::NodeCheck& c) {
    auto* item = new QTreeWidgetItem(TV_Results);
    item->setText(0, qText(wire::nodeAddressText(c) + " - " + c.description));
    item->setText(1, qText(std::string(wire::statusText(c.status))));
    item->setText(2, identificationText(c.header));
    item->setText(3, qText(c.detail));
    setPlace(item, static_cast<int>(c.group), static_cast<int>(c.node), -1);
    markBad(item, !c.ok());
    for (const wire::VariableCheck& v : c.variables) {
        auto* child = new QTreeWidgetItem(item);
        child->setText(0, qText(v.description));
        child->setText(1, qText(v.found ? txt::kFound : txt::kNotFound));
        // Column 2 stays empty for a variable, as the identification belongs to its node. A value
        // is shown only when the variable was found.
        child->setText(3, v.found ? qText(wire::variableValueText(v)) : QString());
        setPlace(child, static_cast<int>(c.group), static_cast<int>(c.node), static_cast<int>(v.variable));
        markBad(child, !v.found);
    }
    // Nodes with a fault are opened so that their missing variables are seen at once; good ones
    // stay folded.
    item->setExpanded(!c.ok());
    fitColumns();
}

// The last column is left out because the tree's header stretches it over the remaining width.
void VerifyWindow::fitColumns() {
    for (int c = 0; c < TV_Results->columnCount() - 1; ++c) TV_Results->resizeColumnToContents(c);
}

// The meter has no node in the project, so column 0 shows the rate it answered at, such as "2400
// baud", and no place is stored.
void VerifyWindow::addUnexpectedRow(const wire::UnexpectedMeter& m) {
    auto* item = new QTreeWidgetItem(TV_Results);
    item->setText(0, QString::number(m.baud) + " baud");
    item->setText(1, qText(txt::kNotInProject));
    item->setText(2, identificationText(m.meter.header));
    markBad(item, true);
    fitColumns();
}

// The bar is filled however the run ended. The status line lists the error first, if there is one,
// then each problem on a line of its own.
void VerifyWindow::finished(const QString& error) {
    PB_Verify->setRange(0, 1);
    PB_Verify->setValue(1);
    const QString summary = qText(wire::verifySummary(result_));
    L_Summary->setText(summary);
    QStringList status;
    if (!error.isEmpty()) status << qText(txt::kVerifyFailed) + error;
    for (const std::string& p : result_.problems) status << qText(p);
    L_Status->setText(status.join('\n'));
    setRunning(false);
}

// The heading's time is the start of the run and its port is the one that run used, whatever the
// port list shows by now.
std::string VerifyWindow::reportHtml() const {
    wire::ReportHeading heading;
    heading.title = network_.Title;
    heading.when = utf8Text(when_);
    heading.port = utf8Text(verifiedPort_);
    heading.update = wire::lastUpdateIn(projectDir_ / "bin");
    return wire::commissioningReportHtml(network_, result_, heading);
}

QString VerifyWindow::saveReport(const QString& file) {
    const std::string html = reportHtml();
    // Only the ending decides, in upper or lower case: "Report.PDF" becomes a PDF, while
    // "report.htm" or a name without an ending gets the HTML text.
    if (file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) return writeHtmlAsPdf(html, file);
    auto written = core::util::writeFileAtomic(core::util::pathFromUtf8(utf8Text(file)), html);
    return written ? QString() : qText(written.error().message);
}

QString writeHtmlAsPdf(const std::string& html, const QString& file) {
    QPdfWriter writer(file);
    if (!writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                          QPageLayout::Millimeter)))
        return QStringLiteral("the page layout was refused");
    // Has to precede print(), which lays the text out in the writer's dots. A4 with margins of 15
    // mm leaves 180 x 267 mm for it.
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("Commissioning report"));
    QTextDocument document;
    document.setHtml(qText(html));
    document.print(&writer);
    // print() returns no status, so the outcome is judged by the file: a missing or empty one
    // counts as an error.
    QFile written(file);
    if (!written.exists() || written.size() == 0) return file + QStringLiteral(": nothing was written");
    return {};
}

}  // namespace kelvaro::configurator
