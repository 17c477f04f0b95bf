#pragma once

#include <memory>

#include "link/update/sequence_clock.h"

namespace kelvaro::link {

// The real clock: a single-shot Qt timer on the calling thread's event loop.
std::unique_ptr<SequenceClock> makeQtSequenceClock();

}  // namespace kelvaro::link
