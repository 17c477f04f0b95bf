/*
 * Chooses the transport from the port's name alone and returns the chosen opener's result, errors
 * included, as it is.
 */
#include "serial_line/open_line.h"

#include "core/util/tcp_address.h"
#include "serial_line/serial_line.h"
#include "serial_line/tcp_line.h"

namespace kelvaro::serial_line {

core::Result<std::unique_ptr<core::mbus_wire::BytePort>> openLine(const std::string& name) {
    if (core::util::isTcpPortName(name)) return openTcpLine(name);
    return openSerialLine(name);
}

}  // namespace kelvaro::serial_line
