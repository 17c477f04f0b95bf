/*
 * Restores and records window sizes through an event filter, so the windows need no code of their
 * own for it. Each window gets a keeper object that reads the workspace on a show event and writes
 * to it on a hide event. The workspace must outlive the window, as the keeper holds a reference to
 * it.
 */
#include "configurator/common/window_size.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include "configurator/common/path_text.h"
#include "core/workspace/workspace.h"

namespace kelvaro::configurator {

namespace {

class WindowSizeKeeper final : public QObject {
public:
    WindowSizeKeeper(QWidget* window, core::workspace::Workspace& workspace)
        : QObject(window), window_(window), workspace_(workspace) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        // Read at each event, so the objectName may be set after rememberWindowSize(). Windows
        // with the same name share one size.
        const std::string name = utf8Text(window_->objectName());
        if (event->type() == QEvent::Show) {
            if (const auto size = workspace_.windowSize(name)) {
                QSize wanted(size->first, size->second);
                if (const QScreen* screen = window_->screen())
                    wanted = wanted.boundedTo(screen->availableGeometry().size());
                // The minimum is applied last and wins over the screen: a stored 2400x1300 on a
                // 1920x1040 area becomes 1920x1040, but a minimum width of 2000 would make it
                // 2000x1040.
                window_->resize(wanted.expandedTo(window_->minimumSizeHint()));
            }
        } else if (event->type() == QEvent::Hide) {
            workspace_.setWindowSize(name, window_->width(), window_->height());
        }
        // False lets the window still receive the event; the filter only watches.
        return false;
    }

private:
    QWidget* window_;
    core::workspace::Workspace& workspace_;
};

}  // namespace

void rememberWindowSize(QWidget* window, core::workspace::Workspace& workspace) {
    // Not a leak: the window is the keeper's parent and deletes it.
    new WindowSizeKeeper(window, workspace);
}

}  // namespace kelvaro::configurator
