#pragma once

// The streams of an OLE2 compound file, the container of .xls workbooks.
// Every sector number, chain and size is checked against the file: a chain
// that loops or leaves the file, or a stream shorter than its size, makes
// the reading fail instead of running on. What is read is never larger
// than the file.

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/util/error.h"

namespace kelvaro::core::gateway {

// The bytes of the first stream of the root storage whose name is one of
// `names` (compared without regard to ASCII case; earlier names win).
// Fails as NotWellFormed with the reason, or as NotFound when the file holds
// none of the streams; the message does not name the file.
Result<std::string> compoundStream(std::string_view file, std::initializer_list<std::u16string_view> names);

}  // namespace kelvaro::core::gateway
