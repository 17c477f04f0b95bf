/*
 * Declares the on-screen versions of the message and file dialog interfaces. They hold no state,
 * so one object of each can serve any number of dialogs, with the parent window passed on each
 * call.
 */
#pragma once

#include "configurator/common/services.h"

namespace kelvaro::configurator {

// The real message boxes.
class QtMessageService final : public MessageService {
public:
    void information(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    bool question(QWidget* parent, const QString& text) override;
    // Overrides the base version, which answers -1 without asking; without this override, callers
    // offering their own buttons would see every question as closed without a choice.
    int choose(QWidget* parent, const QString& text, const QStringList& buttons) override;
};

// The real file dialogs and a folder browser rooted at a folder.
class QtFileDialogService final : public FileDialogService {
public:
    QString openFile(QWidget* parent, const QString& caption, const QString& startDir,
                     const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& caption, const QString& startDir,
                     const QString& filter) override;
    QString browseFolder(QWidget* parent, const QString& caption, const QString& root,
                         const QString& preselect) override;
};

}  // namespace kelvaro::configurator
