/*
 * Wraps a command so that exceptions end in a message box instead of reaching the caller.
 */
#include "configurator/common/error_report.h"

#include <QString>

#include <exception>

#include "configurator/common/path_text.h"
#include "configurator/common/services.h"

namespace kelvaro::configurator {

void runReportingErrors(QWidget* parent, MessageService& messages, const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& error) {
        messages.error(parent, qText(error.what()));
    } catch (...) {
        // A thrown object not derived from std::exception offers no what() text, hence the fixed
        // wording.
        messages.error(parent, QStringLiteral("Unknown error"));
    }
}

}  // namespace kelvaro::configurator
