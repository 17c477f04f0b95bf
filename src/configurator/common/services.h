#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace kelvaro::configurator {

// Everything a dialog asks of the user outside its own widgets goes through
// these small interfaces, so tests can pass recording fakes and never block
// on a modal box.

// Message boxes. Plain messages are captioned with the application title
// "Firmware Kelvaro"; errors are error boxes with one "OK" button; questions
// have "Yes" and "No".
class MessageService {
public:
    virtual ~MessageService() = default;
    virtual void information(QWidget* parent, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& text) = 0;
    // true for "Yes".
    virtual bool question(QWidget* parent, const QString& text) = 0;
    // A question with buttons of its own: the index in `buttons` of the one
    // pressed, -1 when the box was closed without one. A service that cannot
    // offer the choice answers -1, which every caller takes as "do nothing".
    virtual int choose(QWidget* parent, const QString& text, const QStringList& buttons) {
        (void)parent;
        (void)text;
        (void)buttons;
        return -1;
    }
};

// File and folder choosers. An empty result means the user cancelled.
class FileDialogService {
public:
    virtual ~FileDialogService() = default;
    virtual QString openFile(QWidget* parent, const QString& caption, const QString& startDir,
                             const QString& filter) = 0;
    virtual QString saveFile(QWidget* parent, const QString& caption, const QString& startDir,
                             const QString& filter) = 0;
    // A folder below root (root itself included); nothing outside it can be
    // chosen. preselect is the folder shown selected at opening.
    virtual QString browseFolder(QWidget* parent, const QString& caption, const QString& root,
                                 const QString& preselect) = 0;
};

// The services handed to every dialog at construction. The application
// owns them; further seams (serial ports, ping, running a program) are added
// here as fields when a dialog needs them.
struct Services {
    MessageService& messages;
    FileDialogService& files;
};

// The application title: caption of every plain message box.
inline constexpr const char* kAppTitle = "Firmware Kelvaro";

}  // namespace kelvaro::configurator
