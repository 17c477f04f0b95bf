#pragma once

#include <QLabel>

namespace kelvaro::configurator {

// A label that acts as a link: underlined text, hand cursor, reachable with
// the Tab key, activated by a click or by Return or Space.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(const QString& text, QWidget* parent = nullptr);

signals:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kelvaro::configurator
