/*
 * Builds the page of four check boxes, turns their state into the updater's arguments, and
 * composes the updater's path. Every toggle goes through updateExecute, as does setWriteRequired,
 * so Execute follows both the boxes and the rule in force. A front-end reads tokens() for the
 * command line, passes controls() to be blocked during a run, and reports through showResult.
 */
#include "configurator/update/update_options.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/common/widget_kit.h"
#include "configurator/update/messages.h"

namespace kelvaro::configurator {

namespace msg = update::messages;

UpdateOptionsPage::UpdateOptionsPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Panel1"));

    auto* title = makeLabel(this, "Label7", msg::kOptionsTitle);
    makeBold(title, 1.2);
    firm_ = makeCheckBox(this, "CB_Firm", msg::kFirmware);
    readFirm_ = makeCheckBox(this, "CB_RFirm", msg::kReadFirmware);
    proj_ = makeCheckBox(this, "CB_Proj", msg::kProject);
    readProj_ = makeCheckBox(this, "CB_RProj", msg::kReadProject);
    summary_ = makeLabel(this, "LSummary", {});
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The page takes the first page's size; a long path must not widen it,
    // and the lines have their room before they are filled in.
    summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Room for three lines: at a line spacing of 16 pixels the label is at least 48 high.
    summary_->setMinimumHeight(3 * summary_->fontMetrics().lineSpacing());
    result_ = makeLabel(this, "LResult", {});
    makeBold(result_);
    result_->setMinimumHeight(result_->fontMetrics().lineSpacing());
    // A failure names the report by its whole path: wrapped, never widening
    // the page, and selectable to be copied.
    result_->setWordWrap(true);
    result_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    execute_ = makeButton(this, "LbButton4", msg::kExecute);
    // Enter presses Execute; Back and Stop give up auto-default so that they do not take over that
    // role when focused.
    execute_->setDefault(true);
    back_ = makeButton(this, "btn_Back", msg::kBack);
    back_->setAutoDefault(false);
    stop_ = makeButton(this, "btn_Stop", msg::kStop);
    stop_->setAutoDefault(false);
    stop_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(8);
    // The boxes are checked before they are connected, so building the page triggers no
    // updateExecute; Execute starts enabled, which fits writeRequired_ being false.
    for (QCheckBox* box : {firm_, readFirm_, proj_, readProj_}) {
        box->setChecked(true);
        layout->addWidget(box);
        connect(box, &QCheckBox::toggled, this, &UpdateOptionsPage::updateExecute);
    }
    layout->addSpacing(8);
    layout->addWidget(summary_);
    layout->addStretch(1);
    layout->addWidget(result_);
    auto* row = rightAlignedRow({stop_, back_, execute_});
    layout->addLayout(row);
}

QStringList UpdateOptionsPage::tokens() const {
    // An unchecked option keeps its place as "NO", since the updaters tell the options apart by
    // position: with only the first and last box checked the list is FW, NO, NO, PR.
    const QString no = QStringLiteral("NO");
    return {firm_->isChecked() ? QStringLiteral("FW") : no, readFirm_->isChecked() ? QStringLiteral("FR") : no,
            proj_->isChecked() ? QStringLiteral("PW") : no, readProj_->isChecked() ? QStringLiteral("PR") : no};
}

QList<QWidget*> UpdateOptionsPage::controls() const {
    return {firm_, readFirm_, proj_, readProj_, back_, execute_};
}

void UpdateOptionsPage::setWriteRequired(bool required) {
    writeRequired_ = required;
    updateExecute();
}

void UpdateOptionsPage::updateExecute() {
    // With a write required and only the two read boxes checked, Execute is disabled; checking
    // either write box enables it again. Without the requirement it is enabled even with no box
    // checked.
    execute_->setEnabled(!writeRequired_ || firm_->isChecked() || proj_->isChecked());
}

void UpdateOptionsPage::setSummary(const QStringList& lines) {
    summary_->setText(lines.join(QLatin1Char('\n')));
}

void UpdateOptionsPage::showResult(const QString& text, const QColor& colour) {
    setStatusText(result_, text, colour);
}

QString updaterProgram(const QString& programFolder, const QString& baseName) {
#ifdef _WIN32
    const QString suffix = QStringLiteral(".exe");
#else
    const QString suffix;
#endif
    return QDir::toNativeSeparators(QDir(programFolder).filePath(baseName + suffix));
}

}  // namespace kelvaro::configurator
