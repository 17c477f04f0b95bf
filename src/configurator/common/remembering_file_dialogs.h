#pragma once

#include "configurator/common/services.h"

namespace kelvaro::core::workspace {
class Workspace;
}

namespace kelvaro::configurator {

// File dialogs that open in the folder of the last file chosen in any of
// them (a meter list, a gateway workbook, an export), kept in the workspace
// so that the next run starts there too. Until a file is chosen, or when
// that folder is gone, they open where the caller asks. A suggested file
// name is kept. The folder browser, rooted at the projects, is passed on.
class RememberingFileDialogs final : public FileDialogService {
public:
    RememberingFileDialogs(FileDialogService& dialogs, core::workspace::Workspace& workspace);

    QString openFile(QWidget* parent, const QString& caption, const QString& startDir,
                     const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& caption, const QString& startDir,
                     const QString& filter) override;
    QString browseFolder(QWidget* parent, const QString& caption, const QString& root,
                         const QString& preselect) override;

private:
    QString startIn(const QString& asked) const;
    QString remember(const QString& chosen);

    FileDialogService& dialogs_;
    core::workspace::Workspace& workspace_;
};

}  // namespace kelvaro::configurator
