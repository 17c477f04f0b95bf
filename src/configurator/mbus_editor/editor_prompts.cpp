/*
 * Asks the user for input through Qt's modal input dialogs and reads the system clipboard. Each
 * dialog method waits for the answer and turns a cancel into an empty optional.
 */
#include "configurator/mbus_editor/editor_prompts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>

#include "configurator/common/path_text.h"
#include "configurator/mbus_editor/messages.h"

namespace kelvaro::configurator::mbus_editor {

std::optional<QString> QtEditorPrompts::askText(QWidget* parent, const QString& label, const QString& initial) {
    bool ok = false;
    QString text = QInputDialog::getText(parent, qText(kCaption), label, QLineEdit::Normal, initial, &ok);
    // The flag, not the text, tells a cancel from an accepted empty answer.
    return ok ? std::optional<QString>(text) : std::nullopt;
}

std::optional<QString> QtEditorPrompts::askLines(QWidget* parent, const QString& label, const QString& initial) {
    bool ok = false;
    QString text = QInputDialog::getMultiLineText(parent, qText(kCaption), label, initial, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

std::optional<int> QtEditorPrompts::askCount(QWidget* parent, const QString& label, int initial, int max) {
    bool ok = false;
    // The dialog keeps the number between 1 and max, in steps of 1.
    const int value = QInputDialog::getInt(parent, qText(kCaption), label, initial, 1, max, 1, &ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// Empty when the clipboard holds no text.
QString QtEditorPrompts::clipboardText() { return QGuiApplication::clipboard()->text(); }

}  // namespace kelvaro::configurator::mbus_editor
