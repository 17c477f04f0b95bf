#pragma once

#include <QStringList>

#include <initializer_list>
#include <string_view>

class QCheckBox;
class QColor;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace kelvaro::configurator {

// The kit the configurator's dialogs are built from: one builder per kind of
// control. Each takes its caption as UTF-8 and sets the control's
// objectName, the name the forms and the tests know it by (nullptr: none).

QLabel* makeLabel(QWidget* parent, const char* name, std::string_view caption);
// A label set as the buddy of its control, so screen readers and the
// keyboard find the control by the label's text.
QLabel* buddyLabel(QWidget* parent, std::string_view caption, QWidget* buddy);
QPushButton* makeButton(QWidget* parent, const char* name, std::string_view caption);
QCheckBox* makeCheckBox(QWidget* parent, const char* name, std::string_view caption);
QRadioButton* makeRadioButton(QWidget* parent, const char* name, std::string_view caption);
QGroupBox* makeGroupBox(QWidget* parent, const char* name, std::string_view caption);
// A drop-down list of fixed entries, the first one selected; no typing.
QComboBox* makeComboBox(QWidget* parent, const char* name, const QStringList& items);

// A one-line field; maxLength 0 leaves the toolkit's default limit.
QLineEdit* makeLineEdit(QWidget* parent, const char* name, int maxLength = 0);
// A short numeric entry (an hour, an octet): a few digits wide, right
// aligned, no length limit and no character filter, so a text loaded from a
// file goes back to it whole.
QLineEdit* makeNumberField(QWidget* parent, const char* name);

// A status text in its colour (green for success, red for failure).
void setStatusText(QLabel* label, const QString& text, const QColor& colour);

// Bold text, optionally scaled (a page title).
void makeBold(QWidget* widget, double scale = 1.0);

// A row with the given widgets at its right end.
QHBoxLayout* rightAlignedRow(std::initializer_list<QWidget*> widgets);

}  // namespace kelvaro::configurator
