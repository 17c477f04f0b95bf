#pragma once

class QWidget;

namespace kelvaro::core::workspace {
class Workspace;
}

namespace kelvaro::configurator {

// Keeps a resizable window's size in the workspace, under the window's
// objectName: each time the window is shown it takes the size it was last
// left at (within the screen), and when it hides that size is remembered,
// to be written to the settings file with the other remembered values.
void rememberWindowSize(QWidget* window, core::workspace::Workspace& workspace);

}  // namespace kelvaro::configurator
