/*
 * Shows a folder tree limited to one root and reports the folder chosen in it. A file system model
 * supplies the folders, a filtering proxy hides those unrelated to the root, and the view displays
 * the proxy. Indexes therefore have to be mapped between proxy and model at each crossing. The
 * same path test serves the filter, the selection and the result.
 */
#include "configurator/common/folder_browser.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace kelvaro::configurator {

namespace {

// Both sides of a path comparison go through this, so relative parts and ".." are resolved as text
// before prefixes are compared.
QString cleanAbsolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Keeps the root, the folders below it, and the root's ancestors (the tree
// needs those to reach the root; they are above the view's root index and so
// never shown).
class RootFilter final : public QSortFilterProxyModel {
public:
    RootFilter(const QString& root, QObject* parent) : QSortFilterProxyModel(parent), root_(cleanAbsolute(root)) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
        const QString path = QDir::cleanPath(model->filePath(model->index(row, 0, parent)));
        if (isInsideFolder(path, root_)) return true;
        // Accepts ancestors: with root "/a/b", "/a" passes because the root starts with "/a/",
        // while "/a/bc" fails both tests. A path such as "/" already ends in a slash and gets no
        // second one.
        return root_.startsWith(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'));
    }

private:
    QString root_;
};

}  // namespace

bool isInsideFolder(const QString& path, const QString& root) {
    if (path.isEmpty() || root.isEmpty()) return false;
    const QString cleanPath = cleanAbsolute(path);
    QString cleanRoot = cleanAbsolute(root);
    if (cleanPath == cleanRoot) return true;
    // The closing slash makes the prefix end at a folder name; without it "/data/proj2" would
    // count as inside "/data/proj".
    if (!cleanRoot.endsWith(QLatin1Char('/'))) cleanRoot += QLatin1Char('/');
    return cleanPath.startsWith(cleanRoot);
}

FolderBrowser::FolderBrowser(const QString& caption, const QString& root, const QString& preselect, QWidget* parent)
    : QDialog(parent), root_(cleanAbsolute(root)) {
    setObjectName(QStringLiteral("FolderBrowser"));
    setWindowTitle(caption);
    resize(420, 460);

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setReadOnly(true);
    const QModelIndex rootIndex = model_->setRootPath(root_);
    proxy_ = new RootFilter(root_, this);
    proxy_->setSourceModel(model_);

    tree_ = new QTreeView(this);
    tree_->setObjectName(QStringLiteral("FolderTree"));
    tree_->setModel(proxy_);
    tree_->setHeaderHidden(true);
    for (int column = 1; column < model_->columnCount(); ++column) tree_->hideColumn(column);
    // The view is rooted at the parent, whose other children the filter removes, so the root
    // folder itself appears as a selectable entry.
    tree_->setRootIndex(proxy_->mapFromSource(rootIndex.parent()));
    tree_->expand(proxy_->mapFromSource(rootIndex));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(tree_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) tree_->setExpanded(index, !tree_->isExpanded(index));
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addWidget(buttons);

    // An empty, outside or missing preselection is refused, and the root is selected instead.
    if (!selectFolder(preselect)) selectFolder(root_);
}

bool FolderBrowser::selectFolder(const QString& path) {
    if (!isInsideFolder(path, root_) || !QFileInfo(path).isDir()) return false;
    const QModelIndex index = proxy_->mapFromSource(model_->index(cleanAbsolute(path)));
    if (!index.isValid()) return false;
    // Opens the ancestors, not the folder itself, so that the selected row becomes visible.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) tree_->expand(up);
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
    return true;
}

QString FolderBrowser::selectedFolder() const {
    const QModelIndex index = proxy_->mapToSource(tree_->currentIndex());
    // Without a current row the mapped index is invalid and the root stands in; the check below
    // also turns a path outside the root into the root.
    const QString path = index.isValid() ? model_->filePath(index) : root_;
    return isInsideFolder(path, root_) ? QDir::cleanPath(path) : root_;
}

}  // namespace kelvaro::configurator
