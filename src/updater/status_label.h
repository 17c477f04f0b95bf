#pragma once

#include <QLabel>

namespace kelvaro::updater {

// A status text in its status colour (the palette's WindowText). A colour
// that reads poorly on the panel behind it (lime or red on light grey) is
// drawn as a badge of that colour with black or white text, whichever
// contrasts more, so every status stays readable and keeps its colour.
class StatusLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Below this contrast against the panel the text gets a badge.
    static constexpr double kMinContrast = 4.5;

    // True when the current colour is drawn as a badge.
    bool drawsBadge() const;
    // Contrast of what is drawn: the text against its badge, or against the panel.
    double drawnContrast() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kelvaro::updater
