/*
 * Turns decoded M-Bus answers, scan results and setting results into JSON or console text, written
 * to a stream or returned as a string. The JSON is put together by hand: jsonText quotes and
 * escapes text, jsonNumber formats measured values, and the object builders add names, commas and
 * brackets around them. A decoded answer goes out header first, then record by record, and each
 * record is passed to proposeVariable to show the network variable it makes or the reason it makes
 * none. An absent record value, address or error becomes null in JSON.
 */
#include "cli/mbus_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iomanip>

#include "cli/messages.h"
#include "core/mbus/value_tables.h"
#include "core/mbus_wire/variable_proposal.h"

namespace kelvaro::cli {

namespace wire = core::mbus_wire;
namespace msg = messages;

namespace {

// Walks the text one sequence at a time: the lead byte gives the length, the bytes after it must
// have the form 10xxxxxx. Empty text counts as valid.
bool validUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte choose n. For "°C" in UTF-8 (C2 B0 43), 0xC2 >> 5 is 6, so
        // n is 2, and 0x43 gives 1. In Latin-1 (B0 43) the byte 0xB0 fits no pattern, n is 0 and
        // the text is rejected.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length test comes before the inner loop, which would otherwise read past the end
        // when a sequence is cut off, such as a lone 0xC2 as the last byte.
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

// Our own texts are UTF-8 ("°C"); a meter's texts are 8-bit (Latin-1), and
// where they are not UTF-8 every byte above 0x7E is escaped as its code point.
std::string jsonText(const std::string& text) {
    // Decided once for the whole text: a single byte that breaks UTF-8 makes every byte above 0x7F
    // come out escaped, so the two encodings are never mixed in one string.
    const bool utf8 = validUtf8(text);
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || (c > 0x7F && !utf8)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string jsonNumber(double v) {
    // JSON has no spelling for infinity or NaN, so a bare "inf" would make the whole document
    // unreadable.
    if (!std::isfinite(v)) return "null";
    char buf[32];
    // to_chars gives the shortest digits that read back as the same double and ignores the locale,
    // so the decimal sign stays a point. The longest result has 24 characters, so it fits. No
    // terminator is written, hence the string is built up to r.ptr.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

namespace {


std::string hexList(const wire::Bytes& bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) out += (i ? ", \"" : "\"") + wire::hexByte(bytes[i]) + "\"";
    return out + "]";
}

// Returns members without enclosing braces, because recordJson puts them at the end of its own
// object. "not_pollable" appears only when "variable" is null.
std::string proposalJson(const wire::Record& r) {
    const wire::VariableProposal p = wire::proposeVariable(r);
    if (!p.fields) return "\"variable\": null, \"not_pollable\": " + jsonText(p.reason);
    const wire::VariableFields& f = *p.fields;
    return "\"variable\": {\"Desc\": " + jsonText(f.description) + ", \"Type\": " + std::to_string(f.type) +
           ", \"Fun_Field\": " + std::to_string(f.funField) + ", \"Dim\": " + std::to_string(f.dim) +
           ", \"Unit\": " + std::to_string(f.unit) + ", \"StoNumber\": " + std::to_string(f.stoNumber) +
           ", \"Tariff\": " + std::to_string(f.tariff) + ", \"VIFE\": " + std::to_string(f.vife) +
           ", \"VIF_ASCII\": " + jsonText(f.vifAscii) + ", \"Length\": " + std::to_string(f.length) + "}";
}

void recordJson(std::ostream& out, const wire::Record& r) {
    out << "{\"function\": \"" << wire::functionName(r.function) << "\", \"storage\": " << r.storage
        << ", \"tariff\": " << r.tariff << ", \"subunit\": " << r.subunit
        << ", \"quantity\": " << jsonText(r.meaning.quantity) << ", \"unit\": " << jsonText(r.unit)
        << ", \"value\": " << (r.value ? jsonNumber(*r.value) : "null") << ", \"dif\": \"" << wire::hexByte(r.dif)
        << "\", \"dife\": " << hexList(r.dife) << ", \"vif\": \"" << wire::hexByte(r.vif)
        << "\", \"vife\": " << hexList(r.vife) << ", \"text\": " << (r.text ? jsonText(*r.text) : "null")
        << ", \"offset\": " << r.offset << ", " << proposalJson(r) << "}";
}

}  // namespace

void printAnswerJson(std::ostream& out, const wire::Answer& a, const std::optional<std::string>& error) {
    const auto& h = a.header;
    // int{} makes the small header numbers print as digits; a byte-wide integer sent to a stream
    // comes out as a character.
    out << "{\"id\": " << jsonText(h.id) << ", \"manufacturer\": " << jsonText(h.manufacturer)
        << ", \"version\": " << int{h.version} << ", \"medium\": " << int{h.medium}
        << ", \"medium_text\": " << jsonText(wire::mediumText(h.medium)) << ", \"access_number\": " << int{h.accessNumber}
        << ", \"status\": " << int{h.status} << ", \"signature\": " << h.signature << ", \"ci\": \""
        << wire::hexByte(a.ci) << "\", \"address\": " << int{a.address} << ",\n \"records\": [";
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        out << (i ? ",\n  " : "\n  ");
        recordJson(out, a.records[i]);
    }
    out << "],\n \"manufacturer_data\": " << (a.manufacturerData.empty() ? "null" : jsonText(wire::toHex(a.manufacturerData)))
        << ", \"more_records_follow\": " << (a.moreRecordsFollow ? "true" : "false")
        << ", \"error\": " << (error ? jsonText(*error) : "null") << "}\n";
}

void printAnswerText(std::ostream& out, const wire::Answer& a) {
    const auto& h = a.header;
    out << "identification  " << h.id << "\nmanufacturer    " << h.manufacturer << "\nversion         "
        << int{h.version} << "\nmedium          " << int{h.medium} << " (" << wire::mediumText(h.medium)
        << ")\naccess number   " << int{h.accessNumber} << "\nstatus          " << int{h.status} << "\n";
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        const wire::Record& r = a.records[i];
        // setw holds for the next output only, so it has to be set again for each record. Records
        // are numbered from 1 here.
        out << std::setw(3) << i + 1 << "  " << wire::functionName(r.function) << " s" << r.storage << " t"
            << r.tariff << " u" << r.subunit << "  " << r.meaning.quantity << " = ";
        // The unit follows a numeric value only, and the blank is dropped when there is no unit.
        if (r.value) out << jsonNumber(*r.value) << (r.unit.empty() ? "" : " ") << r.unit;
        if (r.text) out << jsonText(*r.text);
        const wire::VariableProposal p = wire::proposeVariable(r);
        if (p.fields)
            out << "  [Type " << p.fields->type << " Fun_Field " << p.fields->funField << " Dim " << p.fields->dim
                << " Unit " << p.fields->unit << " StoNumber " << p.fields->stoNumber << " Tariff "
                << p.fields->tariff << " VIFE " << int{p.fields->vife} << "]\n";
        else
            out << "  [" << msg::kMbusNotPollable << p.reason << "]\n";
    }
    if (!a.manufacturerData.empty()) out << "manufacturer data  " << wire::toHex(a.manufacturerData) << "\n";
    if (a.moreRecordsFollow) out << "more records follow\n";
}

std::string meterLine(const wire::FoundMeter& m) {
    char line[128];
    // snprintf cuts the line at 127 characters instead of overrunning it. The temporary strings
    // behind the c_str() calls live until the end of this statement, so the pointers must not be
    // kept beyond it.
    std::snprintf(line, sizeof line, "%-4s %s  %s  version %-3d medium %d (%s)",
                  m.primaryAddress ? std::to_string(*m.primaryAddress).c_str() : "-", m.secondary.digits.c_str(),
                  m.header.manufacturer.c_str(), m.header.version, m.header.medium,
                  wire::mediumText(m.header.medium).c_str());
    return line;
}

void printScanJson(std::ostream& out, const wire::ScanResult& result) {
    out << "{\"meters\": [";
    for (std::size_t i = 0; i < result.meters.size(); ++i) {
        const auto& m = result.meters[i];
        out << (i ? ",\n  " : "\n  ") << "{\"status\": \"found\", \"primary_address\": "
            << (m.primaryAddress ? std::to_string(*m.primaryAddress) : "null")
            << ", \"secondary_address\": \"" << m.secondary.digits << "\", \"id\": " << jsonText(m.header.id)
            << ", \"manufacturer\": " << jsonText(m.header.manufacturer) << ", \"version\": " << int{m.header.version}
            << ", \"medium\": " << int{m.header.medium} << "}";
    }
    // What the scan could not read: an address that answers without
    // readable data ("unreadable"), a part not searched ("incomplete").
    out << "],\n \"problems\": [";
    for (std::size_t i = 0; i < result.problems.size(); ++i) {
        const auto& p = result.problems[i];
        // Every kind other than Unreadable is reported as "incomplete", so a new kind would land
        // there too.
        const bool unreadable = p.kind == wire::ScanProblem::Kind::Unreadable;
        out << (i ? ",\n  " : "\n  ") << "{\"status\": \"" << (unreadable ? "unreadable" : "incomplete")
            << "\", \"primary_address\": " << (p.primaryAddress ? std::to_string(*p.primaryAddress) : "null")
            << ", \"mask\": " << (p.mask.empty() ? "null" : jsonText(p.mask)) << ", \"message\": " << jsonText(p.message)
            << "}";
    }
    // The three are separate: a reader of the JSON needs "complete" to know whether the list can
    // be relied on, and the other two to learn why a scan ended early.
    out << "],\n \"complete\": " << (result.complete() ? "true" : "false")
        << ", \"cancelled\": " << (result.cancelled ? "true" : "false")
        << ", \"error\": " << (result.error ? jsonText(result.error->message) : "null") << "}\n";
}

// `key` goes between the quotes unescaped, so callers must pass a plain member name. Without a
// header (h.present false) the four identification members stay in the object as null, which keeps
// its shape constant.
void printSetupJson(std::ostream& out, const wire::SetupResult& r, std::string_view key, int value) {
    const wire::AnswerHeader& h = r.meter;
    out << "{\"status\": " << jsonText(std::string(wire::outcomeName(r.outcome)))
        << ", \"state\": " << jsonText(std::string(wire::stateName(r.state))) << ", \"" << key << "\": " << value
        << ", \"id\": " << (h.present ? jsonText(h.id) : "null")
        << ", \"manufacturer\": " << (h.present ? jsonText(h.manufacturer) : "null")
        << ", \"version\": " << (h.present ? std::to_string(h.version) : "null")
        << ", \"medium\": " << (h.present ? std::to_string(h.medium) : "null") << ", \"message\": " << jsonText(r.message)
        << ", \"warnings\": [";
    for (std::size_t i = 0; i < r.warnings.size(); ++i) out << (i ? ", " : "") << jsonText(r.warnings[i]);
    out << "]}\n";
}

}  // namespace kelvaro::cli
