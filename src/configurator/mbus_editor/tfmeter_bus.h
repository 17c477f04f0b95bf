#pragma once

#include <QDialog>

#include <filesystem>

#include "configurator/common/services.h"

namespace kelvaro::configurator {

// The M-Bus network editor, "M-Bus Network".
class TFMeter_Bus : public QDialog {
    Q_OBJECT
public:
    explicit TFMeter_Bus(Services& services, QWidget* parent = nullptr);

    // Reads the network of the project folder, shows the editor modally and
    // writes M_Bus.xml on OK. Returns the dialog's result.
    int execFor(const std::filesystem::path& projectDir);

private:
    Services& services_;
};

}  // namespace kelvaro::configurator
