#pragma once

#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>

// Controls of the updater's panels: each named as the window's tests and
// accessibility tools find it, at its place.
namespace kelvaro::updater {

inline QString text(const char* utf8) { return QString::fromUtf8(utf8); }

inline QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    return label;
}

inline QPushButton* makeButton(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* button = new QPushButton(text(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

}  // namespace kelvaro::updater
