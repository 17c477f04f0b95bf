#pragma once

// The short names the source files of the editor window (tfmeter_bus*.cpp)
// share; include it from those files only.

#include "configurator/mbus_editor/editor_widgets.h"
#include "configurator/mbus_editor/messages.h"
#include "configurator/mbus_editor/network_edit.h"

namespace kelvaro::configurator {

namespace mbus = core::mbus;
namespace txt = mbus_editor;
using mbus_editor::buddyLabel;
using mbus_editor::commandButton;
using mbus_editor::comboValue;
using mbus_editor::Element;
using mbus_editor::ItemPath;
using mbus_editor::kNoLimit;
using mbus_editor::lineEdit;
using mbus_editor::NetworkEdit;
using mbus_editor::setComboValue;
using mbus_editor::setLimitedText;
using mbus_editor::tableCombo;

}  // namespace kelvaro::configurator
