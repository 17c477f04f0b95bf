/*
 * Sets up and reads the editor's buttons, text fields and lists, keeping stored values that a
 * control could not otherwise hold.
 */
#include "configurator/mbus_editor/editor_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace kelvaro::configurator::mbus_editor {

namespace {
constexpr const char* kHeldValue = "heldValue";
}

QPushButton* commandButton(QWidget* parent, const char* name, const char* text) {
    auto* button = named(new QPushButton(qText(text), parent), name);
    button->setAutoDefault(false);
    return button;
}

void setLimitedText(QLineEdit* edit, const QString& text, std::size_t limit) {
    // The maximum goes first, since QLineEdit cuts text to it. With a limit of 10, a text of 14
    // raises it to 14, and one of 6 sets it back to 10.
    edit->setMaxLength(std::max(static_cast<int>(limit), static_cast<int>(text.size())));
    edit->setText(text);
}

void setFieldTips(QWidget* panel, std::span<const FieldTip> tips) {
    for (const auto& [field, tip] : tips) field->setToolTip(qText(tip));
    // Runs after the fields have their tips, which the labels copy from their buddies.
    for (auto* label : panel->findChildren<QLabel*>())
        if (label->buddy()) label->setToolTip(label->buddy()->toolTip());
}

void setComboValue(QComboBox* box, std::int32_t value) {
    // In a list of three, 7 selects nothing, and comboValue gives 7 back until an entry is chosen.
    box->setProperty(kHeldValue, value);
    box->setCurrentIndex(value >= 0 && value < box->count() ? value : -1);
}

std::int32_t comboValue(const QComboBox* box) {
    const int index = box->currentIndex();
    return index >= 0 ? index : box->property(kHeldValue).toInt();
}

}  // namespace kelvaro::configurator::mbus_editor
