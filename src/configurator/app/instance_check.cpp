/*
 * Turns the outcome of the lock attempt into a yes or no for start-up; without another holder no
 * dialog appears.
 */
#include "configurator/app/instance_check.h"

#include "configurator/app/messages.h"
#include "configurator/common/path_text.h"

namespace kelvaro::configurator {

bool goOnBesideOtherConfigurator(MessageService& messages, const core::workspace::InstanceLock& lock) {
    const auto& other = lock.holder();
    if (!other) return true;
    // Each arg() fills the lowest-numbered marker left, so the order must stay folder, process id,
    // machine.
    const QString text = qText(app::messages::kAlreadyRunning)
                             .arg(nativePath(lock.file().parent_path()))
                             .arg(other->pid)
                             .arg(qText(other->machine));
    return messages.question(nullptr, text);
}

}  // namespace kelvaro::configurator
