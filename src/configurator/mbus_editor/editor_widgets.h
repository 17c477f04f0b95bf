#pragma once

// Small helpers the editor's files share to build and read their controls.

#include <QComboBox>
#include <QString>

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "configurator/common/path_text.h"
#include "configurator/common/widget_kit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kelvaro::configurator::mbus_editor {

// Gives a new control its objectName, the name the tests know it by.
template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A drop-down list over one of the value tables; the user cannot type.
template <std::size_t N>
QComboBox* tableCombo(QWidget* parent, const char* name, const std::array<std::string_view, N>& table) {
    QStringList items;
    for (const auto text : table) items << qText(text);
    return makeComboBox(parent, name, items);
}

// A field without a limit of its own takes any length: a long text read
// from the file must survive a modify unchanged.
inline constexpr int kNoLimit = std::numeric_limits<int>::max();

using configurator::buddyLabel;

inline QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength = 0) {
    return makeLineEdit(parent, name, maxLength);
}

// A push button that Enter in a field does not press.
QPushButton* commandButton(QWidget* parent, const char* name, const char* text);

// Puts a stored text into a field whose limit is for typing. A longer text
// (a file may hold one) is shown whole, so a modify keeps it unchanged; the
// field's own limit comes back with the next shorter text.
void setLimitedText(QLineEdit* edit, const QString& text, std::size_t limit);

// Files may hold an index outside a list (the reader keeps it as it is).
// Such a value shows as an empty box and is remembered on the box, so that
// modifying the element without touching that list keeps the value.
// What each field means for the device, shown when the pointer rests on it
// and on every label of `panel` that leads to it.
using FieldTip = std::pair<QWidget*, const char*>;
void setFieldTips(QWidget* panel, std::span<const FieldTip> tips);

void setComboValue(QComboBox* box, std::int32_t value);
std::int32_t comboValue(const QComboBox* box);

}  // namespace kelvaro::configurator::mbus_editor
