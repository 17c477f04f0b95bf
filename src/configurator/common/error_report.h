#pragma once

#include <functional>

class QWidget;

namespace kelvaro::configurator {

class MessageService;

// Runs a command; an error that escapes it ends the command and is shown in
// an error message box with its text, and the window stays usable.
void runReportingErrors(QWidget* parent, MessageService& messages, const std::function<void()>& command);

}  // namespace kelvaro::configurator
