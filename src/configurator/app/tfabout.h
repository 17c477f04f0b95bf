#pragma once

#include <QDialog>

#include "configurator/common/app_services.h"

namespace kelvaro::configurator {

// The about dialog, "About...": program name, version and codes, and the
// maker's web link.
class TFAbout : public QDialog {
    Q_OBJECT
public:
    // dataFolder: the folder holding MASTER and PROJECTS, shown with its kind
    // so that a user of an installed program finds the projects.
    explicit TFAbout(AppServices& app, QWidget* parent = nullptr, const QString& dataFolder = {});

public slots:
    void Label1Click();  // the picture or the link: opens the maker's page

private:
    AppServices& app_;
};

}  // namespace kelvaro::configurator
