#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "core/images/image_layout.h"
#include "core/settings/pargen_elements.h"
#include "core/util/error.h"

namespace kelvaro::core::util {
class XmlDocument;
}

// How the image builder reads the project files: by itself, element by
// element, with its own defaults.
namespace kelvaro::core::images {

// The root of pargen.xml as the builder reads it: the document's first node
// (loaded with its prolog kept), which must be an element.
Result<pugi::xml_node> pargenRoot(const util::XmlDocument& pargen);

// A required integer: missing or not a decimal integer is an error that
// names where ("M_Bus.xml: group 1, node 2": the file, then the item) and the
// attribute or element.
Result<std::int32_t> requiredAttribute(const pugi::xml_node& node, const char* name, const std::string& where);
Result<std::int32_t> requiredElement(const pugi::xml_node& root, const char* name, const std::string& where);

// An optional integer: the fallback when missing or not a number.
std::int32_t optionalInt(const pugi::xml_attribute& attr, std::int32_t fallback);
std::int32_t optionalInt(const pugi::xml_node& element, std::int32_t fallback);

// An optional 32-bit value: the text read as a signed 64-bit decimal, of
// which the low 32 bits are kept; the fallback when missing or not such a
// number.
std::uint32_t optionalU32(const pugi::xml_attribute& attr, std::uint32_t fallback);

// An element of pargen.xml that has a builder default: its integer, or the
// default when it is missing or not a number.
std::int32_t elementOrDefault(const pugi::xml_node& root, const settings::pargen::Element& element);

// A required element of pargen.xml, named as above.
Result<std::int32_t> requiredElement(const pugi::xml_node& root, const settings::pargen::Element& element);

// The request time bytes of pargen.xml for the period MBUS_Opzione: zero for
// 0 to 2, the elements of the period for 3 to 6 (required), none above 6.
Result<std::optional<RequestTime>> readRequestTime(const pugi::xml_node& root, std::int32_t opzione);

}  // namespace kelvaro::core::images
