#pragma once

#include "configurator/common/services.h"
#include "core/workspace/instance_lock.h"

namespace kelvaro::configurator {

// At start: when another configurator holds the data folder's lock, says so
// and asks whether to go on. True when the program goes on (also when no
// other one runs).
bool goOnBesideOtherConfigurator(MessageService& messages, const core::workspace::InstanceLock& lock);

}  // namespace kelvaro::configurator
