#pragma once

#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>

#include "qt_text/qt_text.h"

// Controls of the updater's panels: each named as the window's tests and
// accessibility tools find it, at its place.
namespace kelvaro::updater {

inline QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

inline QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* button = new QPushButton(qText(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

}  // namespace kelvaro::updater
