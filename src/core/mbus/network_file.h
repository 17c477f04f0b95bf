#pragma once

// Reading and writing M_Bus.xml, the file that holds a project's M-Bus
// network. The file is one root element `M-Bus_Network` with `Group`,
// `Nodo` and `Variabile` children; every value is an attribute.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/mbus/model.h"
#include "core/util/error.h"

namespace kelvaro::core::util {
class XmlDocument;
}

namespace kelvaro::core::mbus {

// What a read gives: the network, and the error when reading stopped early.
// On an error the network holds what was read before the failing element
// (its parents included, with their children read before it); when the file
// is not well-formed it is empty. Errors of a value name the element's line
// and column and its place in the network ("group 1, node 2").
using NetworkRead = Partial<TMBusNetwork>;

// Reads M_Bus.xml of the project folder. A missing file gives an empty
// network with an empty title and no error.
NetworkRead readNetwork(const std::filesystem::path& projectDir);

// Reads the given file (missing file: empty network, no error). Error
// messages name the file.
NetworkRead readNetworkFile(const std::filesystem::path& file);

// Reads the network from the bytes of a document. `sourceName` starts each
// error message.
NetworkRead parseNetwork(std::string_view xml, std::string_view sourceName = "M_Bus.xml");

// Reads the network from a document already loaded (its name starts each
// error message).
NetworkRead readNetworkDocument(const util::XmlDocument& xml);

// The document as written: root element only, no declaration, no whitespace,
// UTF-8, every attribute on every element in its fixed order.
std::string serializeNetwork(const TMBusNetwork& network);

// Replaces M_Bus.xml of the project folder with the network, atomically.
Result<void> writeNetwork(const TMBusNetwork& network, const std::filesystem::path& projectDir);

// Replaces the given file with the network, atomically.
Result<void> writeNetworkFile(const TMBusNetwork& network, const std::filesystem::path& file);

}  // namespace kelvaro::core::mbus
