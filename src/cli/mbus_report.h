#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "core/mbus_wire/answer.h"
#include "core/mbus_wire/master.h"
#include "core/mbus_wire/meter_setup.h"

namespace kelvaro::cli {

// A decoded answer as JSON: the header, every record with its value and
// the network variable it makes, and "error" (null when complete).
void printAnswerJson(std::ostream& out, const core::mbus_wire::Answer& answer, const std::optional<std::string>& error);
// The same as readable text; the error is left to the caller.
void printAnswerText(std::ostream& out, const core::mbus_wire::Answer& answer);

void printScanJson(std::ostream& out, const core::mbus_wire::ScanResult& result);
// One line of a found meter: address, identification, manufacturer, version, medium.
std::string meterLine(const core::mbus_wire::FoundMeter& meter);

// The outcome of set-address or set-baud: "status", "state", the new
// setting under `key`, the meter's identification, "message", "warnings".
void printSetupJson(std::ostream& out, const core::mbus_wire::SetupResult& result, std::string_view key, int value);
// A JSON string of our own UTF-8 text or a meter's 8-bit text, quoted.
std::string jsonText(const std::string& text);
// A JSON number; null for infinities and NaN.
std::string jsonNumber(double v);

}  // namespace kelvaro::cli
