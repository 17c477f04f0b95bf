/*
 * Places its widgets at fixed positions once, in the constructor, and then turns what it is handed
 * into texts, colours and a bar value. Status codes are looked up in the link library as a text
 * and a colour, which setLook puts on a label. The overall figure, a notice and the report's
 * outcome share one note line and end in showNote. The notice is remembered between calls, so
 * their order matters: a report that follows a notice carries it along, unless an overall figure
 * came in between.
 */
#include "updater/update_status_panel.h"

#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>

#include "link/update/messages.h"
#include "link/update/status.h"
#include "updater/messages.h"
#include "updater/panel_controls.h"

namespace kelvaro::updater {

namespace {

constexpr int kPanelWidth = 402, kPanelHeight = 162;
// The status texts leave room for Stop at the right.
constexpr int kCaptionX = 24, kTextX = 136, kTextWidth = 172, kLineHeight = 18;

// Changes only the text colour in a copy of the label's own palette, so its other colours stay as
// they were.
void setLook(QLabel* label, const link::StatusLook& look) {
    label->setText(qText(look.text));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(look.colour.red, look.colour.green, look.colour.blue));
    label->setPalette(palette);
}

StatusLabel* makeStatusLabel(QWidget* parent, const char* name, QRect geometry) {
    auto* label = new StatusLabel(qText(link::messages::kWaiting), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

}  // namespace

UpdateStatusPanel::UpdateStatusPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PanelStatus"));
    setGeometry(0, 0, kPanelWidth, kPanelHeight);
    buildStatusLines();
    buildBarAndNote();
}

// Each row holds the addresses of the two member pointers that the loop fills, so a new line needs
// one row and two members. Rows are 28 pixels apart.
void UpdateStatusPanel::buildStatusLines() {
    const struct {
        const char* caption;
        const char* captionName;
        const char* name;
        int y;
        QLabel** captionLabel;
        StatusLabel** statusLabel;
    } lines[] = {
        {link::messages::kInitCaption, "LabelInitCaption", "LabelInit", 28, &LabelInitCaption, &LabelInit},
        {link::messages::kFirmwareCaption, "LabelFirmwareCaption", "LabelFirmware", 56, &LabelFirmwareCaption,
         &LabelFirmware},
        {link::messages::kProjectCaption, "LabelProjectCaption", "LabelProject", 84, &LabelProjectCaption,
         &LabelProject},
    };
    QFont bold = font();
    bold.setBold(true);
    for (const auto& line : lines) {
        QLabel* caption = makeLabel(this, line.captionName, qText(line.caption),
                                    QRect(kCaptionX, line.y, 110, kLineHeight));
        StatusLabel* status = makeStatusLabel(this, line.name, QRect(kTextX, line.y, kTextWidth, kLineHeight));
        status->setFont(bold);
        caption->setBuddy(status);
        // The text tells only the state, so the caption serves as the name for a screen reader.
        status->setAccessibleName(qText(line.caption));
        *line.captionLabel = caption;
        *line.statusLabel = status;
    }
}

void UpdateStatusPanel::buildBarAndNote() {
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    // The bar is 402 - 2 * 24 = 354 wide and ends at 378, level with Stop's right edge (310 + 68).
    ProgressBar1->setGeometry(kCaptionX, 120, kPanelWidth - 2 * kCaptionX, 20);
    ProgressBar1->setAccessibleName(qText(messages::kProgressTitle));

    LabelNote = makeLabel(this, "LabelNote", QString(), QRect(kCaptionX, 142, kPanelWidth - 2 * kCaptionX, 16));
    LabelNote->setTextInteractionFlags(Qt::TextSelectableByMouse);

    btn_Stop = makeButton(this, "btn_Stop", messages::kStop, QRect(310, 53, 68, 24));
    // A child hidden explicitly stays hidden when the panel is shown, so Stop appears only once it
    // is shown itself.
    btn_Stop->hide();
    connect(btn_Stop, &QPushButton::clicked, this, &UpdateStatusPanel::stopClicked);

    LabelVersion = makeLabel(this, "LabelVersion", qText(messages::kVersion), QRect(300, 4, 96, 16));
    LabelVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void UpdateStatusPanel::showStatus(const link::StatusCodes& codes) {
    setLook(LabelInit, link::initStatus(codes.init));
    setLook(LabelFirmware, link::firmwareStatus(codes.firmware));
    setLook(LabelProject, link::projectStatus(codes.project));
}

// QProgressBar ignores a value outside 0 to 100 and keeps the one it had.
void UpdateStatusPanel::showProgress(int percent) { ProgressBar1->setValue(percent); }

// Forgets the notice, so a later report stands alone.
void UpdateStatusPanel::showOverall(const QString& figure) {
    notice_.clear();
    showNote(figure);
}

void UpdateStatusPanel::showNotice(const QString& notice) {
    notice_ = notice;
    showNote(notice);
}

// An empty path selects the warning; otherwise the path is told.
void UpdateStatusPanel::showReport(const link::ReportOutcome& report) {
    // The notice, when there is one, stays the first thing said (whole, as
    // the accessible description keeps it; the label may show it cut).
    const QString note = report.path.empty()
                             ? qText(link::messages::kReportWarning) + qText(report.warning)
                             : qText(link::messages::kReportWritten) + qText(report.path);
    const QString full = notice_.isEmpty() ? note : notice_ + QLatin1Char('\n') + note;
    showNote(full, full);
}

void UpdateStatusPanel::showNote(const QString& note, const QString& toolTip) {
    // A long path is cut in the middle, where it says least; the tool tip
    // and the accessible description keep it whole.
    const QStringList lines = note.split(QLatin1Char('\n'));
    // Only the last line fits the label: for a notice and a report, that is the report's.
    // Splitting an empty note still gives one empty line, so last() has something to return.
    const QString shown = LabelNote->fontMetrics().elidedText(lines.last(), Qt::ElideMiddle, LabelNote->width());
    LabelNote->setText(shown);
    // The empty default also removes the tool tip of an earlier report.
    LabelNote->setToolTip(toolTip);
    LabelNote->setAccessibleDescription(note);
}

}  // namespace kelvaro::updater
