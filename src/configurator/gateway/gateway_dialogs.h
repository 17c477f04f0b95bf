#pragma once

#include <QDialog>

#include <filesystem>

#include "configurator/common/services.h"

namespace kelvaro::configurator {

// The gateway translation table editors. The main window creates them at
// start; no command of it opens them.
#define KELVARO_GATEWAY_DIALOG(Name)                                          \
    class Name : public QDialog {                                             \
                                                                              \
    public:                                                                   \
        explicit Name(Services& services, QWidget* parent = nullptr);         \
        int execFor(const std::filesystem::path& projectDir);                 \
                                                                              \
    private:                                                                  \
        Services& services_;                                                  \
    };

KELVARO_GATEWAY_DIALOG(TFpdo)
KELVARO_GATEWAY_DIALOG(TFemcy)
KELVARO_GATEWAY_DIALOG(TFWemcy)
KELVARO_GATEWAY_DIALOG(TFInfopdo)

#undef KELVARO_GATEWAY_DIALOG

}  // namespace kelvaro::configurator
