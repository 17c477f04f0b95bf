/*
 * Paints a status text in its colour, either plainly through QLabel or on a rounded badge when the
 * colour contrasts too little with the panel. Both colours are read from the palette at each call,
 * so a palette change needs no further bookkeeping.
 */
#include "updater/status_label.h"

#include <QPainter>
#include <QPainterPath>

#include "link/update/status.h"

namespace kelvaro::updater {

namespace {

link::StatusColour toStatus(const QColor& c) {
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue())};
}

QColor toQt(const link::StatusColour& c) { return QColor(c.red, c.green, c.blue); }

}  // namespace

bool StatusLabel::drawsBadge() const {
    const QColor text = palette().color(QPalette::WindowText);
    const QColor panel = palette().color(QPalette::Window);
    // The comparison is strict: a contrast of exactly kMinContrast is still drawn without a badge.
    return link::contrastRatio(toStatus(text), toStatus(panel)) < kMinContrast;
}

double StatusLabel::drawnContrast() const {
    const link::StatusColour text = toStatus(palette().color(QPalette::WindowText));
    if (drawsBadge()) return link::contrastRatio(text, link::badgeTextColour(text));
    return link::contrastRatio(text, toStatus(palette().color(QPalette::Window)));
}

void StatusLabel::paintEvent(QPaintEvent* event) {
    // An empty text takes the plain path too, as a badge would leave a small coloured patch with
    // nothing in it.
    if (!drawsBadge() || text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    const QColor badge = palette().color(QPalette::WindowText);
    const QFontMetrics metrics(font());
    // With a font 16 pixels high the padding is 16 / 4 + 2 = 6, so the badge is 12 pixels wider
    // than the text and 18 high.
    const int padding = metrics.height() / 4 + 2;
    QRect box(0, 0, metrics.horizontalAdvance(text()) + 2 * padding, metrics.height() + 2);
    box.moveTop((height() - box.height()) / 2);
    box = box.intersected(rect());

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel outline on pixel centres, where antialiasing keeps
    // it sharp and inside the box.
    path.addRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter.fillPath(path, badge);
    painter.setPen(badge.darker(160));
    painter.drawPath(path);
    painter.setPen(toQt(link::badgeTextColour(toStatus(badge))));
    painter.setFont(font());
    painter.drawText(box, Qt::AlignCenter, text());
}

}  // namespace kelvaro::updater
