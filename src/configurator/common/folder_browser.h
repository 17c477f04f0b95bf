#pragma once

#include <QDialog>
#include <QString>

class QFileSystemModel;
class QSortFilterProxyModel;
class QTreeView;

namespace kelvaro::configurator {

// A folder browser rooted at one folder: the tree shows that folder as its
// only top-level entry and the folders below it, files are not listed, and
// nothing outside the root can be chosen.
class FolderBrowser : public QDialog {
    Q_OBJECT
public:
    FolderBrowser(const QString& caption, const QString& root, const QString& preselect, QWidget* parent = nullptr);

    // The folder selected now (the root when nothing else is selected), in
    // the notation of root.
    QString selectedFolder() const;
    // Selects a folder, when it lies below the root.
    bool selectFolder(const QString& path);

    QTreeView* tree() const { return tree_; }

private:
    QString root_;
    QFileSystemModel* model_;
    QSortFilterProxyModel* proxy_;
    QTreeView* tree_;
};

// true when path is root itself or lies below it (compared by clean absolute
// paths, so "root/../x" does not count as below root).
bool isInsideFolder(const QString& path, const QString& root);

}  // namespace kelvaro::configurator
