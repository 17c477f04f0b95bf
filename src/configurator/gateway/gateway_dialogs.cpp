/*
 * Generates the constructor and the modal execFor() of the four gateway editors from one macro, so
 * they stay alike. Each constructor keeps a reference to the services, which must outlive the
 * dialog.
 */
#include "configurator/gateway/gateway_dialogs.h"

namespace kelvaro::configurator {

// The objectName is the class name without its first letter: TFpdo becomes Fpdo. Renaming a class
// therefore renames its object too.
#define KELVARO_GATEWAY_DIALOG_IMPL(Name)                                               \
    Name::Name(Services& services, QWidget* parent) : QDialog(parent), services_(services) { \
        setObjectName(QStringLiteral(#Name).mid(1));                                    \
    }                                                                                   \
    int Name::execFor(const std::filesystem::path&) { return exec(); }

KELVARO_GATEWAY_DIALOG_IMPL(TFpdo)
KELVARO_GATEWAY_DIALOG_IMPL(TFemcy)
KELVARO_GATEWAY_DIALOG_IMPL(TFWemcy)
KELVARO_GATEWAY_DIALOG_IMPL(TFInfopdo)

}  // namespace kelvaro::configurator
