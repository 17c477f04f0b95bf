#pragma once

#include <QDialog>

#include "configurator/common/services.h"

class QLineEdit;

namespace kelvaro::core::workspace {
class Workspace;
}

namespace kelvaro::configurator {

// The new-project dialog, "New project": the user types the name of the
// project folder to create below PROJECTS. OK creates it; while the workspace
// refuses, its messages are shown and the dialog stays open.
class TFsaveproj : public QDialog {
    Q_OBJECT
public:
    TFsaveproj(Services& services, core::workspace::Workspace& workspace, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }

public slots:
    void BitBtn1Click();  // OK

protected:
    void showEvent(QShowEvent* event) override;

private:
    Services& services_;
    core::workspace::Workspace& workspace_;
    QLineEdit* name_;
};

}  // namespace kelvaro::configurator
