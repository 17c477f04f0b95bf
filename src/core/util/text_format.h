#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kelvaro::core::util {

// Fills the placeholders of a message ("%s", "%d", "%u", "%x") with `args`
// in order, by position in the pattern: text that an argument brings in is
// never searched again, so a "%" inside a file name stays as it is. "%%" is
// a literal "%". Placeholders beyond the arguments stay as written.
std::string formatText(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace kelvaro::core::util
