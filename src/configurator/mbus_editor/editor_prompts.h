#pragma once

// What the network editor asks of the user beyond its own fields: a text,
// a list of lines, a number, and the clipboard's text. Tests pass a fake.

#include <QString>

#include <optional>

class QWidget;

namespace kelvaro::configurator::mbus_editor {

class EditorPrompts {
public:
    virtual ~EditorPrompts() = default;
    // Each returns nothing when the user cancels.
    virtual std::optional<QString> askText(QWidget* parent, const QString& label, const QString& initial) = 0;
    virtual std::optional<QString> askLines(QWidget* parent, const QString& label, const QString& initial) = 0;
    virtual std::optional<int> askCount(QWidget* parent, const QString& label, int initial, int max) = 0;
    virtual QString clipboardText() = 0;
};

// Input dialogs and the system clipboard.
class QtEditorPrompts final : public EditorPrompts {
public:
    std::optional<QString> askText(QWidget* parent, const QString& label, const QString& initial) override;
    std::optional<QString> askLines(QWidget* parent, const QString& label, const QString& initial) override;
    std::optional<int> askCount(QWidget* parent, const QString& label, int initial, int max) override;
    QString clipboardText() override;
};

}  // namespace kelvaro::configurator::mbus_editor
