#pragma once

#include <QString>

class QWidget;

namespace kelvaro::updater {

// What the updater's windows ask of the user outside their own widgets.
// Tests pass recording fakes, so no test blocks on a modal box.
class UpdaterServices {
public:
    virtual ~UpdaterServices() = default;
    // A warning box with an OK button.
    virtual void warning(QWidget* parent, const QString& text) = 0;
    // An error box with an OK button.
    virtual void error(QWidget* parent, const QString& text) = 0;
    // A question with Yes and No (the default); true for Yes.
    virtual bool question(QWidget* parent, const QString& text) = 0;
    // File to read a device region into (".bin" added when no extension is
    // typed); empty when cancelled.
    virtual QString saveFile(QWidget* parent, const QString& startDir) = 0;
    // File to write into a device region; empty when cancelled.
    virtual QString openFile(QWidget* parent, const QString& startDir) = 0;
};

// The real message boxes and file dialogs.
class QtUpdaterServices final : public UpdaterServices {
public:
    void warning(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    bool question(QWidget* parent, const QString& text) override;
    QString saveFile(QWidget* parent, const QString& startDir) override;
    QString openFile(QWidget* parent, const QString& startDir) override;
};

}  // namespace kelvaro::updater
