/*
 * Wraps another file dialog service and changes where its dialogs start. Opening and saving both
 * pass the path through startIn() before the dialog and remember() after it, so either one sets
 * the starting folder of the next. Browsing for a folder neither uses nor changes the remembered
 * one.
 */
#include "configurator/common/remembering_file_dialogs.h"

#include <QDir>
#include <QFileInfo>

#include "configurator/common/path_text.h"
#include "core/workspace/workspace.h"

namespace kelvaro::configurator {

RememberingFileDialogs::RememberingFileDialogs(FileDialogService& dialogs, core::workspace::Workspace& workspace)
    : dialogs_(dialogs), workspace_(workspace) {}

QString RememberingFileDialogs::startIn(const QString& asked) const {
    const QString last = qText(workspace_.lastFileFolder());
    if (last.isEmpty() || !QFileInfo(last).isDir()) return asked;
    const QFileInfo suggested(asked);
    // With /data remembered, an asked-for /home/list.xml becomes /data/list.xml, while the
    // existing folder /home gives plain /data, as it has no file name to keep.
    if (asked.isEmpty() || suggested.isDir()) return last;
    return QDir(last).filePath(suggested.fileName());
}

QString RememberingFileDialogs::remember(const QString& chosen) {
    // A cancelled dialog gives an empty text, which must not replace the remembered folder.
    if (!chosen.isEmpty()) workspace_.setLastFileFolder(utf8Text(QFileInfo(chosen).absolutePath()));
    return chosen;
}

QString RememberingFileDialogs::openFile(QWidget* parent, const QString& caption, const QString& startDir,
                                         const QString& filter) {
    return remember(dialogs_.openFile(parent, caption, startIn(startDir), filter));
}

QString RememberingFileDialogs::saveFile(QWidget* parent, const QString& caption, const QString& startDir,
                                         const QString& filter) {
    return remember(dialogs_.saveFile(parent, caption, startIn(startDir), filter));
}

QString RememberingFileDialogs::browseFolder(QWidget* parent, const QString& caption, const QString& root,
                                             const QString& preselect) {
    return dialogs_.browseFolder(parent, caption, root, preselect);
}

}  // namespace kelvaro::configurator
