#pragma once

// Small helpers the editor's files share to build and read their controls.

#include <QComboBox>
#include <QString>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

class QLabel;
class QLineEdit;
class QWidget;

namespace kelvaro::configurator::mbus_editor {

inline QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline QString q(const char* text) { return QString::fromUtf8(text); }
inline std::string s(const QString& text) { return text.toStdString(); }

// A drop-down list over one of the value tables; the user cannot type.
template <std::size_t N>
QComboBox* tableCombo(QWidget* parent, const char* name, const std::array<std::string_view, N>& table) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    for (const auto text : table) box->addItem(q(text));
    box->setCurrentIndex(0);
    return box;
}

// A field without a limit of its own takes any length: a long text read
// from the file must survive a modify unchanged.
inline constexpr int kNoLimit = std::numeric_limits<int>::max();

QLineEdit* lineEdit(QWidget* parent, const char* name, int maxLength = 0);

// Puts a stored text into a field whose limit is for typing. A longer text
// (a file may hold one) is shown whole, so a modify keeps it unchanged; the
// field's own limit comes back with the next shorter text.
void setLimitedText(QLineEdit* edit, const QString& text, std::size_t limit);

QLabel* buddyLabel(QWidget* parent, const char* text, QWidget* buddy);

// Files may hold an index outside a list (the reader keeps it as it is).
// Such a value shows as an empty box and is remembered on the box, so that
// modifying the element without touching that list keeps the value.
void setComboValue(QComboBox* box, std::int32_t value);
std::int32_t comboValue(const QComboBox* box);

}  // namespace kelvaro::configurator::mbus_editor
