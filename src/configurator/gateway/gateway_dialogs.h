#pragma once

// The gateway translation table editors. The main window creates them at
// start; no command of it opens them.

#include "configurator/gateway/tfemcy.h"
#include "configurator/gateway/tfinfopdo.h"
#include "configurator/gateway/tfpdo.h"
#include "configurator/gateway/tfwemcy.h"
