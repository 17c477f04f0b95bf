#pragma once

// What the device gets where the project files hold something the image
// builder accepts but the editors would not write: values it falls back on,
// values cut to the width of their field, texts longer than the editors
// take, duplicates the device tolerates. Each is a warning of the project
// check that names the value the device gets.

#include <cstdint>
#include <vector>

#include "core/project/project_check.h"

namespace kelvaro::core::util {
class XmlDocument;
}

namespace kelvaro::core::project {

// M_Bus.xml, walked by position as the builder walks it, for a build of
// `deviceSize`. Values the builder requires are not looked at: a fault
// there fails the build and is an error of its own.
std::vector<Problem> networkWarnings(const util::XmlDocument& mbus, std::int32_t deviceSize);

// pargen.xml: the refusals of the settings dialog, each with the value the
// device gets, and the optional elements the builder falls back on.
std::vector<Problem> settingsWarnings(const util::XmlDocument& pargen, std::int32_t deviceSize);

}  // namespace kelvaro::core::project
