/*
 * Filters key presses of a row of line edits so that a typed dot acts as a step to the next field.
 */
#include "configurator/common/dot_chain.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace kelvaro::configurator {

DotChain::DotChain(QList<QLineEdit*> fields, bool swallowInLast, QObject* parent)
    : QObject(parent), fields_(std::move(fields)), swallowInLast_(swallowInLast) {
    for (QLineEdit* field : fields_) field->installEventFilter(this);
}

bool DotChain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->text() != QLatin1String(".")) return false;
    const qsizetype at = fields_.indexOf(static_cast<QLineEdit*>(watched));
    if (at < 0) return false;
    // With four fields the last has index 3, and 3 + 1 equals the size, so no next field is looked
    // up.
    if (at + 1 == fields_.size()) return swallowInLast_;
    QLineEdit* next = fields_[at + 1];
    if (next->isEnabled() && next->isVisible() && next->focusPolicy() != Qt::NoFocus)
        next->setFocus(Qt::TabFocusReason);
    // The dot is consumed even when the next field could not take the focus.
    return true;
}

}  // namespace kelvaro::configurator
