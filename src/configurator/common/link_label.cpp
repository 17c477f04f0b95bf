/*
 * Gives a plain label the look and input handling of a link. The constructor sets appearance and
 * focus; the mouse and key handlers both end in activated(), so one connection serves either way
 * of using it.
 */
#include "configurator/common/link_label.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kelvaro::configurator {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QPalette linkColours = palette();
    linkColours.setColor(QPalette::WindowText, linkColours.color(QPalette::Link));
    setPalette(linkColours);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the label does not count, so a press can be abandoned by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit activated();
    QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit activated();
        // Skipping the base class keeps the key from travelling on to the parent, where Return
        // could press a dialog's default button.
        return;
    }
    QLabel::keyPressEvent(event);
}

}  // namespace kelvaro::configurator
