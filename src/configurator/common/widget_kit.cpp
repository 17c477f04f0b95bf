/*
 * Builds the controls of the dialogs and adjusts their look. The builders create a control under
 * the given parent, which then owns and deletes it, and most pass it through named() for its
 * objectName; buddyLabel() leaves the name unset. The remaining helpers restyle an existing widget
 * or lay out a row of them.
 */
#include "configurator/common/widget_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <limits>

#include "configurator/common/path_text.h"

namespace kelvaro::configurator {

namespace {

// Returns the widget with its own type, so a builder can create, name and return a control in one
// expression.
template <typename Widget>
Widget* named(Widget* widget, const char* name) {
    if (name) widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

QLabel* makeLabel(QWidget* parent, const char* name, std::string_view caption) {
    return named(new QLabel(qText(caption), parent), name);
}

QLabel* buddyLabel(QWidget* parent, std::string_view caption, QWidget* buddy) {
    auto* label = new QLabel(qText(caption), parent);
    label->setBuddy(buddy);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, std::string_view caption) {
    return named(new QPushButton(qText(caption), parent), name);
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, std::string_view caption) {
    return named(new QCheckBox(qText(caption), parent), name);
}

QRadioButton* makeRadioButton(QWidget* parent, const char* name, std::string_view caption) {
    return named(new QRadioButton(qText(caption), parent), name);
}

QGroupBox* makeGroupBox(QWidget* parent, const char* name, std::string_view caption) {
    return named(new QGroupBox(qText(caption), parent), name);
}

QComboBox* makeComboBox(QWidget* parent, const char* name, const QStringList& items) {
    auto* box = named(new QComboBox(parent), name);
    box->addItems(items);
    if (box->count() > 0) box->setCurrentIndex(0);
    return box;
}

QLineEdit* makeLineEdit(QWidget* parent, const char* name, int maxLength) {
    auto* edit = named(new QLineEdit(parent), name);
    // Zero must not reach setMaxLength(), where it would mean a field that accepts no text at all.
    if (maxLength > 0) edit->setMaxLength(maxLength);
    return edit;
}

QLineEdit* makeNumberField(QWidget* parent, const char* name) {
    // The largest int is passed because 0 would keep Qt's default limit of 32767 characters, and a
    // longer text would be cut.
    auto* field = makeLineEdit(parent, name, std::numeric_limits<int>::max());
    // Five digits, enough to show 65535, plus 12 pixels for the frame and margins. Only the
    // visible width is fixed; longer texts scroll.
    field->setFixedWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    field->setAlignment(Qt::AlignRight);
    return field;
}

void setStatusText(QLabel* label, const QString& text, const QColor& colour) {
    // Works on a copy of the label's palette, so the other colours stay as they are and a later
    // call simply replaces the text colour.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setText(text);
}

void makeBold(QWidget* widget, double scale) {
    QFont font = widget->font();
    font.setBold(true);
    // The factor applies to the current size, so calling this twice with 1.5 gives 2.25 times the
    // original.
    if (scale != 1.0) font.setPointSizeF(font.pointSizeF() * scale);
    widget->setFont(font);
}

QHBoxLayout* rightAlignedRow(std::initializer_list<QWidget*> widgets) {
    // Created without a parent: the caller must add the row to a layout or set it on a widget,
    // which then takes it over. The stretch in front takes up the spare width and pushes the
    // widgets right.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QWidget* widget : widgets) row->addWidget(widget);
    return row;
}

}  // namespace kelvaro::configurator
